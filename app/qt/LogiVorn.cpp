// LogiVorn: the decoder window.

#include <QApplication>
#include <QIcon>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>
#include <vector>

#include "LogiVorn_u.h"
#include "viewer_window.h"
#include "messages.h"
#include "program.h"
#include "process_setup.h"
#include "window_start.h"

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

// The program's arguments, as the system's bytes: names that are no UTF-8
// stay as they are.
std::vector<std::string> Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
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
    if (const auto notice = logivorn::ReadWindowStart(Arguments(argc, argv), "LogiVorn").notice) {
        std::printf("%s\n", notice->c_str());
        return 0;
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
    // Qt has taken its own options out of the arguments.
    const std::vector<std::string> arguments = Arguments(argc, argv);
    std::vector<std::filesystem::path> files;
    const logivorn::WindowStart start = logivorn::ReadWindowStart(arguments, "LogiVorn");
    for (const std::size_t file : start.files) {
        files.emplace_back(arguments[file]);
    }
    if (start.readOnly) {
        ShowForReading(files);
        return application.exec();
    }
    // Files opened one start at a time ("Open with", gio open) come to the
    // first start's window, as one batch: a later start that brings files
    // waits for that window to listen, rather than open one of its own.
    if (!files.empty() &&
        TLogiVorn_f::HandToRunningWindow(files, logivorn::HandOverWait(TLogiVorn_f::IsFirstStart()))) {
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
