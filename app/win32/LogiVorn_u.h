#pragma once

// The decoder window on Windows: one button that picks a log and decodes
// it, as a plain Win32 window. The window system's handles are named by
// their own structure types, so that <windows.h> stays out of headers.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "background_decode.h"
#include "progress_window.h"
#include "window_batch.h"
#include "window_controller.h"

struct HWND__;
struct HINSTANCE__;
struct HFONT__;

// The open dialog's settings, as the window system's dialog takes them.
struct TOpenDialog {
    std::wstring Title;
    // Pairs of description and pattern, each ended by a zero character.
    std::wstring Filter;
    unsigned long Options = 0;
    // Empty at first; then the last path chosen, offered again.
    std::wstring FileName;
};

// What the window does is the window controller's; the window draws and
// passes the window system's messages on.
class TLogiVorn_f : private logivorn::WindowView {
public:
    using Decoder = logivorn::Decoder;
    // Shows the dialog for its owner; the chosen paths, none when cancelled.
    using DialogFunction = std::function<std::vector<std::wstring>(HWND__* owner, const TOpenDialog&)>;
    // Shows a message box as MessageBoxW does.
    using MessageBoxFunction = std::function<int(HWND__* owner, const std::wstring& text,
                                                 const std::wstring& caption, unsigned type)>;
    // Shows a batch's summary and waits until it is closed.
    using SummaryFunction = std::function<void(HWND__* owner, const logivorn::BatchSummary& summary)>;

    explicit TLogiVorn_f(HINSTANCE__* instance, Decoder decoder = logivorn::DecodeLogFile);
    ~TLogiVorn_f();
    TLogiVorn_f(const TLogiVorn_f&) = delete;
    TLogiVorn_f& operator=(const TLogiVorn_f&) = delete;

    // The first line of a text file.
    static std::u16string LoadFileToStr(const std::filesystem::path& FileName);

    HWND__* Handle = nullptr;
    HWND__* Button1 = nullptr;
    TOpenDialog OpenDialog1;
    // Seams for tests; the window system's own by default.
    DialogFunction ShowOpenDialog;
    MessageBoxFunction ShowMessageBox;
    SummaryFunction ShowSummary;
    // Shows the summary that is open anew, as more logs joined it.
    SummaryFunction UpdateSummary;
    // Asks for a folder (titled title); nothing when cancelled.
    using FolderFunction =
        std::function<std::optional<std::filesystem::path>(HWND__* owner, const std::wstring& title)>;
    FolderFunction ShowFolderDialog;

    void Button1Click();
    // Decodes logs dropped on the window or named at start: one log as if
    // it was chosen in the dialog, several (or any folder, walked for its
    // logs) as one batch told in one summary.
    void DecodeFiles(const std::vector<std::filesystem::path>& files);
    // The same, once the window's messages are next handled, and once the
    // decode under way has ended.
    void QueueFiles(const std::vector<std::filesystem::path>& files);
    // Files of this start and of later ones, gathered into one batch (or
    // one log) until no more come for a moment.
    void GatherFiles(const std::vector<std::filesystem::path>& files);
    // Whether this start is the first of this user's in this session: it
    // then holds, for as long as the program runs, what makes later starts
    // hand their files to its window.
    static bool IsFirstStart();
    // Hands the files named to a window already running, which takes them
    // into its next batch; false when none runs. With a wait, a window still
    // starting is waited for that long.
    static bool HandToRunningWindow(const std::vector<std::filesystem::path>& files,
                                    std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Whether destroying the window ends the program's message loop.
    bool EndsProgram = false;
    bool IsDecoding() const { return controller_.IsDecoding(); }

private:
    friend struct TLogiVorn_fProcedure;

    // The view the controller draws on.
    bool IsOpen() const override;
    void EnableButton(bool enabled) override;
    bool RunEventsFor(std::chrono::milliseconds most) override;
    std::function<void()> WakeWhenFinished() override;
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
    void CloseAfterDecode() override;

    void LayOut(unsigned dpi);

    HFONT__* windowFont_ = nullptr;
    HFONT__* buttonFont_ = nullptr;
    logivorn::WindowController controller_;
    std::unique_ptr<win32::ProgressWindow> progress_;
    // Warnings waiting to be shown while the window goes on.
    std::vector<std::wstring> asides_;
};

// The application title of the running program, as error boxes show it.
std::wstring ApplicationTitleW();

// Opens a text with the system's program for texts, or a folder in
// Explorer.
using TextOpener = std::function<void(const std::filesystem::path& text)>;
void OpenWithTheSystem(const std::filesystem::path& item);

// The system's summary of a batch: a window of its own, modal to owner;
// a row opens its text in a viewer, which hands it to open for editing.
void ShowSystemSummary(HWND__* owner, const logivorn::BatchSummary& summary, const TextOpener& open);

// The system's dialog that picks a folder.
std::optional<std::filesystem::path> ShowSystemFolderDialog(HWND__* owner, const std::wstring& title);

// The summary open for owner shows summary instead.
void ShowSystemSummaryAnew(HWND__* owner, const logivorn::BatchSummary& summary);

// text shortened in its middle to fit width, as measure measures it: both
// ends of a long path stay, "2026/gru…/zażółć.zqs".
std::wstring ElideMiddle(const std::wstring& text, int width,
                         const std::function<int(std::wstring_view)>& measure);
