#include "LogiVorn_u.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QShortcut>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QScreen>
#include <QShowEvent>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "errors.h"
#include "messages.h"
#include "program.h"
#include "texts_archive.h"
#include "window_start.h"
#include "window_texts.h"

namespace {

namespace texts = logivorn::window;

std::filesystem::path ToPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString ToQString(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// Qt's own default size, at which the layout's sizes hold.
constexpr double kReferencePointSize = 9;

QFont TahomaOrNearest(double pointSize, QFont::Weight weight)
{
    QFont font(QString::fromUtf8(texts::kFontName));
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// The files among dragged urls.
std::vector<std::filesystem::path> LocalPaths(const QList<QUrl>& urls)
{
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : urls) {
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

// Centred by its frame, title bar included, as the system centres a
// window: the frame is known once the window is shown, so this is done
// again then.
void CentreOnScreen(QWidget* widget)
{
    if (QScreen* screen = widget->screen()) {
        const QRect frame = widget->frameGeometry();
        widget->move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2) +
                     (widget->pos() - frame.topLeft()));
    }
}

// Centres a window once it is shown and the window manager has told its
// frame, which takes a moment (or never comes, without one).
void CentreOnceShown(QWidget* widget)
{
    auto* lWaiting = new QTimer(widget);
    auto lTicks = std::make_shared<int>(0);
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

    CentreOnScreen(this);
}

// The layout's sizes hold at the reference font. A larger desktop font
// scales them, and the fonts, alike, as a window of the system scales with the
// system's text size; the button always fits its label.
void TLogiVorn_f::LayOut()
{
    const double scale = std::max(1.0, QApplication::font().pointSizeF() / kReferencePointSize);
    const auto scaled = [scale](int pixels) { return int(std::lround(pixels * scale)); };
    setFont(TahomaOrNearest(texts::kWindowFontPoints * scale, QFont::Normal));
    Button1->setFont(TahomaOrNearest(texts::kButtonFontPoints * scale, QFont::Bold));
    const QSize button =
        QSize(scaled(texts::kButtonWidth), scaled(texts::kButtonHeight)).expandedTo(Button1->sizeHint());
    const int left = scaled(texts::kButtonLeft);
    const int top = scaled(texts::kButtonTop);
    Button1->setGeometry(left, top, button.width(), button.height());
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
    if (controller_.IsDecoding() || OpenDialog1->exec() != QDialog::Accepted) {
        return;
    }
    const QStringList lChosen = OpenDialog1->selectedFiles();
    if (lChosen.isEmpty() || lChosen.first().isEmpty()) {
        return;
    }
    OpenDialog1->selectFile(lChosen.first());
    controller_.DecodeChosen({ToPath(lChosen.first())});
}

// This thread's events, while work goes on elsewhere.
bool TLogiVorn_f::RunEventsFor(std::chrono::milliseconds most)
{
    QEventLoop lWaiting;
    QTimer::singleShot(most, &lWaiting, &QEventLoop::quit);
    lWaiting.exec();
    return true;
}

void TLogiVorn_f::ShowProgress(bool batch, const std::function<void()>& cancel)
{
    progress_ =
        std::make_unique<QProgressDialog>(QString::fromUtf8(texts::kProgressText),
                                          QString::fromUtf8(texts::kCancelCaption), 0, kProgressSteps, this);
    progress_->setObjectName(batch ? QStringLiteral("BatchProgress") : QStringLiteral("Progress"));
    progress_->setWindowTitle(windowTitle());
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->setMinimumDuration(0);
    progress_->setAutoReset(false);
    progress_->setAutoClose(false);
    QObject::connect(progress_.get(), &QProgressDialog::canceled, this, cancel);
    progress_->show();
}

void TLogiVorn_f::TellProgress(double done, const std::string& text)
{
    if (!text.empty()) {
        // A long path loses its middle, never the log's name.
        const QFontMetrics lMetrics(progress_->font());
        progress_->setLabelText(lMetrics.elidedText(QString::fromStdString(text), Qt::ElideMiddle,
                                                    std::max(progress_->width() - 40, 200)));
    }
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
    auto* lBox = new QMessageBox(QMessageBox::Warning, ApplicationTitle(), QString::fromStdString(text),
                                 QMessageBox::Ok, this);
    lBox->setAttribute(Qt::WA_DeleteOnClose);
    lBox->open();
}

// Decoding runs modal loops, which must not run inside the handler that
// got the files.
void TLogiVorn_f::DecodeQueuedLater(std::chrono::milliseconds delay)
{
    QTimer::singleShot(delay, this, [this] { controller_.DecodeQueued(); });
}

void TLogiVorn_f::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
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
    if (!controller_.DroppedToTake(LocalPaths(event->mimeData()->urls())).empty()) {
        event->acceptProposedAction();
    }
}

void TLogiVorn_f::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    controller_.QueueFiles(controller_.DroppedToTake(LocalPaths(event->mimeData()->urls())));
}

namespace {

// Hands the desktop a file or folder by its absolute path: a relative one
// ("file:a.txt", or "file:." for the working folder) is refused by some.
void OpenOnTheDesktop(const std::filesystem::path& path)
{
    std::error_code lUnknown;
    std::filesystem::path lAbsolute = std::filesystem::absolute(path, lUnknown).lexically_normal();
    if (!lAbsolute.has_filename() && lAbsolute.has_relative_path()) {
        lAbsolute = lAbsolute.parent_path();
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(lAbsolute)));
}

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

namespace {

// One window for the whole batch: what was done, a row per log that can be
// copied, the outputs' folder a button away. It may be shown anew while it
// is open, as more logs join the batch.
class SummaryDialog : public QDialog {
public:
    explicit SummaryDialog(QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("Summary"));
        setWindowTitle(parent->windowTitle());
        auto* lLayout = new QVBoxLayout(this);
        headline_->setObjectName(QStringLiteral("Headline"));
        QFont lBold = headline_->font();
        lBold.setBold(true);
        headline_->setFont(lBold);
        lLayout->addWidget(headline_);
        note_->setObjectName(QStringLiteral("Note"));
        lLayout->addWidget(note_);
        rows_->setObjectName(QStringLiteral("Rows"));
        rows_->setRootIsDecorated(false);
        rows_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A long path keeps its both ends: the folder it starts in and the log's name.
        rows_->setTextElideMode(Qt::ElideMiddle);
        rows_->header()->setStretchLastSection(false);
        rows_->viewport()->installEventFilter(this);
        lLayout->addWidget(rows_, 1);
        // The selected row whole, however long its message.
        details_->setObjectName(QStringLiteral("Details"));
        details_->setWordWrap(true);
        details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lLayout->addWidget(details_);
        connect(rows_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* lItem) {
            const int lRow = lItem == nullptr ? -1 : rows_->indexOfTopLevelItem(lItem);
            details_->setText(
                lRow < 0 ? QString()
                         : QString::fromStdString(logivorn::RowText(summary_.rows[std::size_t(lRow)]))
                               .replace('\t', QStringLiteral(" — ")));
        });
        // A double click or Enter on a row opens its text with the desktop's
        // program for texts.
        connect(rows_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* lItem) {
            const logivorn::LogOutcome& lRow = summary_.rows[std::size_t(rows_->indexOfTopLevelItem(lItem))];
            if (lRow.HasText()) {
                OpenOnTheDesktop(lRow.output);
            }
        });
        auto* lCopy = new QShortcut(QKeySequence::Copy, rows_);
        connect(lCopy, &QShortcut::activated, this, [this] {
            QStringList lText;
            for (int n = 0; n < rows_->topLevelItemCount(); ++n) {
                if (rows_->topLevelItem(n)->isSelected()) {
                    lText << QString::fromStdString(logivorn::RowText(summary_.rows[std::size_t(n)]));
                }
            }
            QGuiApplication::clipboard()->setText(lText.join('\n'));
        });

        auto* lButtons = new QDialogButtonBox(this);
        QPushButton* lOpen =
            lButtons->addButton(QString::fromUtf8(texts::kOpenFolderCaption), QDialogButtonBox::ActionRole);
        lOpen->setObjectName(QStringLiteral("OpenFolder"));
        QPushButton* lOk =
            lButtons->addButton(QString::fromUtf8(texts::kOkCaption), QDialogButtonBox::AcceptRole);
        lOk->setDefault(true);
        pack_ =
            lButtons->addButton(QString::fromUtf8(texts::kPackTextsCaption), QDialogButtonBox::ActionRole);
        pack_->setObjectName(QStringLiteral("PackTexts"));
        connect(lOpen, &QPushButton::clicked, this, [this] { OpenOnTheDesktop(summary_.folder); });
        connect(pack_, &QPushButton::clicked, this, [this] { PackTexts(); });
        connect(lButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        lLayout->addWidget(lButtons);

        const double lScale = std::max(1.0, QApplication::font().pointSizeF() / kReferencePointSize);
        resize(int(texts::kSummaryWidth * lScale), int(texts::kSummaryHeight * lScale));
        lOk->setFocus();
    }

    void Show(const logivorn::BatchSummary& summary)
    {
        summary_ = summary;
        headline_->setText(QString::fromStdString(summary_.headline));
        note_->setText(QString::fromStdString(summary_.note));
        note_->setVisible(!summary_.note.empty());
        const auto toStrings = [](const std::vector<std::string>& texts) {
            QStringList lStrings;
            for (const std::string& lText : texts) {
                lStrings << QString::fromStdString(lText);
            }
            return lStrings;
        };
        const QStringList lColumns = toStrings(logivorn::SummaryColumns(summary_));
        rows_->clear();
        rows_->setColumnCount(int(lColumns.size()));
        rows_->setHeaderLabels(lColumns);
        for (const logivorn::LogOutcome& lRow : summary_.rows) {
            auto* lItem = new QTreeWidgetItem(rows_, toStrings(logivorn::SummaryCells(summary_, lRow)));
            using Kind = logivorn::LogOutcome::Kind;
            const QStyle::StandardPixmap lIcon =
                lRow.kind == Kind::Failed       ? QStyle::SP_MessageBoxCritical
                : lRow.kind == Kind::Unverified ? QStyle::SP_MessageBoxWarning
                : lRow.kind == Kind::Decoded    ? QStyle::SP_DialogApplyButton
                                                : QStyle::SP_MessageBoxInformation;
            lItem->setIcon(0, style()->standardIcon(lIcon));
            for (int n = 0; n < lColumns.size(); ++n) {
                lItem->setToolTip(n, lItem->text(n));
            }
        }
        ShareTheWidth();
        pack_->setEnabled(logivorn::HasTexts(summary_));
        if (rows_->topLevelItemCount() > 0 && rows_->currentItem() == nullptr) {
            rows_->setCurrentItem(rows_->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
        }
    }

protected:
    // The columns share the list's width as it grows: what does not fit is
    // elided in the middle, whole in the row's tip and the details line.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == rows_->viewport() && event->type() == QEvent::Resize) {
            ShareTheWidth();
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    // Saves the texts as one zip where the user chooses, beside them at first.
    void PackTexts()
    {
        const QString lChosen = QFileDialog::getSaveFileName(
            this, QString::fromUtf8(texts::kPackTextsCaption),
            ToQString(logivorn::DefaultTextsArchive(summary_)),
            QString::fromUtf8(texts::kArchiveFilterName) + " (" + texts::kArchiveFilterPattern + ")");
        if (lChosen.isEmpty()) {
            return;
        }
        try {
            logivorn::PackTexts(summary_, ToPath(lChosen));
            QMessageBox::information(this, windowTitle(), QString::fromUtf8(texts::kPackedTexts) + lChosen);
        } catch (const std::exception& error) {
            ::ShowError(this, error);
        }
    }

    void ShareTheWidth()
    {
        const std::vector<double> lShares = logivorn::SummaryColumnShares(summary_);
        const int lWidth = rows_->viewport()->width();
        for (std::size_t n = 0; n < lShares.size() && int(n) < rows_->columnCount(); ++n) {
            rows_->setColumnWidth(int(n), int(lWidth * lShares[n]));
        }
    }

    logivorn::BatchSummary summary_;
    QLabel* headline_ = new QLabel(this);
    QLabel* note_ = new QLabel(this);
    QTreeWidget* rows_ = new QTreeWidget(this);
    QLabel* details_ = new QLabel(this);
    QPushButton* pack_ = nullptr;
};

}  // namespace

void TLogiVorn_f::ShowBatchSummary(const logivorn::BatchSummary& summary)
{
    SummaryDialog lSummary(this);
    lSummary.Show(summary);
    summary_ = &lSummary;
    lSummary.exec();
}

void TLogiVorn_f::UpdateBatchSummary(const logivorn::BatchSummary& summary)
{
    if (summary_) {
        static_cast<SummaryDialog*>(summary_.data())->Show(summary);
    }
}

std::optional<std::filesystem::path> TLogiVorn_f::ChooseTextsFolder()
{
    QWidget* lOwner = summary_ ? static_cast<QWidget*>(summary_.data()) : this;
    const QString lChosen = QFileDialog::getExistingDirectory(
        lOwner, QString::fromUtf8(texts::kTextsFolderTitle), QDir::homePath());
    if (lChosen.isEmpty()) {
        return std::nullopt;
    }
    return ToPath(lChosen);
}

void TLogiVorn_f::GiveWay()
{
    if (logBox_) {
        logBox_->done(QMessageBox::Ok);
    }
}

namespace {

// A folder only this user may enter: the session's runtime folder, or one
// of the user's own in the temporary folder. Nothing when none is ours
// alone (another user made it first, say), since another could then take
// the names of the logs handed over, or keep them from being decoded.
QString PrivateFolder()
{
    const auto ours = [](const QByteArray& folder) {
        struct stat status {};
        return lstat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
               status.st_uid == getuid() && (status.st_mode & 077) == 0;
    };
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && ours(runtime)) {
        return QString::fromLocal8Bit(runtime);
    }
    const QByteArray own =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/logivorn-") + QString::number(getuid()));
    mkdir(own.constData(), 0700);
    return ours(own) ? QString::fromLocal8Bit(own) : QString();
}

// One window per user and display, listening in the user's own folder.
QString InstanceServerName()
{
    const QString folder = PrivateFolder();
    if (folder.isEmpty()) {
        return {};
    }
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY"));
    display.replace('/', '_');
    return folder + QStringLiteral("/logivorn-") + display;
}

// Whether the program at the other end of a connection runs as this user.
bool PeerIsThisUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == getuid();
}

}  // namespace

bool TLogiVorn_f::IsFirstStart()
{
    const QString name = InstanceServerName();
    if (name.isEmpty()) {
        return false;
    }
    // Held until the program ends, when the system lets it go.
    const QByteArray lock = QFile::encodeName(name + QStringLiteral(".lock"));
    const int held = open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (held < 0) {
        return false;
    }
    if (flock(held, LOCK_EX | LOCK_NB) != 0) {
        ::close(held);
        return false;
    }
    return true;
}

bool TLogiVorn_f::HandToRunningWindow(const std::vector<std::filesystem::path>& paths,
                                      std::chrono::milliseconds wait)
{
    const QString name = InstanceServerName();
    if (name.isEmpty()) {
        return false;
    }
    QLocalSocket lSocket;
    const auto lUntil = std::chrono::steady_clock::now() + wait;
    for (;;) {
        lSocket.connectToServer(name);
        if (lSocket.waitForConnected(1000)) {
            break;
        }
        if (std::chrono::steady_clock::now() >= lUntil) {
            return false;
        }
        QThread::msleep(50);
    }
    if (!PeerIsThisUser(lSocket)) {
        return false;
    }
    lSocket.write(QByteArray::fromStdString(logivorn::HandOverMessage(paths)));
    lSocket.disconnectFromServer();
    return lSocket.state() == QLocalSocket::UnconnectedState || lSocket.waitForDisconnected(5000);
}

void TLogiVorn_f::ListenForLaterStarts()
{
    const QString name = InstanceServerName();
    if (name.isEmpty()) {
        return;
    }
    auto* lServer = new QLocalServer(this);
    // A server left by a program that ended without closing it.
    QLocalServer::removeServer(name);
    lServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!lServer->listen(name)) {
        return;
    }
    connect(lServer, &QLocalServer::newConnection, this, [this, lServer] {
        while (QLocalSocket* lSocket = lServer->nextPendingConnection()) {
            // Read as it comes, up to a byte more than one start may hand
            // over, which tells that it handed over too much.
            auto lText = std::make_shared<QByteArray>();
            connect(lSocket, &QLocalSocket::readyRead, this, [lSocket, lText] {
                lText->append(lSocket->readAll().left(texts::kMostHandedOver + 1 - lText->size()));
                if (lText->size() > texts::kMostHandedOver) {
                    lSocket->abort();
                }
            });
            connect(lSocket, &QLocalSocket::disconnected, this, [this, lSocket, lText] {
                lText->append(lSocket->readAll().left(texts::kMostHandedOver + 1 - lText->size()));
                lSocket->deleteLater();
                controller_.TakeHandOver(std::string_view(lText->constData(), std::size_t(lText->size())));
            });
        }
    });
}

void ShowError(QWidget* parent, const std::exception& error)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                    QString::fromStdString(messages::DisplayMessage(messages::FailureText(error))),
                    QMessageBox::Ok, parent);
    box.exec();
}

void LoadTranslations(QCoreApplication& application)
{
    auto translator = std::make_unique<QTranslator>(&application);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.release());
    }
}
