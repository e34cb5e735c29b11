#pragma once

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "background_decode.h"
#include "window_batch.h"
#include "window_controller.h"

// The decoder window: one button that picks a log and decodes it. What it
// does is the window controller's; the window draws and passes events on.
class TLogiVorn_f : public QWidget, private logivorn::WindowView {
    Q_OBJECT

public:
    // How a log is decoded; tests may slow it down or watch it.
    using Decoder = logivorn::Decoder;

    explicit TLogiVorn_f(Decoder decoder = logivorn::DecodeLogFile, QWidget* parent = nullptr);

    QPushButton* Button1;
    QFileDialog* OpenDialog1;

    // The first line of a text file.
    static std::u16string LoadFileToStr(const std::filesystem::path& FileName);

    bool IsDecoding() const { return controller_.IsDecoding(); }
    // Decodes logs dropped on the window or named at start: one log as if
    // it was chosen in the dialog, several (or any folder, walked for its
    // logs) as one batch told in one summary. Queued runs them once the
    // window's events are next handled.
    void DecodeFiles(const QStringList& paths);
    void QueueFiles(const QStringList& paths);
    // Files of this start and of later ones, gathered into one batch (or
    // one log) until no more come for a moment.
    void GatherFiles(const QStringList& paths);
    void GatherFiles(const std::vector<std::filesystem::path>& paths);
    // Whether this start is the first of this user's on this display: it
    // then holds, for as long as the program runs, what makes later starts
    // hand their files to its window. False also when that cannot be told.
    static bool IsFirstStart();
    // Hands the files named to a window already running for this user and
    // display, which takes them into its next batch; false when none runs.
    // With a wait, a window still starting is waited for that long. Names
    // go as the system's bytes, each whole.
    static bool HandToRunningWindow(const std::vector<std::filesystem::path>& paths,
                                    std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // From now on, a later start's files come to this window.
    void ListenForLaterStarts();

public slots:
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The view the controller draws on.
    bool IsOpen() const override { return isVisible(); }
    void EnableButton(bool enabled) override { Button1->setEnabled(enabled); }
    bool RunEventsFor(std::chrono::milliseconds most) override;
    void ShowProgress(bool batch, const std::function<void()>& cancel) override;
    void TellProgress(double done, const std::string& text) override;
    void CloseProgress() override;
    void Confirm(const std::string& text) override;
    void Warn(const std::string& text) override;
    void ShowError(const std::string& text) override;
    void WarnAside(const std::string& text) override;
    void ShowBatchSummary(const logivorn::BatchSummary& summary) override;
    void UpdateBatchSummary(const logivorn::BatchSummary& summary) override;
    void GiveWay() override;
    std::optional<std::filesystem::path> ChooseTextsFolder() override;
    void DecodeQueuedLater(std::chrono::milliseconds delay) override;
    void CloseAfterDecode() override {}

    void LayOut();

    logivorn::WindowController controller_;
    // The progress window, the box of one log, and the summary, while they
    // are open.
    std::unique_ptr<QProgressDialog> progress_;
    QPointer<QMessageBox> logBox_;
    QPointer<QDialog> summary_;
};

// Shows an error the way every error reaches the user: the message, with a
// full stop where it lacks one, in an error box captioned with the
// application's title.
void ShowError(QWidget* parent, const std::exception& error);

// Qt's own translations for the system's language, so that the dialog and
// every standard button speak it.
void LoadTranslations(QCoreApplication& application);
