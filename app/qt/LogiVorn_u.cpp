/*
 * Qt main window of the decoder: its button opens a file dialog, and dropped or passed-in file
 * lists go to the controller. The controller calls back into the window to show progress,
 * confirmations, warnings, errors, batch summaries and a folder chooser. Each modal box is
 * recorded in logBox_ while it runs, so GiveWay can close it. progress_ holds a dialog from
 * ShowProgress until CloseProgress.
 */
#include "LogiVorn_u.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "errors.h"
#include "messages.h"
#include "program.h"
#include "qt_look.h"
#include "summary_dialog.h"
#include "window_texts.h"

using look::ApplicationTitle;
using look::CentreOnceShown;
using look::CentreOnScreen;
using look::kReferencePointSize;
using look::LocalPaths;
using look::TahomaOrNearest;
using look::ToPath;

namespace {

namespace texts = logivorn::window;

// A fraction done in [0, 1] is multiplied by this, so 0.25 shows as 250.
constexpr int kProgressSteps = 1000;

}  // namespace

TLogiVorn_f::TLogiVorn_f(Decoder decoder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      Button1(new QPushButton(QString::fromUtf8(texts::kButtonCaption), this)),
      OpenDialog1(new QFileDialog(this, QString::fromUtf8(texts::kDialogTitle))),
      controller_(*this, std::move(decoder))
{
    setWindowTitle(QString::fromUtf8(texts::kCaption));
    setAcceptDrops(true);
    LayOut();
    connect(Button1, &QPushButton::clicked, this, &TLogiVorn_f::Button1Click);

    // No other option: a name that does not exist reaches the decode, and
    // its error the error display. The filters show their names alone; the
    // logs' comes first.
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    OpenDialog1->setNameFilters(
        {QString::fromUtf8(texts::kFilterName) + " (" + texts::kFilterPattern + ")",
         QString::fromUtf8(texts::kArchiveFilterName) + " (" + texts::kArchiveFilterPattern + ")"});
    OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);
    OpenDialog1->setSizeGripEnabled(true);

    // showEvent centres the window again whenever the program shows it.
    CentreOnScreen(this);
}

// The layout's sizes hold at the reference font. A larger desktop font
// scales them, and the fonts, alike, as a window of the system scales with the
// system's text size; the button always fits its label.
void TLogiVorn_f::LayOut()
{
    // Never below 1, so a desktop font smaller than the reference keeps the reference layout; with
    // a reference of 8 pt and a desktop font of 10 pt, scale is 1.25 and 100 pixels become 125.
    const double scale = std::max(1.0, QApplication::font().pointSizeF() / kReferencePointSize);
    const auto scaled = [scale](int pixels) { return int(std::lround(pixels * scale)); };
    setFont(TahomaOrNearest(texts::kWindowFontPoints * scale, QFont::Normal));
    Button1->setFont(TahomaOrNearest(texts::kButtonFontPoints * scale, QFont::Bold));
    // expandedTo takes the larger of the scaled size and the label's size hint in each dimension.
    const QSize button =
        QSize(scaled(texts::kButtonWidth), scaled(texts::kButtonHeight)).expandedTo(Button1->sizeHint());
    const int left = scaled(texts::kButtonLeft);
    const int top = scaled(texts::kButtonTop);
    Button1->setGeometry(left, top, button.width(), button.height());
    // Each side is at least the scaled client size, and grows with a widened button while keeping
    // the scaled margin the reference layout leaves beyond it.
    setFixedSize(std::max(scaled(texts::kClientWidth),
                          left + button.width() +
                              scaled(texts::kClientWidth - texts::kButtonLeft - texts::kButtonWidth)),
                 std::max(scaled(texts::kClientHeight),
                          top + button.height() +
                              scaled(texts::kClientHeight - texts::kButtonTop - texts::kButtonHeight)));
}

// Return presses the focused button, as Space does.
void TLogiVorn_f::keyPressEvent(QKeyEvent* event)
{
    // Only while the button has focus; every other key goes to QWidget's handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && Button1->hasFocus()) {
        Button1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

std::u16string TLogiVorn_f::LoadFileToStr(const std::filesystem::path& FileName)
{
    return logivorn::LoadFileToStr(FileName);
}

void TLogiVorn_f::Button1Click()
{
    // A click during a decode is ignored, so no second decode starts; a cancelled dialog also ends
    // here.
    if (controller_.IsDecoding() || OpenDialog1->exec() != QDialog::Accepted) {
        return;
    }
    const QStringList lChosen = OpenDialog1->selectedFiles();
    if (lChosen.isEmpty() || lChosen.first().isEmpty()) {
        return;
    }
    // Selecting the chosen file again makes the dialog start at it when next opened.
    OpenDialog1->selectFile(lChosen.first());
    controller_.DecodeChosen({ToPath(lChosen.first())});
}

// This thread's events, while work goes on elsewhere.
bool TLogiVorn_f::RunEventsFor(std::chrono::milliseconds most)
{
    // A local loop that the single-shot timer quits after most; other events, including clicks and
    // drops, are handled meanwhile. The result is always true.
    QEventLoop lWaiting;
    QTimer::singleShot(most, &lWaiting, &QEventLoop::quit);
    lWaiting.exec();
    return true;
}

void TLogiVorn_f::ShowProgress(bool batch, const std::function<void()>& cancel)
{
    // Replaces any earlier dialog, which reset destroys.
    progress_ =
        std::make_unique<QProgressDialog>(QString::fromUtf8(texts::kProgressText),
                                          QString::fromUtf8(texts::kCancelCaption), 0, kProgressSteps, this);
    progress_->setObjectName(batch ? QStringLiteral("BatchProgress") : QStringLiteral("Progress"));
    progress_->setWindowTitle(windowTitle());
    // Application-modal and shown at once; with auto reset and auto close off, reaching the
    // maximum leaves it up until CloseProgress.
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->setMinimumDuration(0);
    progress_->setAutoReset(false);
    progress_->setAutoClose(false);
    // Cancel calls the controller's callback; the dialog stays until CloseProgress.
    QObject::connect(progress_.get(), &QProgressDialog::canceled, this, cancel);
    progress_->show();
}

void TLogiVorn_f::TellProgress(double done, const std::string& text)
{
    if (!text.empty()) {
        // A long path loses its middle, never the log's name.
        const QFontMetrics lMetrics(progress_->font());
        // The label's width is the dialog's width less 40, at least 200: a 300-pixel dialog gives
        // 260, a 220-pixel one gives 200.
        progress_->setLabelText(lMetrics.elidedText(QString::fromStdString(text), Qt::ElideMiddle,
                                                    std::max(progress_->width() - 40, 200)));
    }
    // Called between ShowProgress and CloseProgress, while progress_ holds a dialog.
    progress_->setValue(int(done * kProgressSteps));
}

void TLogiVorn_f::CloseProgress()
{
    progress_.reset();
}

void TLogiVorn_f::Confirm(const std::string& text)
{
    QMessageBox confirmation(QMessageBox::Question, QString::fromUtf8(texts::kConfirmCaption),
                             QString::fromStdString(text), QMessageBox::Ok);
    // In the middle of the screen by its frame, as the main window.
    CentreOnceShown(&confirmation);
    // Recorded while exec runs, so GiveWay can end this box.
    logBox_ = &confirmation;
    confirmation.exec();
}

void TLogiVorn_f::Warn(const std::string& text)
{
    QMessageBox warning(QMessageBox::Warning, ApplicationTitle(), QString::fromStdString(text),
                        QMessageBox::Ok);
    logBox_ = &warning;
    warning.exec();
}

void TLogiVorn_f::ShowError(const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), QString::fromStdString(text), QMessageBox::Ok,
                    this);
    logBox_ = &box;
    box.exec();
}

void TLogiVorn_f::WarnAside(const std::string& text)
{
    // Not modal: open returns at once, the box deletes itself when closed, and it is not recorded
    // in logBox_, so GiveWay leaves it open.
    auto* lBox = new QMessageBox(QMessageBox::Warning, ApplicationTitle(), QString::fromStdString(text),
                                 QMessageBox::Ok, this);
    lBox->setAttribute(Qt::WA_DeleteOnClose);
    lBox->open();
}

// Decoding runs modal loops, which must not run inside the handler that
// got the files.
void TLogiVorn_f::DecodeQueuedLater(std::chrono::milliseconds delay)
{
    // With this as the timer's context, the call is dropped if the window is gone before it fires.
    QTimer::singleShot(delay, this, [this] { controller_.DecodeQueued(); });
}

void TLogiVorn_f::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows, such as the system restoring the window, leave its place alone.
    if (!event->spontaneous()) {
        CentreOnceShown(this);
    }
}

// Closing the window during a decode cancels it, leaving no output and no
// box behind the closed window.

void TLogiVorn_f::closeEvent(QCloseEvent* event)
{
    controller_.Close();
    QWidget::closeEvent(event);
}

void TLogiVorn_f::dragEnterEvent(QDragEnterEvent* event)
{
    // The drag is accepted only when the controller would take at least one of the dropped local
    // paths.
    if (!controller_.DroppedToTake(LocalPaths(event->mimeData()->urls())).empty()) {
        event->acceptProposedAction();
    }
}

void TLogiVorn_f::dropEvent(QDropEvent* event)
{
    // The drop is filtered again by DroppedToTake, since the drag's acceptance does not carry
    // over.
    event->acceptProposedAction();
    controller_.QueueFiles(controller_.DroppedToTake(LocalPaths(event->mimeData()->urls())));
}

namespace {

// Converts each Qt string with ToPath, keeping their order.
std::vector<std::filesystem::path> ToPaths(const QStringList& paths)
{
    std::vector<std::filesystem::path> lPaths;
    for (const QString& lFileName : paths) {
        lPaths.push_back(ToPath(lFileName));
    }
    return lPaths;
}

}  // namespace

void TLogiVorn_f::QueueFiles(const QStringList& paths)
{
    controller_.QueueFiles(ToPaths(paths));
}

void TLogiVorn_f::DecodeFiles(const QStringList& paths)
{
    controller_.DecodeFiles(ToPaths(paths));
}

void TLogiVorn_f::GatherFiles(const QStringList& paths)
{
    controller_.GatherFiles(ToPaths(paths));
}

void TLogiVorn_f::GatherFiles(const std::vector<std::filesystem::path>& paths)
{
    controller_.GatherFiles(paths);
}

void TLogiVorn_f::ShowBatchSummary(const logivorn::BatchSummary& summary)
{
    SummaryDialog lSummary(this);
    lSummary.Show(summary);
    // Recorded while exec runs, so UpdateBatchSummary can refresh it and ChooseTextsFolder can
    // open above it.
    summary_ = &lSummary;
    lSummary.exec();
}

void TLogiVorn_f::UpdateBatchSummary(const logivorn::BatchSummary& summary)
{
    if (summary_) {
        // Nothing is shown when no summary dialog is recorded.
        static_cast<SummaryDialog*>(summary_.data())->Show(summary);
    }
}

std::optional<std::filesystem::path> TLogiVorn_f::ChooseTextsFolder()
{
    // Parented to the summary when one is up, so the chooser opens over it rather than behind it.
    QWidget* lOwner = summary_ ? static_cast<QWidget*>(summary_.data()) : this;
    const QString lChosen = QFileDialog::getExistingDirectory(
        lOwner, QString::fromUtf8(texts::kTextsFolderTitle), QDir::homePath());
    // An empty string means the user cancelled.
    if (lChosen.isEmpty()) {
        return std::nullopt;
    }
    return ToPath(lChosen);
}

void TLogiVorn_f::GiveWay()
{
    if (logBox_) {
        // Ends the running box as if Ok were pressed, so its exec returns.
        logBox_->done(QMessageBox::Ok);
    }
}

void ShowError(QWidget* parent, const std::exception& error)
{
    // The error is turned into the shown text by FailureText and then DisplayMessage.
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                    QString::fromStdString(messages::DisplayMessage(messages::FailureText(error))),
                    QMessageBox::Ok, parent);
    box.exec();
}

void LoadTranslations(QCoreApplication& application)
{
    // Parented to the application so it lives as long; when Qt's base translations for the locale
    // do not load, the unique_ptr deletes it.
    auto translator = std::make_unique<QTranslator>(&application);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // release leaves ownership with the application, its parent.
        QCoreApplication::installTranslator(translator.release());
    }
}
