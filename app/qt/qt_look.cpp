/*
 * Conversions and placement helpers shared by the Qt windows: names pass between QString and
 * std::filesystem::path through Qt's 8-bit file-name encoding, dropped urls are filtered to local
 * files, windows are centred by their frame, and paths are made absolute before the desktop opens
 * them.
 */
#include "qt_look.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QScreen>
#include <QTimer>

#include <memory>

#include "program.h"
#include "window_texts.h"

namespace look {

namespace texts = logivorn::window;

std::filesystem::path ToPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString ToQString(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QFont TahomaOrNearest(double pointSize, QFont::Weight weight)
{
    // The style hint lets Qt fall back to a sans-serif face when the named font is missing.
    QFont font(QString::fromUtf8(texts::kFontName));
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

std::vector<std::filesystem::path> LocalPaths(const QList<QUrl>& urls)
{
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : urls) {
        // Urls that are not local files are dropped without a word.
        if (url.isLocalFile()) {
            paths.push_back(ToPath(url.toLocalFile()));
        }
    }
    return paths;
}

QString ApplicationTitle()
{
    return QString::fromStdString(
        logivorn::ApplicationTitle(ToPath(QCoreApplication::applicationFilePath())));
}

// The frame is known once the window is shown, so this is done again then.
void CentreOnScreen(QWidget* widget)
{
    if (QScreen* screen = widget->screen()) {
        const QRect frame = widget->frameGeometry();
        // The frame is centred in the screen's available area, and the offset between pos() and
        // the frame's corner is added back so the frame, not the client area, lands there.
        widget->move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2) +
                     (widget->pos() - frame.topLeft()));
    }
}

// The window manager tells the frame a moment after the window shows, or
// never, without one.
void CentreOnceShown(QWidget* widget)
{
    auto* lWaiting = new QTimer(widget);
    auto lTicks = std::make_shared<int>(0);
    // Polls every 25 ms until the frame differs in size from the widget, or after 200 ticks (about
    // five seconds) centres anyway; the timer is parented to the widget and deletes itself once
    // done.
    QObject::connect(lWaiting, &QTimer::timeout, widget, [widget, lWaiting, lTicks] {
        const bool lFramed = widget->isVisible() && widget->frameGeometry().size() != widget->size();
        if (lFramed || ++*lTicks == 200) {
            CentreOnScreen(widget);
            lWaiting->stop();
            lWaiting->deleteLater();
        }
    });
    lWaiting->start(25);
}

void OpenOnTheDesktop(const std::filesystem::path& path)
{
    std::error_code lUnknown;
    // Errors from absolute are ignored. Normalising "/home/u/logs/." gives "/home/u/logs/", which
    // has no filename, so its parent "/home/u/logs" is opened instead.
    std::filesystem::path lAbsolute = std::filesystem::absolute(path, lUnknown).lexically_normal();
    if (!lAbsolute.has_filename() && lAbsolute.has_relative_path()) {
        lAbsolute = lAbsolute.parent_path();
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(lAbsolute)));
}

}  // namespace look
