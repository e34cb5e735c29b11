// LogiVorn: the decoder window.

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <exception>

#include "LogiVorn_u.h"
#include "messages.h"

namespace {

// Handlers catch their own errors and show them; an exception still
// escaping one must not unwind through the event loop.
class Application final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "LogiVorn: %s\n", error.what());
        } catch (...) {
            std::fprintf(stderr, "LogiVorn: unknown error\n");
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    Application application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("LogiVorn"));
    QApplication::setApplicationVersion(QString::fromLatin1(logivorn::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("logivorn"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));

    TLogiVorn_f LogiVorn_f;
    LogiVorn_f.show();
    return application.exec();
}
