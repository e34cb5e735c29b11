/*
 * The decoder window: a fixed-size window whose one button opens a file dialog, and which also
 * takes .zqs files dropped on it, each chosen path going to DecodeAndConfirm. That method runs
 * RunDecodeWithProgress, which hands the decode to a BackgroundDecode on a worker thread and spins
 * a local event loop until it ends, then shows the output path or the error. decoding_ keeps a
 * second decode from starting while one runs. running_ points at the live decode only inside
 * RunDecodeWithProgress, so closeEvent can cancel it. closedWhileDecoding_ and cancelled_ decide
 * what is shown once it ends.
 */
#include "LogiVorn_u.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>

#include "errors.h"
#include "messages.h"
#include "window_texts.h"

namespace {

namespace texts = logivorn::window;

std::filesystem::path ToPath(const QString& path)
{
    // encodeName gives the path in the local file system's bytes; ToQString below turns such bytes
    // back with decodeName.
    return QFile::encodeName(path).toStdString();
}

QString ToQString(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QFont TahomaOrNearest(int pointSize, QFont::Weight weight)
{
    QFont font(QString::fromUtf8(texts::kFontName), pointSize, weight);
    // The sans-serif hint lets Qt pick a nearby face when the named font is not installed.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

bool IsLogFile(const QUrl& url)
{
    // Only local files pass, with the extension compared in any case: "A.ZQS" passes, while a
    // remote URL never does.
    return url.isLocalFile() && url.toLocalFile().endsWith(QStringLiteral(".zqs"), Qt::CaseInsensitive);
}

void CentreOnScreen(QWidget* widget)
{
    // screen() can be null, in which case the window is left where the system puts it; with a
    // 400x300 window and an available centre of (960,520), rect().center() is (199,149), so the
    // window moves to (761,371).
    if (QScreen* screen = widget->screen()) {
        widget->move(screen->availableGeometry().center() - widget->rect().center());
    }
}

}  // namespace

// The flags leave out a maximize button; Button1 and OpenDialog1 have this window as parent, so Qt
// deletes them with it.
TLogiVorn_f::TLogiVorn_f(Decoder decoder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      Button1(new QPushButton(QString::fromUtf8(texts::kButtonCaption), this)),
      OpenDialog1(new QFileDialog(this, QString::fromUtf8(texts::kDialogTitle))),
      decoder_(std::move(decoder))
{
    setWindowTitle(QString::fromUtf8(texts::kCaption));
    setFont(TahomaOrNearest(texts::kWindowFontPoints, QFont::Normal));
    setFixedSize(texts::kClientWidth, texts::kClientHeight);
    // Without this, Qt never calls dragEnterEvent or dropEvent.
    setAcceptDrops(true);

    Button1->setGeometry(texts::kButtonLeft, texts::kButtonTop, texts::kButtonWidth, texts::kButtonHeight);
    Button1->setFont(TahomaOrNearest(texts::kButtonFontPoints, QFont::Bold));
    connect(Button1, &QPushButton::clicked, this, &TLogiVorn_f::Button1Click);

    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setNameFilter(QString::fromUtf8(texts::kFilterName) + " (" + texts::kFilterPattern + ")");
    OpenDialog1->setSizeGripEnabled(true);

    // This comes last because the centring uses the size fixed above.
    CentreOnScreen(this);
}

std::u16string TLogiVorn_f::LoadFileToStr(const std::filesystem::path& FileName)
{
    return logivorn::LoadFileToStr(FileName);
}

void TLogiVorn_f::Button1Click()
{
    // A dialog that is cancelled, or a click that arrives while a decode runs, does nothing.
    if (decoding_ || OpenDialog1->exec() != QDialog::Accepted) {
        return;
    }
    const QStringList chosen = OpenDialog1->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) {
        return;
    }
    // Reselecting the file makes the dialog open at it the next time.
    OpenDialog1->selectFile(chosen.first());
    DecodeAndConfirm(chosen.first());
}

void TLogiVorn_f::DecodeAndConfirm(const QString& path)
{
    decoding_ = true;
    closedWhileDecoding_ = false;
    Button1->setEnabled(false);
    try {
        // A failed decode is rethrown here by BackgroundDecode::Result and lands in the catch
        // below.
        const logivorn::DecodedLog decoded = RunDecodeWithProgress(ToPath(path));
        // A window closed just as the decode ended shows no box behind it.
        if (!closedWhileDecoding_) {
            QMessageBox confirmation(
                QMessageBox::Question, QString::fromUtf8(texts::kConfirmCaption),
                QString::fromStdString(logivorn::kDecodedMessage) + ToQString(decoded.OutputPath()),
                QMessageBox::Ok);
            confirmation.exec();
        }
    } catch (const std::exception& error) {
        // A cancelled decode is no error.
        if (!cancelled_) {
            ShowError(this, error);
        }
    }
    // The catch takes every std::exception, so the button is re-enabled after both a success and a
    // failure.
    Button1->setEnabled(true);
    decoding_ = false;
}

// Runs the decode on a worker thread while this one keeps the window
// painted, and shows its progress once it has run for the progress delay.
logivorn::DecodedLog TLogiVorn_f::RunDecodeWithProgress(const std::filesystem::path& input)
{
    // No onFinished callback is given, so the worker calls nothing in Qt; instead, the watcher
    // polls the atomic Finished flag every 10 ms.
    logivorn::BackgroundDecode decode(decoder_, input);
    running_ = &decode;
    QEventLoop waiting;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
        if (decode.Finished()) {
            waiting.quit();
        }
    });
    watcher.start(10);

    // Progress is a fraction scaled to the steps: 0.25 becomes setValue(250).
    constexpr int kSteps = 1000;
    QProgressDialog progress(QString::fromUtf8(texts::kProgressText),
                             QString::fromUtf8(texts::kCancelCaption), 0, kSteps, this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::ApplicationModal);
    // The dialog appears only when the decode runs longer than this delay.
    progress.setMinimumDuration(texts::kProgressDelayMs);
    progress.setAutoReset(false);
    QTimer ticker;
    // Cancel only asks the worker to stop; the loop still waits until the worker reports that it
    // has finished.
    connect(&progress, &QProgressDialog::canceled, [&] {
        decode.Cancel();
        ticker.stop();  // a later setValue would show the dialog again
    });
    connect(&ticker, &QTimer::timeout, [&] {
        // A stop that the dialog did not ask for came from closeEvent.
        if (decode.Cancelled()) {  // the window was closed
            ticker.stop();
            progress.cancel();
            return;
        }
        progress.setValue(int(decode.Progress() * kSteps));
    });
    ticker.start(50);
    // A first setValue starts the dialog's minimum-duration clock.
    progress.setValue(0);

    waiting.exec();
    running_ = nullptr;
    // DecodeAndConfirm reads this to keep a cancelled decode's exception from being shown.
    cancelled_ = decode.Cancelled();
    return decode.Result();
}

// Closing the window during a decode cancels it, leaving no output and no
// box behind the closed window.
void TLogiVorn_f::closeEvent(QCloseEvent* event)
{
    // running_ is set only while RunDecodeWithProgress waits, so a close at any other time just
    // closes.
    if (running_ != nullptr) {
        running_->Cancel();
        closedWhileDecoding_ = true;
    }
    QWidget::closeEvent(event);
}

void TLogiVorn_f::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // A drag is accepted if any one of its URLs is a .zqs file and no decode is running.
    if (!decoding_ && std::any_of(urls.begin(), urls.end(), IsLogFile)) {
        event->acceptProposedAction();
    }
}

void TLogiVorn_f::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (IsLogFile(url)) {
            paths << url.toLocalFile();
        }
    }
    event->acceptProposedAction();
    // Decoding runs modal loops, which must not run inside the drop itself.
    QTimer::singleShot(0, this, [this, paths] { DecodeDroppedFiles(paths); });
}

// Paths are decoded one after another; if a decode is already running when a path's turn comes,
// that path and all the paths after it are dropped.
void TLogiVorn_f::DecodeDroppedFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (decoding_) {
            return;
        }
        DecodeAndConfirm(path);
    }
}

void ShowError(QWidget* parent, const std::exception& error)
{
    // The title is derived from the running executable's path.
    const QString title =
        QString::fromStdString(logivorn::ApplicationTitle(ToPath(QCoreApplication::applicationFilePath())));
    QMessageBox box(QMessageBox::Critical, title,
                    QString::fromStdString(logivorn::DisplayMessage(error.what())), QMessageBox::Ok, parent);
    box.exec();
}
