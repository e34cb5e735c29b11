// LogiVorn: the decoder window.

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>
#include <vector>

#include "LogiVorn_u.h"
#include "messages.h"
#include "program.h"
#include "process_setup.h"

namespace {

// Every error that escapes a handler reaches the error display, and the
// event loop goes on.
class Application final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            ShowError(activeWindow(), error);
        } catch (...) {
            ShowError(activeWindow(), std::runtime_error("Unknown error"));
        }
        return false;
    }
};

void NameTheApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("LogiVorn"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(logivorn::kVersion));
}

// The files named, after Qt has taken its own options; --help and --version
// print and end the program.
QStringList NamedFiles(const QCoreApplication& application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Dekoduje chronione logi (.zqs) do plików tekstowych."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("PLIK"), QStringLiteral("log do zdekodowania"),
                                 QStringLiteral("[PLIK...]"));
    parser.process(application);
    return parser.positionalArguments();
}

// The files named, as the system's own bytes: Qt's strings lose a name's
// bytes that are no UTF-8, so each is taken from the arguments Qt left,
// in order, where Qt read it.
std::vector<std::filesystem::path> NamedPaths(const QStringList& files, int argc, char** argv)
{
    std::vector<std::filesystem::path> paths;
    int next = 1;
    for (const QString& file : files) {
        while (next < argc && QString::fromLocal8Bit(argv[next]) != file) {
            ++next;
        }
        paths.emplace_back(next < argc ? std::string(argv[next++]) : QFile::encodeName(file).toStdString());
    }
    return paths;
}

bool AsksForHelpOrVersion(int argc, char** argv)
{
    for (int n = 1; n < argc; ++n) {
        const std::string_view argument = argv[n];
        if (argument == "--") {
            break;
        }
        for (const char* option : {"-h", "--help", "-?", "-v", "--version", "--help-all"}) {
            if (argument == option) {
                return true;
            }
        }
    }
    return false;
}

// Where Qt would look for a display and find none, it aborts; this says so
// plainly instead.
bool DisplayAvailable(int argc, char** argv)
{
    std::string_view platform =
        std::getenv("QT_QPA_PLATFORM") != nullptr ? std::getenv("QT_QPA_PLATFORM") : "";
    for (int n = 1; n + 1 < argc; ++n) {
        if (std::strcmp(argv[n], "-platform") == 0 || std::strcmp(argv[n], "--platform") == 0) {
            platform = argv[n + 1];
        }
    }
    const bool needsDisplay =
        platform.empty() || platform.starts_with("xcb") || platform.starts_with("wayland");
    return !needsDisplay || std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (AsksForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        NameTheApplication();
        NamedFiles(core);
    }
    if (!DisplayAvailable(argc, argv)) {
        std::fputs("LogiVorn: cannot open a display; use logivorn-cli to decode from a terminal\n", stderr);
        return 1;
    }
    // A stop signal (a logout's SIGTERM, Ctrl-C in a terminal) ends the
    // program as before, but leaves no half-written text behind.
    sys::EndProgramOnStopSignals(false);
    Application application(argc, argv);
    NameTheApplication();
    QApplication::setDesktopFileName(QStringLiteral("logivorn"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
    LoadTranslations(application);
    const std::vector<std::filesystem::path> files = NamedPaths(NamedFiles(application), argc, argv);
    // Files opened one start at a time ("Open with", gio open) come to the
    // first start's window, as one batch: a later start that brings files
    // waits for that window to listen, rather than open one of its own.
    const bool first = TLogiVorn_f::IsFirstStart();
    if (!files.empty() &&
        TLogiVorn_f::HandToRunningWindow(files, first ? std::chrono::seconds(0) : std::chrono::seconds(10))) {
        return 0;
    }

    TLogiVorn_f LogiVorn_f;
    LogiVorn_f.ListenForLaterStarts();
    LogiVorn_f.show();
    if (!files.empty()) {
        LogiVorn_f.GatherFiles(files);
    }
    return application.exec();
}
