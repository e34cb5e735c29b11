// The decoder window, driven headless: modal boxes are answered by a script
// that waits for each to become the active modal widget.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "LogiVorn_u.h"
#include "viewer_window.h"
#include "encode_command.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// Answers the modal widgets that appear, one step each, in order. A modal
// widget beyond the script is recorded and closed, so nothing hangs.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;

    // A progress window is answered only by a script that expects one:
    // any decode may outlast the progress delay on a busy machine.
    enum class Progress { Passed, Answered };
    explicit ModalScript(std::deque<Step> steps, Progress progress = Progress::Passed)
        : steps_(std::move(steps)), progress_(progress)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
    }
    bool Finished() const { return steps_.empty(); }
    int Unexpected() const { return unexpected_; }

private:
    void Poll()
    {
        // A dialog kept for reuse is answered again each time it is shown.
        if (answered_ != nullptr && !answered_->isVisible()) {
            answered_ = nullptr;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == answered_ ||
            (progress_ == Progress::Passed && qobject_cast<QProgressDialog*>(modal) != nullptr)) {
            return;
        }
        answered_ = modal;
        if (steps_.empty()) {
            ++unexpected_;
            ADD_FAILURE() << "unexpected modal widget: " << modal->windowTitle().toStdString();
            modal->close();
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step(modal);
    }

    std::deque<Step> steps_;
    Progress progress_;
    QPointer<QWidget> answered_;
    QTimer timer_;
    int unexpected_ = 0;
};

// Types the path into the dialog's file name box, as a user would, and accepts.
ModalScript::Step ChooseFile(const std::filesystem::path& path)
{
    return [path](QWidget* modal) {
        auto dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameBox, nullptr);
        nameBox->setText(QString::fromStdString(path.string()));
        static_cast<QDialog*>(dialog)->accept();
    };
}

ModalScript::Step CancelDialog()
{
    return [](QWidget* modal) {
        ASSERT_NE(qobject_cast<QFileDialog*>(modal), nullptr);
        modal->close();
    };
}

struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool outputOpen = false;
};

// Records a message box and presses its OK button; optionally whether the
// given file is held open by this process while the box is up.
ModalScript::Step PressOk(BoxSeen& seen, std::filesystem::path watched = {})
{
    return [&seen, watched](QWidget* modal) {
        auto box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), false};
        if (!watched.empty()) {
            // By the file, as a file made without a name keeps showing none.
            for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
                std::error_code ignored;
                seen.outputOpen |= std::filesystem::equivalent(fd.path(), watched, ignored);
            }
        }
        box->button(QMessageBox::Ok)->click();
    };
}

// Runs the event loop until done, or for at most the given time.
void WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Lets a box that should not come show itself: waits until the window's
// decode has ended and every event posted until then (the box's among
// them) has been handled, so that the script has met it.
void WaitForStrayBoxes(const TLogiVorn_f& window)
{
    WaitUntil([&window] { return !window.IsDecoding(); });
    bool reached = false;
    QMetaObject::invokeMethod(
        qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
    WaitUntil([&reached] { return reached; });
    EXPECT_TRUE(reached && !window.IsDecoding());
}

TEST(Window, HasTheFixedLayout)
{
    TLogiVorn_f window;
    EXPECT_EQ(window.windowTitle(), "Logi Vorn");
    EXPECT_EQ(window.minimumSize(), QSize(284, 81));
    EXPECT_EQ(window.maximumSize(), QSize(284, 81));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window.font().pointSize(), 8);
    EXPECT_EQ(window.Button1->geometry(), QRect(88, 24, 124, 41));
    EXPECT_EQ(window.Button1->text(), "Dekoduj Log");
    EXPECT_EQ(window.Button1->font().pointSize(), 12);
    EXPECT_TRUE(window.Button1->font().bold());
}

TEST(Window, DialogOffersLogsAndTheLastChosenPath)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    TLogiVorn_f window;
    QFileDialog* dialog = window.OpenDialog1;
    EXPECT_EQ(dialog->windowTitle(), "Otwórz Log Vorn");
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Pliki ZQS (*.zqs)", "Archiwa ZIP (*.zip)"}));
    // What the user reads is the name alone.
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText(), "Pliki ZQS");
    // No must-exist option: a typed name reaches the decode.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
    EXPECT_TRUE(dialog->isSizeGripEnabled());

    BoxSeen box;
    QString offered;
    ModalScript script({ChooseFile(dir / "a.zqs"), PressOk(box), [&offered](QWidget* modal) {
                            offered = qobject_cast<QFileDialog*>(modal)->selectedFiles().value(0);
                            modal->close();
                        }});
    window.Button1Click();
    window.Button1Click();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(offered.toStdString(), (dir / "a.zqs").string());
}

TEST(Window, CancellingTheDialogDoesNothing)
{
    TempDir dir;
    TLogiVorn_f window;
    ModalScript script({CancelDialog()});
    window.Button1Click();
    WaitForStrayBoxes(window);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.Unexpected(), 0);
}

TEST(Window, DecodesTheChosenLogAndConfirmsBeforeClosingTheOutput)
{
    TempDir dir;
    WriteFile(dir / "p.zqs", kPolishLine);
    TLogiVorn_f window;
    BoxSeen box;
    ModalScript script({ChooseFile(dir / "p.zqs"), PressOk(box, dir / "p.txt")});
    window.Button1Click();
    ASSERT_TRUE(script.Finished());
    EXPECT_EQ(box.title, "Confirm");
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(box.text.toStdString(), "Plik zdekodowany prawidłowo: " + (dir / "p.txt").string());
    EXPECT_TRUE(box.outputOpen);
    EXPECT_EQ(BytesToHex(ReadFile(dir / "p.txt")), kPolishDecodedFileHex);
}

TEST(Window, IntegrityFailureIsShownAndTheWindowStaysUsable)
{
    TempDir dir;
    WriteFile(dir / "bad.zqs", "\xEF\xBB\xBF" + std::string(kAbcLine));
    WriteFile(dir / "a.zqs", kAbcLine);
    TLogiVorn_f window;
    BoxSeen error, confirmation;
    ModalScript script(
        {ChooseFile(dir / "bad.zqs"), PressOk(error), ChooseFile(dir / "a.zqs"), PressOk(confirmation)});
    window.Button1Click();
    EXPECT_TRUE(window.Button1->isEnabled());
    window.Button1Click();
    ASSERT_TRUE(script.Finished());
    EXPECT_EQ(error.title, "Logivorn");
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.buttons, QMessageBox::Ok);
    EXPECT_EQ(error.text, "Wykryto błąd integralności.");
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.txt"));
    EXPECT_EQ(confirmation.title, "Confirm");
}

TEST(Window, CancellingProgressLeavesNoOutputAndShowsNothing)
{
    TempDir dir;
    WriteLog(dir / "big.zqs", 8 << 20);
    WriteFile(dir / "big.txt", "old output");
    TLogiVorn_f window(SlowDecoder());
    bool sawProgress = false;
    ModalScript script({ChooseFile(dir / "big.zqs"),
                        [&](QWidget* modal) {
                            auto progress = qobject_cast<QProgressDialog*>(modal);
                            ASSERT_NE(progress, nullptr);
                            sawProgress = true;
                            auto cancelButton = progress->findChild<QPushButton*>();
                            ASSERT_NE(cancelButton, nullptr);
                            cancelButton->click();
                        }},
                       ModalScript::Progress::Answered);
    window.Button1Click();
    WaitForStrayBoxes(window);
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_TRUE(ReadFile(dir / "big.txt") == "old output");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.txt", "big.zqs"}));
}

TEST(Window, ClosingTheWindowCancelsADecode)
{
    TempDir dir;
    WriteLog(dir / "big.zqs", 8 << 20);
    TLogiVorn_f window(SlowDecoder());
    window.show();
    ModalScript script({ChooseFile(dir / "big.zqs"),
                        [&window](QWidget* modal) {
                            ASSERT_NE(qobject_cast<QProgressDialog*>(modal), nullptr);
                            window.close();
                        }},
                       ModalScript::Progress::Answered);
    window.Button1Click();
    WaitForStrayBoxes(window);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_FALSE(window.IsDecoding());
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.zqs"}));
}

// Feeds a pipe the start of a log and then nothing, as a stalled share
// would, until the test ends (or, should nothing stop the decode, a while).
class StalledPipe {
public:
    explicit StalledPipe(const std::filesystem::path& path)
    {
        mkfifo(path.c_str(), 0600);
        writer_ = std::thread([this, path] {
            const int fd = open(path.c_str(), O_WRONLY);
            const std::string start = std::string(kAbcLine).substr(0, 40);
            [[maybe_unused]] ssize_t ignored = write(fd, start.data(), start.size());
            std::unique_lock lock(mutex_);
            done_.wait_for(lock, std::chrono::seconds(15), [this] { return finished_; });
            close(fd);
        });
    }
    ~StalledPipe()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        writer_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread writer_;
};

// A read that waits on a pipe ends at once when the user cancels or closes
// the window, leaving the old output and no temporary file.
TEST(Window, CancelOrCloseEndsADecodeStalledInARead)
{
    for (const bool closeWindow : {false, true}) {
        TempDir dir;
        WriteFile(dir / "log.txt", "old output");
        StalledPipe pipe(dir / "log.zqs");
        TLogiVorn_f window;
        window.show();
        ModalScript script({ChooseFile(dir / "log.zqs"),
                            [&](QWidget* modal) {
                                auto progress = qobject_cast<QProgressDialog*>(modal);
                                ASSERT_NE(progress, nullptr);
                                if (closeWindow) {
                                    window.close();
                                } else {
                                    progress->findChild<QPushButton*>()->click();
                                }
                            }},
                           ModalScript::Progress::Answered);
        const auto start = std::chrono::steady_clock::now();
        window.Button1Click();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << closeWindow;
        WaitForStrayBoxes(window);
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(script.Unexpected(), 0);
        EXPECT_EQ(ReadFile(dir / "log.txt"), "old output");
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"log.txt", "log.zqs"}));
    }
}

TEST(Window, AMissingNameReachesTheDecodeAndItsErrorDisplay)
{
    TempDir dir;
    TLogiVorn_f window;
    BoxSeen error;
    ModalScript script({ChooseFile(dir / "missing.zqs"), PressOk(error)});
    window.Button1Click();
    ASSERT_TRUE(script.Finished());
    EXPECT_EQ(error.title, "Logivorn");
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.text.toStdString(),
              "Cannot open file \"" + (dir / "missing.zqs").string() + "\". No such file or directory.");
}

// The layout's sizes hold at Qt's default font; a larger desktop font
// scales the window, and the button always shows its whole label.
TEST(Window, ALargerDesktopFontScalesTheWindowAndNeverClipsTheButton)
{
    const QFont original = QApplication::font();
    for (const int points : {16, 24}) {
        QFont large = original;
        large.setPointSize(points);
        QApplication::setFont(large);
        TLogiVorn_f window;
        const QRect button = window.Button1->geometry();
        const QFontMetrics metrics(window.Button1->font());
        EXPECT_GE(button.width(), metrics.horizontalAdvance(window.Button1->text())) << points;
        EXPECT_GE(button.size().width(), window.Button1->sizeHint().width()) << points;
        EXPECT_GE(button.size().height(), window.Button1->sizeHint().height()) << points;
        EXPECT_TRUE(window.rect().contains(button)) << points;
        EXPECT_GT(window.width(), 284) << points;
        EXPECT_GT(window.Button1->font().pointSizeF(), 12) << points;
    }
    QApplication::setFont(original);
}

TEST(Window, ReturnAndSpacePressTheFocusedButton)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        TLogiVorn_f window;
        window.show();
        window.activateWindow();
        window.Button1->setFocus();
        WaitUntil([&] { return window.Button1->hasFocus(); });
        ModalScript script({CancelDialog()});
        QTimer::singleShot(0, [&] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "\r");
            QApplication::sendEvent(window.Button1, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "\r");
            QApplication::sendEvent(window.Button1, &release);
        });
        WaitUntil([&] { return script.Finished(); }, std::chrono::seconds(5));
        EXPECT_TRUE(script.Finished()) << key;
    }
}

// With Qt's translations installed, the dialog speaks the desktop's language.
TEST(Window, DialogSpeaksTheDesktopsLanguage)
{
    const QLocale original;
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    LoadTranslations(*QCoreApplication::instance());
    const auto translators = QCoreApplication::instance()->findChildren<QTranslator*>();
    if (translators.isEmpty()) {
        QLocale::setDefault(original);
        GTEST_SKIP() << "Qt's Polish translations are not installed (qt6-translations-l10n)";
    }
    {
        TLogiVorn_f window;
        QStringList buttons;
        for (const QPushButton* button : window.OpenDialog1->findChildren<QPushButton*>()) {
            buttons << button->text();
        }
        EXPECT_TRUE(buttons.contains(QStringLiteral("&Otwórz")) || buttons.contains(QStringLiteral("Otwórz")))
            << buttons.join(',').toStdString();
        EXPECT_TRUE(buttons.contains(QStringLiteral("Anuluj"))) << buttons.join(',').toStdString();
    }
    for (QTranslator* translator : translators) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    QLocale::setDefault(original);
}

// The program itself: its options, and no display.
TEST(Window, ProgramPrintsHelpAndVersionAndNeedsADisplay)
{
    const std::string program = ShellQuoted(LOGIVORN_WINDOW_PROGRAM);
    CommandResult result =
        RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + program + " --version");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "LogiVorn 1.0.0.0\n");
    result = RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + program + " -h");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("Użycie: LogiVorn [PLIK", 0), 0u) << result.out;
    result = RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + program + " log.zqs");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "LogiVorn: cannot open a display; use logivorn-cli to decode from a terminal\n");

    // A stop signal during a decode, here one waiting on a pipe, ends the
    // program by the signal and leaves no half-written text.
    {
        TempDir stalled;
        WriteFile(stalled / "log.txt", "old output");
        const std::string script =
            "cd " + ShellQuoted(stalled.Path().string()) + " && mkfifo log.zqs\n" +
            "QT_QPA_PLATFORM=offscreen env --default-signal " + program + " log.zqs & pid=$!\n" +
            "exec 3>log.zqs; printf 5FA9 >&3\n"
            "for i in $(seq 100); do ls -A | grep -q '^[.]logivorn' && break; sleep 0.1; done\n"
            "kill -TERM $pid; wait $pid; echo $? >status; exec 3>&-; rm log.zqs";
        RunShell(script);
        EXPECT_EQ(ReadFile(stalled / "status"), "143\n");
        EXPECT_EQ(ReadFile(stalled / "log.txt"), "old output");
        EXPECT_EQ(stalled.Names(), (std::vector<std::string>{"log.txt", "status"}));
    }

    // A log named at start, as a file manager names it, is decoded while
    // the confirmation waits (the program is then ended here).
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    RunShell("cd " + ShellQuoted(dir.Path().string()) + " || exit\nQT_QPA_PLATFORM=offscreen timeout 10 " +
             program +
             " a.zqs & pid=$!; for i in $(seq 100); do [ -s a.txt ] && break; sleep 0.1; done; kill $pid");
    EXPECT_EQ(ReadFile(dir / "a.txt"),
              "\xEF\xBB\xBF"
              "abc");
}

// What a batch's summary showed.
struct SummarySeen {
    QString headline;
    QString note;
    std::vector<std::pair<std::string, std::string>> rows;
    // The archive column's title and cells, when it is shown.
    std::vector<std::string> archives;
    bool okIsDefault = false;
};

ModalScript::Step ReadSummary(SummarySeen& seen)
{
    return [&seen](QWidget* modal) {
        auto* shownBox = qobject_cast<QMessageBox*>(modal);
        ASSERT_EQ(modal->objectName(), "Summary") << (shownBox ? shownBox->text().toStdString() : "");
        seen.headline = modal->findChild<QLabel*>(QStringLiteral("Headline"))->text();
        auto* note = modal->findChild<QLabel*>(QStringLiteral("Note"));
        seen.note = note->isVisibleTo(modal) ? note->text() : QString();
        auto* rows = modal->findChild<QTreeWidget*>(QStringLiteral("Rows"));
        const int first = rows->columnCount() - 2;
        if (first > 0) {
            seen.archives.push_back(rows->headerItem()->text(0).toStdString());
        }
        for (int n = 0; n < rows->topLevelItemCount(); ++n) {
            if (first > 0) {
                seen.archives.push_back(rows->topLevelItem(n)->text(0).toStdString());
            }
            seen.rows.emplace_back(rows->topLevelItem(n)->text(first).toStdString(),
                                   rows->topLevelItem(n)->text(first + 1).toStdString());
        }
        for (auto* button : modal->findChildren<QPushButton*>()) {
            if (button->text() == "OK") {
                seen.okIsDefault = button->isDefault();
            }
        }
        static_cast<QDialog*>(modal)->accept();
    };
}

// Drops urls on the window, as a file manager would.
void Drop(TLogiVorn_f& window, const QList<QUrl>& urls, bool expectAccepted = true)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_EQ(enter.isAccepted(), expectAccepted);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

QUrl UrlOf(const std::filesystem::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

// Thirty logs as support staff get them, dropped as a folder or as a list
// of files: the window shows one summary, failures first, and no box per
// log (what the batch decodes is the controller's to test).
TEST(Window, DroppedLogsOrAFolderShowOneSummary)
{
    TempDir dir;
    const std::vector<std::filesystem::path> logs = WriteThirtyLogs(dir / "logi");
    for (bool asFolder : {true, false}) {
        TLogiVorn_f window;
        window.show();
        SummarySeen summary;
        ModalScript script({ReadSummary(summary)});
        QList<QUrl> urls;
        if (asFolder) {
            urls << UrlOf(dir / "logi");
        } else {
            for (const auto& log : logs) {
                urls << UrlOf(log);
            }
        }
        Drop(window, urls);
        WaitUntil([&] { return script.Finished() && !window.IsDecoding(); });
        WaitForStrayBoxes(window);
        ASSERT_TRUE(script.Finished()) << asFolder;
        EXPECT_EQ(script.Unexpected(), 0);
        EXPECT_EQ(summary.headline, "Zdekodowano 27 z 30 logów") << asFolder;
        EXPECT_EQ(summary.note, "2 logi bez sumy MD5 zdekodowano bez sprawdzenia.") << asFolder;
        EXPECT_TRUE(summary.okIsDefault);
        ASSERT_EQ(summary.rows.size(), 30u);
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(summary.rows[std::size_t(n)].second,
                      "Wykryto błąd integralności. To nie jest log, tylko zwykły tekst.");
        }
        EXPECT_EQ(summary.rows[3].second.rfind("Ostrzeżenie: tekst bez sumy MD5", 0), 0u);
        // Names as seen from the logs' folder.
        const std::pair<std::string, std::string> below("stare/żółć-17.zqs", "stare/żółć-17.txt");
        EXPECT_NE(std::find(summary.rows.begin(), summary.rows.end(), below), summary.rows.end());
        for (const auto& log : logs) {
            std::filesystem::remove(logivorn::OutputPathFor(log));
        }
    }
}

// A zip archive dropped or picked in the dialog shows one summary that
// names each log by archive, in a column of its own, and member.
TEST(Window, AnArchiveDroppedOrPickedShowsItsOwnColumn)
{
    for (bool dropped : {true, false}) {
        TempDir dir;
        WriteArchiveOfThreeLogs(dir / "logs.zip");
        TLogiVorn_f window;
        window.show();
        SummarySeen summary;
        std::deque<ModalScript::Step> steps;
        if (!dropped) {
            steps.push_back(ChooseFile(dir / "logs.zip"));
        }
        steps.push_back(ReadSummary(summary));
        ModalScript script(std::move(steps));
        if (dropped) {
            Drop(window, {UrlOf(dir / "logs.zip")});
        } else {
            window.Button1Click();
        }
        WaitUntil([&] { return script.Finished() && !window.IsDecoding(); });
        WaitForStrayBoxes(window);
        ASSERT_TRUE(script.Finished()) << dropped;
        EXPECT_EQ(script.Unexpected(), 0);
        EXPECT_EQ(summary.headline, "Zdekodowano 2 z 3 logów");
        const std::vector<std::pair<std::string, std::string>> rows = {
            {"zły.zqs", "Wykryto błąd integralności. To nie jest log, tylko zwykły tekst."},
            {"2026/a.zqs", "2026/a.txt"},
            {"2026/grudzień/zażółć.zqs", "2026/grudzień/zażółć.txt"},
        };
        EXPECT_EQ(summary.rows, rows);
        // The archive once, in a column of its own.
        EXPECT_EQ(summary.archives,
                  (std::vector<std::string>{"Archiwum", "logs.zip", "logs.zip", "logs.zip"}));
    }
}

// What the desktop was asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls << url; }
};

// The viewer a summary's row opened, once it has indexed and searched all
// it was given.
ViewerWindow* ViewerOf(QWidget* summary)
{
    auto* viewer = summary->findChild<ViewerWindow*>(QStringLiteral("Viewer"));
    WaitUntil([&] {
        return viewer != nullptr && viewer->Viewer().Lines().Indexed() &&
               (viewer->Viewer().Search() == nullptr || viewer->Viewer().Search()->Done());
    });
    QApplication::processEvents();
    return viewer;
}

void PressOn(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

void ClickButton(QWidget* in, const char* name)
{
    auto* button = in->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// The summary is where the user works: it grows with its window, a double
// click (or Enter) on a row opens that log's text in the viewer, a failed
// row opens nothing, and Ctrl+A selects every row; the viewer hands the
// text to the desktop's program for texts.
TEST(Window, ASummaryRowOpensItsText)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "zły.zqs", "XY");
    TLogiVorn_f window;
    window.show();
    OpenedUrls opened;
    int selected = 0;
    int viewers = 0;
    std::string firstLine;
    QSize before;
    QSize after;
    ModalScript script({[&](QWidget* modal) {
        auto* rows = modal->findChild<QTreeWidget*>(QStringLiteral("Rows"));
        before = rows->size();
        modal->resize(modal->width() + 200, modal->height() + 100);
        QApplication::processEvents();
        after = rows->size();
        for (int n = 0; n < rows->topLevelItemCount(); ++n) {
            emit rows->itemActivated(rows->topLevelItem(n), 0);
        }
        viewers = int(modal->findChildren<ViewerWindow*>().size());
        if (ViewerWindow* viewer = ViewerOf(modal)) {
            firstLine = viewer->Viewer().Lines().Line(0);
            ClickButton(viewer, "OpenInEditor");
        }
        QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
        QApplication::sendEvent(rows, &selectAll);
        selected = int(rows->selectedItems().size());
        static_cast<QDialog*>(modal)->accept();
    }});
    Drop(window, {UrlOf(dir / "zły.zqs"), UrlOf(dir / "a.zqs")});
    WaitUntil([&] { return script.Finished() && !window.IsDecoding(); });
    ASSERT_TRUE(script.Finished());
    EXPECT_EQ(viewers, 1);
    EXPECT_EQ(firstLine, "abc");
    EXPECT_EQ(opened.urls, QList<QUrl>{UrlOf(dir / "a.txt")});
    EXPECT_EQ(selected, 2);
    EXPECT_GT(after.width(), before.width());
    EXPECT_GT(after.height(), before.height());
}

// Logs named relative to the working folder, as from a terminal: the text
// and the folder still go to the desktop by their absolute paths.
TEST(Window, ASummaryOpensByAbsolutePaths)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "zły.zqs", "XY");
    TLogiVorn_f window;
    window.show();
    OpenedUrls opened;
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    ModalScript relative({[&](QWidget* modal) {
        auto* rows = modal->findChild<QTreeWidget*>(QStringLiteral("Rows"));
        emit rows->itemActivated(rows->topLevelItem(rows->topLevelItemCount() - 1), 0);
        if (ViewerWindow* viewer = ViewerOf(modal)) {
            ClickButton(viewer, "OpenInEditor");
        }
        ClickButton(modal, "OpenFolder");
        static_cast<QDialog*>(modal)->accept();
    }});
    window.DecodeFiles({QStringLiteral("zły.zqs"), QStringLiteral("a.zqs")});
    WaitUntil([&] { return relative.Finished() && !window.IsDecoding(); });
    std::filesystem::current_path(saved);
    ASSERT_TRUE(relative.Finished());
    EXPECT_EQ(opened.urls, (QList<QUrl>{UrlOf(dir / "a.txt"), UrlOf(dir.Path())}))
        << opened.urls.value(0).toString().toStdString() << " "
        << opened.urls.value(1).toString().toStdString();
}

// The viewer as support staff use it: which of the batch's texts hold a
// code, each hit a key away in whichever text it is, error lines marked and
// a key away, lines copied. A screenshot of it is left beside the tests.
TEST(Window, TheViewerSearchesTheBatchsTexts)
{
    TempDir dir;
    WriteLogOfText(dir / "a.zqs", "start\r\nERR-4711 w a\r\nkoniec\r\n");
    WriteLogOfText(dir / "b.zqs", "nic tu\r\n");
    WriteLogOfText(dir / "c.zqs", "początek\r\nBŁĄD zapisu\r\nerr-4711 też\r\n");
    TLogiVorn_f window;
    window.show();
    OpenedUrls opened;
    struct Seen {
        QString title, found, copied;
        QStringList texts;
        int hits = 0;
        QString lastHit;
        std::vector<std::pair<QString, std::uint64_t>> steps;
    } seen;
    ModalScript script({[&](QWidget* modal) {
        auto* rows = modal->findChild<QTreeWidget*>(QStringLiteral("Rows"));
        emit rows->itemActivated(rows->topLevelItem(1), 0);
        ViewerWindow* viewer = ViewerOf(modal);
        ASSERT_NE(viewer, nullptr);
        seen.title = viewer->windowTitle();
        auto* find = viewer->findChild<QLineEdit*>(QStringLiteral("Find"));
        auto* lines = viewer->findChild<LinesView*>(QStringLiteral("Lines"));
        auto* texts = viewer->findChild<QListWidget*>(QStringLiteral("Texts"));
        auto* hits = viewer->findChild<QTreeView*>(QStringLiteral("Hits"));
        find->setText(QStringLiteral("err-4711"));
        ViewerOf(modal);
        seen.found = viewer->findChild<QLabel*>(QStringLiteral("Found"))->text();
        for (int n = 0; n < texts->count(); ++n) {
            seen.texts << texts->item(n)->text();
        }
        seen.hits = hits->model()->rowCount();
        seen.lastHit = hits->model()->index(1, 0).data().toString() + " " +
                       hits->model()->index(1, 1).data().toString() + " " +
                       hits->model()->index(1, 2).data().toString();
        const auto step = [&] {
            seen.steps.emplace_back(
                QString::fromStdString(viewer->Viewer().Text(viewer->Viewer().Shown()).name),
                lines->Current());
        };
        // Enter in the search box, then F3: the next hit, the first after the last.
        lines->GoTo(0);
        PressOn(find, Qt::Key_Return);
        step();
        PressOn(viewer, Qt::Key_F3);
        step();
        // F8: the next line marked as an error.
        texts->setCurrentRow(2);
        PressOn(viewer, Qt::Key_F8);
        step();
        PressOn(lines, Qt::Key_C, Qt::ControlModifier);
        seen.copied = QGuiApplication::clipboard()->text();
        std::filesystem::create_directories("screenshots");
        viewer->grab().save(QStringLiteral("screenshots/qt-viewer.png"));
        ClickButton(viewer, "OpenInEditor");
        static_cast<QDialog*>(modal)->accept();
    }});
    Drop(window, {UrlOf(dir / "a.zqs"), UrlOf(dir / "b.zqs"), UrlOf(dir / "c.zqs")});
    WaitUntil([&] { return script.Finished() && !window.IsDecoding(); });
    ASSERT_TRUE(script.Finished());
    EXPECT_TRUE(seen.title.startsWith(QStringLiteral("b.txt"))) << seen.title.toStdString();
    EXPECT_EQ(seen.found, QStringLiteral("Znalezione wiersze: 2"));
    EXPECT_EQ(seen.texts, (QStringList{"a.txt (1)", "b.txt", "c.txt (1)"}));
    EXPECT_EQ(seen.hits, 2);
    EXPECT_EQ(seen.lastHit, QStringLiteral("c.txt 3 err-4711 też"));
    using Step = std::pair<QString, std::uint64_t>;
    EXPECT_EQ(seen.steps, (std::vector<Step>{{"c.txt", 2}, {"a.txt", 1}, {"c.txt", 1}}));
    EXPECT_EQ(seen.copied, QStringLiteral("BŁĄD zapisu"));
    EXPECT_EQ(opened.urls, QList<QUrl>{UrlOf(dir / "c.txt")});
}

// „Pokaż” on logs in a mail client's temporary folder: their texts are
// shown, nothing is written beside them, and the log that gave no text is
// named in a box over the viewer.
TEST(Window, ShowingLogsWritesNothingBesideThem)
{
    TempDir dir;
    WriteLogOfText(dir / "a.zqs", "pierwszy\r\ndrugi\r\n");
    WriteFile(dir / "zły.zqs", "XY");
    const std::vector<std::string> before = dir.Names();
    QString said;
    std::string firstLine;
    ModalScript script({[&](QWidget* modal) {
        said = static_cast<QMessageBox*>(modal)->text();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* viewer = qobject_cast<ViewerWindow*>(widget);
                viewer != nullptr && viewer->isVisible()) {
                firstLine = viewer->Viewer().Lines().Line(0);
                viewer->close();
            }
        }
        static_cast<QMessageBox*>(modal)->accept();
    }});
    ShowForReading({dir / "a.zqs", dir / "zły.zqs"});
    WaitUntil([&] { return script.Finished(); });
    ASSERT_TRUE(script.Finished());
    EXPECT_TRUE(said.startsWith(QStringLiteral("zły.zqs: "))) << said.toStdString();
    EXPECT_EQ(firstLine, "pierwszy");
    EXPECT_EQ(dir.Names(), before);
}

// A cancel during a batch stops the log in progress, which leaves its old
// output as it was and no temporary file; the summary tells what was done.
TEST(Window, CancellingABatchKeepsWhatIsDoneAndSaysSo)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteLog(dir / "big.zqs", 8 << 20);
    WriteFile(dir / "big.txt", "old output");
    WriteFile(dir / "c.zqs", kAbcLine);
    TLogiVorn_f window(SlowDecoder());
    window.show();
    SummarySeen summary;
    ModalScript script({[](QWidget* modal) {
                            ASSERT_EQ(modal->objectName(), "BatchProgress");
                            modal->findChild<QPushButton*>()->click();
                        },
                        ReadSummary(summary)},
                       ModalScript::Progress::Answered);
    Drop(window, {UrlOf(dir / "a.zqs"), UrlOf(dir / "big.zqs"), UrlOf(dir / "c.zqs")});
    WaitUntil([&] { return script.Finished() && !window.IsDecoding(); });
    ASSERT_TRUE(script.Finished());
    EXPECT_TRUE(ReadFile(dir / "big.txt") == "old output");
    EXPECT_TRUE(summary.note.startsWith("Anulowano: pominięto ")) << summary.note.toStdString();
    for (const std::string& name : dir.Names()) {
        EXPECT_FALSE(name.starts_with(".logivorn")) << name;
    }
    // Each log the cancel left undone (the one in progress among them) is a
    // row of its own, last.
    ASSERT_EQ(summary.rows.size(), 3u);
    EXPECT_EQ(summary.rows.back().second, "pominięto");
    const std::pair<std::string, std::string> big{"big.zqs", "pominięto"};
    EXPECT_NE(std::find(summary.rows.begin(), summary.rows.end(), big), summary.rows.end());
}

// The progress of a batch names the log in progress: a long folder loses
// its middle, never the log's name.
TEST(Window, TheProgressKeepsTheLogsName)
{
    TempDir dir;
    const std::filesystem::path deep = dir / std::string(120, 'f') / std::string(120, 'g');
    std::filesystem::create_directories(deep);
    WriteLog(deep / "duży log.zqs", 8 << 20);
    TLogiVorn_f window(SlowDecoder());
    window.show();
    QString label;
    SummarySeen summary;
    ModalScript script({[&label](QWidget* modal) {
                            ASSERT_EQ(modal->objectName(), "BatchProgress");
                            // The decode under way shows its own name.
                            WaitUntil([&] {
                                label = modal->findChild<QLabel*>()->text();
                                return label.contains(QStringLiteral("duży log"));
                            });
                            modal->findChild<QPushButton*>()->click();
                        },
                        ReadSummary(summary)},
                       ModalScript::Progress::Answered);
    Drop(window, {UrlOf(deep.parent_path())});
    WaitUntil([&] { return script.Finished() && !window.IsDecoding(); });
    ASSERT_TRUE(script.Finished());
    EXPECT_TRUE(label.endsWith(QStringLiteral("duży log.zqs"))) << label.toStdString();
    EXPECT_TRUE(label.contains(QChar(0x2026))) << label.toStdString();
}

// Starts a second LogiVorn with arguments in dir while a window of this
// test's own listens there, serving that window until the start has ended
// and its summary was shown; returns what the summary said, and expects the
// start to have ended with status 0.
SummarySeen HandToAListeningWindow(const TempDir& dir, const std::string& arguments)
{
    // A runtime folder of the test's own, private as the program wants it
    // (else the program listens in the folder all this user's windows
    // share, where a test running beside this one would meet it).
    const std::filesystem::path runtime = dir / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
    SummarySeen summary;
    {
        TLogiVorn_f window;
        window.ListenForLaterStarts();
        EXPECT_EQ(RunShell("ls " + ShellQuoted(runtime.string()) + " | grep -c '^logivorn-'").out, "1\n");
        window.show();
        ModalScript script({ReadSummary(summary)});
        // Started by a shell in the background, so that this thread goes on
        // serving the window meanwhile.
        RunShell("cd " + ShellQuoted(dir.Path().string()) + " && { " + ShellQuoted(LOGIVORN_WINDOW_PROGRAM) +
                 " " + arguments + " >/dev/null 2>&1; echo $? >status; } &");
        WaitUntil([&] {
            return std::filesystem::exists(dir / "status") && script.Finished() && !window.IsDecoding();
        });
        EXPECT_EQ(ReadFile(dir / "status"), "0\n");
        EXPECT_TRUE(script.Finished());
    }
    if (savedRuntime.isNull()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }
    return summary;
}

// A second start with files ("Open with" on several logs, gio open of each)
// hands them to the running window, which decodes them as one batch; the
// second program ends at once.
TEST(Window, ASecondStartHandsItsFilesToTheRunningWindow)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "b.zqs", kPolishLine);
    EXPECT_EQ(HandToAListeningWindow(dir, "a.zqs b.zqs").headline, "Zdekodowano 2 z 2 logów");
    EXPECT_EQ(BytesToHex(ReadFile(dir / "b.txt")), kPolishDecodedFileHex);
}

// Names cross from a later start whole, as the system's bytes: a folder
// whose name holds newlines and the path of another folder is no list of
// names, and a name that is no UTF-8 is decoded as it is.
TEST(Window, ALaterStartsNamesCrossWhole)
{
    TempDir dir;
    // dir/a⏎/DIR/v⏎/x.zqs, which split at its newlines would name dir/v.
    const std::filesystem::path odd = dir / "a\n" / (dir.Path().relative_path().string() + "/v\n");
    std::filesystem::create_directories(odd);
    WriteFile(odd / "x.zqs", kAbcLine);
    std::filesystem::create_directory(dir / "v");
    WriteFile(dir / "v/report.zqs", kAbcLine);
    WriteFile(dir / "v/report.txt", "precious");
    WriteFile(dir / "bad\xff.zqs", kPolishLine);
    const SummarySeen summary =
        HandToAListeningWindow(dir, ShellQuoted((odd / "x.zqs").string()) + " \"$(printf 'bad\\377.zqs')\"");
    EXPECT_EQ(summary.headline, "Zdekodowano 2 z 2 logów");
    EXPECT_EQ(ReadFile(odd / "x.txt"),
              "\xEF\xBB\xBF"
              "abc");
    EXPECT_EQ(BytesToHex(ReadFile(dir / "bad\xff.txt")), kPolishDecodedFileHex);
    EXPECT_EQ(ReadFile(dir / "v/report.txt"), "precious");
    // A first start takes such a name as it is too.
    WriteFile(dir / "first\xff.zqs", kAbcLine);
    RunShell("cd " + ShellQuoted(dir.Path().string()) +
             " || exit; mkdir -m 700 alone; XDG_RUNTIME_DIR=$PWD/alone " +
             ShellQuoted(LOGIVORN_WINDOW_PROGRAM) +
             " \"$(printf 'first\\377.zqs')\" >/dev/null 2>&1 & pid=$!; " +
             "for i in $(seq 200); do [ -e \"$(printf 'first\\377.txt')\" ] && break; sleep 0.1; done; kill "
             "$pid; wait");
    EXPECT_EQ(ReadFile(dir / "first\xff.txt"),
              "\xEF\xBB\xBF"
              "abc");
}

// Another user who takes the names where a window would listen first (a
// socket in the shared temporary folder, or the folder a window of this
// user's would make there) learns nothing: the start decodes its log
// itself.
TEST(Window, AStartNeverHandsItsFilesToAnotherUser)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to act as another user";
    }
    TempDir dir;
    chmod(dir.Path().c_str(), 01777);
    WriteFile(dir / "a.zqs", kAbcLine);
    const std::string uid = std::to_string(getuid());
    const std::string display = qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY"))
                                    .replace('/', '_')
                                    .toStdString();
    // Listens at both names, keeping whatever it is sent.
    WriteFile(dir / "squatter.py",
              "import os, socket, sys\n"
              "os.umask(0)\n"
              "os.mkdir('logivorn-" +
                  uid +
                  "', 0o777)\n"
                  "servers = []\n"
                  "for name in ['logivorn-" +
                  uid + "-" + display + "', 'logivorn-" + uid + "/logivorn-" + display +
                  "']:\n"
                  "    s = socket.socket(socket.AF_UNIX); s.bind(name); s.listen(); s.settimeout(30); "
                  "servers.append(s)\n"
                  "open('listening', 'w').close()\n"
                  "import select\n"
                  "ready, _, _ = select.select(servers, [], [], 30)\n"
                  "for s in ready:\n"
                  "    c, _ = s.accept(); open('stolen', 'wb').write(c.recv(65536))\n");
    const std::string in = "cd " + ShellQuoted(dir.Path().string()) + " && ";
    RunShell(
        in +
        "setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 squatter.py >/dev/null 2>&1 &");
    WaitUntil([&] { return std::filesystem::exists(dir / "listening"); });
    ASSERT_TRUE(std::filesystem::exists(dir / "listening"));
    // A command of its own in the background, so that $! is the program.
    RunShell("cd " + ShellQuoted(dir.Path().string()) + "; env -u XDG_RUNTIME_DIR TMPDIR=. " +
             ShellQuoted(LOGIVORN_WINDOW_PROGRAM) + " a.zqs >/dev/null 2>&1 & echo $! >program");
    WaitUntil(
        [&] { return std::filesystem::exists(dir / "a.txt") || std::filesystem::exists(dir / "stolen"); });
    // The start's window stays open (offscreen, with its box): it is ended,
    // by force should it outlive its stop signal.
    RunShell(in +
             "kill $(cat program); for _ in $(seq 50); do kill -0 $(cat program) 2>/dev/null || break; "
             "sleep 0.1; done; kill -KILL $(cat program) 2>/dev/null; pkill -u 65534 -f squatter.py; true");
    EXPECT_TRUE(std::filesystem::exists(dir / "a.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "stolen"));
}

// One log dropped keeps the single flow: the confirmation box, no summary.
TEST(Window, OneDroppedLogIsConfirmedAsIfChosen)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "notes.txt", "not a log");
    TLogiVorn_f window;
    window.show();
    BoxSeen box;
    ModalScript script({PressOk(box)});
    Drop(window, {UrlOf(dir / "a.zqs"), UrlOf(dir / "notes.txt")});
    WaitUntil([&] { return script.Finished() && !window.IsDecoding(); });
    ASSERT_TRUE(script.Finished());
    EXPECT_EQ(box.title, "Confirm");
    EXPECT_EQ(box.text.toStdString(), "Plik zdekodowany prawidłowo: " + (dir / "a.txt").string());
    EXPECT_FALSE(std::filesystem::exists(dir / "notes.txt.txt"));
}

// A text without a digest is decoded, but the window warns instead of
// confirming, and says why it has none; an empty log is such a text.
TEST(Window, TextWithoutADigestIsConfirmedWithAWarning)
{
    TempDir dir;
    WriteFile(dir / "cut.zqs", std::string(kAbcLine).substr(0, 60));
    WriteFile(dir / "empty.zqs", "");
    TLogiVorn_f window;
    BoxSeen warning, empty;
    ModalScript script(
        {ChooseFile(dir / "cut.zqs"), PressOk(warning), ChooseFile(dir / "empty.zqs"), PressOk(empty)});
    window.Button1Click();
    window.Button1Click();
    ASSERT_TRUE(script.Finished());
    EXPECT_EQ(warning.title, "Logivorn");
    EXPECT_EQ(warning.icon, QMessageBox::Warning);
    EXPECT_EQ(warning.buttons, QMessageBox::Ok);
    EXPECT_EQ(warning.text.toStdString(),
              "Ostrzeżenie: tekst bez sumy MD5, zdekodowany bez sprawdzenia: " + (dir / "cut.txt").string() +
                  " (log jest ucięty: plik kończy się w środku zabezpieczonego wiersza)");
    EXPECT_TRUE(std::filesystem::exists(dir / "cut.txt"));
    EXPECT_EQ(empty.icon, QMessageBox::Warning);
    EXPECT_EQ(empty.text.toStdString(), "Ostrzeżenie: tekst bez sumy MD5, zdekodowany bez sprawdzenia: " +
                                            (dir / "empty.txt").string() + " (plik jest pusty)");
}

}  // namespace

int main(int argc, char** argv)
{
    // Headless unless told otherwise, also when the test list is gathered.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "window_test.moc"

// What arrives joins what is on screen, drawn by this window: the box of a
// dropped log gives way to one summary of both logs, and a summary that is
// open takes the logs that arrive, its headline and rows growing.
TEST(Window, WhatArrivesJoinsTheBoxOrSummaryOnScreen)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "b.zqs", kPolishLine);
    WriteFile(dir / "c.zqs", kAbcLine);
    TLogiVorn_f window;
    window.show();
    SummarySeen summary;
    QString boxTitle;
    ModalScript script({[&](QWidget* modal) {
                            boxTitle = modal->windowTitle();
                            // Left open: the arrival closes it.
                            window.QueueFiles({QString::fromStdString((dir / "b.zqs").string())});
                        },
                        [&](QWidget* modal) {
                            auto* headline = modal->findChild<QLabel*>(QStringLiteral("Headline"));
                            ASSERT_NE(headline, nullptr);
                            EXPECT_EQ(headline->text(), "Zdekodowano 2 z 2 logów");
                            window.QueueFiles({QString::fromStdString((dir / "c.zqs").string())});
                            WaitUntil([&] { return headline->text() == "Zdekodowano 3 z 3 logów"; });
                            ReadSummary(summary)(modal);
                        }});
    Drop(window, {UrlOf(dir / "a.zqs")});
    WaitUntil([&] { return script.Finished() && !window.IsDecoding(); }, std::chrono::seconds(60));
    ASSERT_TRUE(script.Finished());
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_EQ(boxTitle, "Confirm");
    EXPECT_EQ(summary.headline, "Zdekodowano 3 z 3 logów");
    const std::vector<std::pair<std::string, std::string>> rows{
        {"a.zqs", "a.txt"}, {"b.zqs", "b.txt"}, {"c.zqs", "c.txt"}};
    EXPECT_EQ(summary.rows, rows);
    EXPECT_EQ(BytesToHex(ReadFile(dir / "b.txt")), kPolishDecodedFileHex);
    EXPECT_EQ(ReadFile(dir / "c.txt"),
              "\xEF\xBB\xBF"
              "abc");
}

// Every row's whole message can be read: the selected row in full below
// the list; the columns share the list's width as the window grows.
TEST(Window, ASummaryShowsTheSelectedRowWholeAndSharesItsWidth)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    const std::string deep = std::string(120, 'k');
    std::filesystem::create_directories(dir / deep);
    WriteFile(dir / deep / "zły.zqs", "XY");
    TLogiVorn_f window;
    window.show();
    QString details;
    std::vector<std::pair<int, int>> widths;  // the columns' sum, the list's
    ModalScript script({[&](QWidget* modal) {
        auto* rows = modal->findChild<QTreeWidget*>(QStringLiteral("Rows"));
        for (const QSize size : {QSize(1150, 520), QSize(500, 300)}) {
            modal->resize(size);
            QApplication::processEvents();
            widths.emplace_back(rows->columnWidth(0) + rows->columnWidth(1), rows->viewport()->width());
        }
        details = modal->findChild<QLabel*>(QStringLiteral("Details"))->text();
        static_cast<QDialog*>(modal)->accept();
    }});
    Drop(window, {UrlOf(dir / "a.zqs"), UrlOf(dir / deep / "zły.zqs")});
    WaitUntil([&] { return script.Finished() && !window.IsDecoding(); });
    ASSERT_TRUE(script.Finished());
    EXPECT_EQ(details.toStdString(),
              deep + "/zły.zqs — Wykryto błąd integralności. To nie jest log, tylko zwykły tekst.");
    ASSERT_EQ(widths.size(), 2u);
    for (const auto& [columns, list] : widths) {
        EXPECT_NEAR(columns, list, 2);
    }
    EXPECT_GT(widths[0].second, widths[1].second);
}

// „Spakuj teksty…” saves the batch's texts as one zip where the user
// chooses, offered beside the texts as teksty.zip; Python's zipfile reads
// each text back whole, under its path from the summary's folder.
TEST(Window, ASummaryPacksItsTextsIntoOneZip)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    std::filesystem::create_directory(dir / "stare");
    WriteFile(dir / "stare" / "zażółć.zqs", kPolishLine);
    WriteFile(dir / "zły.zqs", "XY");
    TLogiVorn_f window;
    window.show();
    QString offered;
    BoxSeen packed;
    // The summary is answered again once the boxes over it have closed.
    ModalScript script({[&](QWidget* modal) {
                            QTimer::singleShot(0, modal->findChild<QPushButton*>(QStringLiteral("PackTexts")),
                                               &QPushButton::click);
                        },
                        [&](QWidget* modal) {
                            auto* dialog = qobject_cast<QFileDialog*>(modal);
                            ASSERT_NE(dialog, nullptr);
                            offered = dialog->selectedFiles().value(0);
                            ChooseFile(dir / "do maila.zip")(modal);
                        },
                        PressOk(packed), [](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); }});
    Drop(window, {UrlOf(dir / "a.zqs"), UrlOf(dir / "stare" / "zażółć.zqs"), UrlOf(dir / "zły.zqs")});
    WaitUntil([&] { return script.Finished() && !window.IsDecoding(); });
    ASSERT_TRUE(script.Finished());
    EXPECT_EQ(offered.toStdString(), (dir / "teksty.zip").string());
    EXPECT_EQ(packed.text.toStdString(), "Spakowano teksty: " + (dir / "do maila.zip").string());
    const CommandResult python =
        RunShell("python3 -c " +
                 ShellQuoted("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(z.testzip())\n"
                             "for i in z.infolist(): print(i.filename, z.read(i).hex().upper())\n") +
                 " " + ShellQuoted((dir / "do maila.zip").string()));
    EXPECT_EQ(python.out, "None\na.txt " + BytesToHex(ReadFile(dir / "a.txt")) + "\nstare/zażółć.txt " +
                              BytesToHex(ReadFile(dir / "stare" / "zażółć.txt")) + "\n")
        << python.err;
}
