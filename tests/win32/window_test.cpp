// The Windows decoder window, its own logic: the layout read back from the
// live window, the dialog's settings and the boxes through the window's
// seams, progress and cancel through its real progress window.

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <functional>
#include <thread>

#include "LogiVorn_u.h"
#include "viewer_window.h"
#include "test_support.h"
#include "utf8_path.h"

namespace {

using namespace testing_support;

struct BoxSeen {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    unsigned type;
    bool outputHeld;
};

std::string Narrow(const std::wstring& text)
{
    return sys::Utf8Path(std::filesystem::path(text));
}

std::wstring Wide(const std::string& utf8)
{
    return sys::PathFromUtf8(utf8).wstring();
}

// A window whose dialog answers with the given paths in turn (an empty one
// for cancel), and whose boxes are recorded, noting whether the watched
// file is held so that no one else may read it.
class ScriptedWindow {
public:
    explicit ScriptedWindow(std::deque<std::vector<std::wstring>> answers,
                            TLogiVorn_f::Decoder decoder = logivorn::DecodeLogFile)
        : window(GetModuleHandleW(nullptr), std::move(decoder)), answers_(std::move(answers))
    {
        window.ShowOpenDialog = [this](HWND, const TOpenDialog& dialog) -> std::vector<std::wstring> {
            offered.push_back(dialog.FileName);
            if (answers_.empty() || answers_.front().empty()) {
                if (!answers_.empty()) {
                    answers_.pop_front();
                }
                return {};
            }
            std::vector<std::wstring> answer = answers_.front();
            answers_.pop_front();
            return answer;
        };
        window.ShowMessageBox = [this](HWND owner, const std::wstring& text, const std::wstring& caption,
                                       unsigned type) {
            bool held = false;
            if (!watched.empty()) {
                const HANDLE file =
                    CreateFileW(watched.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
                held = file == INVALID_HANDLE_VALUE;
                if (!held) {
                    CloseHandle(file);
                }
            }
            boxes.push_back({owner, text, caption, type, held});
            return IDOK;
        };
        window.ShowSummary = [this](HWND, const logivorn::BatchSummary& summary) {
            summaries.push_back(summary);
        };
    }

    TLogiVorn_f window;
    std::vector<std::wstring> offered;
    std::vector<BoxSeen> boxes;
    std::vector<logivorn::BatchSummary> summaries;
    std::wstring watched;

private:
    std::deque<std::vector<std::wstring>> answers_;
};

RECT ClientRectOf(HWND window)
{
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
}

LOGFONTW FontOf(HWND window)
{
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

// The system's pixels per inch: 96 unless the test runs at another size.
int SystemDpi()
{
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The layout at 96 pixels per inch, scaled with the system's text size: at
// 100 % exactly the constants, and the button's label never clipped.
TEST(Win32Window, HasTheFixedLayout)
{
    const int dpi = SystemDpi();
    if (const char* expected = std::getenv("LOGIVORN_EXPECTED_DPI")) {
        ASSERT_EQ(dpi, std::atoi(expected));
    }
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
    ScriptedWindow scripted({});
    const HWND window = scripted.window.Handle;
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    EXPECT_EQ(std::wstring(caption), L"Logi Vorn");
    const RECT client = ClientRectOf(window);
    EXPECT_EQ(client.right - client.left, scaled(284));
    EXPECT_EQ(client.bottom - client.top, scaled(81));

    RECT button{};
    GetWindowRect(scripted.window.Button1, &button);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&button), 2);
    EXPECT_EQ(button.left, scaled(88));
    EXPECT_EQ(button.top, scaled(24));
    EXPECT_EQ(button.right - button.left, scaled(124));
    EXPECT_EQ(button.bottom - button.top, scaled(41));
    wchar_t label[64] = {};
    GetWindowTextW(scripted.window.Button1, label, 64);
    EXPECT_EQ(std::wstring(label), L"Dekoduj Log");

    const LOGFONTW buttonFont = FontOf(scripted.window.Button1);
    EXPECT_EQ(std::wstring(buttonFont.lfFaceName), L"Tahoma");
    EXPECT_EQ(buttonFont.lfHeight, -MulDiv(12, dpi, 72));
    EXPECT_EQ(buttonFont.lfWeight, FW_BOLD);
    const LOGFONTW windowFont = FontOf(window);
    EXPECT_EQ(std::wstring(windowFont.lfFaceName), L"Tahoma");
    EXPECT_EQ(windowFont.lfHeight, -MulDiv(8, dpi, 72));
    EXPECT_EQ(windowFont.lfWeight, FW_NORMAL);

    const HDC context = GetDC(scripted.window.Button1);
    const HGDIOBJ previous = SelectObject(
        context, reinterpret_cast<HFONT>(SendMessageW(scripted.window.Button1, WM_GETFONT, 0, 0)));
    SIZE text{};
    GetTextExtentPoint32W(context, label, int(wcslen(label)), &text);
    SelectObject(context, previous);
    ReleaseDC(scripted.window.Button1, context);
    EXPECT_LT(text.cx, button.right - button.left);
    EXPECT_LT(text.cy, button.bottom - button.top);

    // Fixed: no maximise, no resizing; minimise and close.
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    // A sizing frame held at one size: the smallest and largest are the
    // window's own.
    EXPECT_TRUE(style & WS_THICKFRAME);
    RECT size{};
    GetWindowRect(window, &size);
    MINMAXINFO limits{};
    SendMessageW(window, WM_GETMINMAXINFO, 0, LPARAM(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, size.right - size.left);
    EXPECT_EQ(limits.ptMaxTrackSize.x, size.right - size.left);
    EXPECT_EQ(limits.ptMinTrackSize.y, size.bottom - size.top);
    EXPECT_EQ(limits.ptMaxTrackSize.y, size.bottom - size.top);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU);

    // Centred in the work area, to the pixel of rounding.
    RECT outer{};
    RECT work{};
    GetWindowRect(window, &outer);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(std::abs((outer.left + outer.right) - (work.left + work.right)), 1);
    EXPECT_LE(std::abs((outer.top + outer.bottom) - (work.top + work.bottom)), 1);
}

TEST(Win32Window, DialogOffersLogsAndTheLastChosenPath)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    const std::wstring log = (dir / "a.zqs").wstring();
    ScriptedWindow scripted({{log}, {L""}});
    const TOpenDialog& dialog = scripted.window.OpenDialog1;
    EXPECT_EQ(dialog.Title, L"Otwórz Log Vorn");
    EXPECT_EQ(dialog.Filter, std::wstring(L"Pliki ZQS\0*.zqs\0Archiwa ZIP\0*.zip\0", 34));
    EXPECT_EQ(dialog.Options,
              DWORD(OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_ALLOWMULTISELECT | OFN_EXPLORER));
    scripted.window.Button1Click();
    scripted.window.Button1Click();
    ASSERT_EQ(scripted.offered.size(), 2u);
    EXPECT_EQ(scripted.offered[0], L"");
    EXPECT_EQ(scripted.offered[1], log);
    EXPECT_EQ(scripted.boxes.size(), 1u);  // the cancelled second one shows nothing
}

TEST(Win32Window, ConfirmsBeforeClosingTheOutputAndShowsErrors)
{
    TempDir dir;
    WriteFile(dir / "p.zqs", kPolishLine);
    WriteFile(dir / "bad.zqs", "XY" + std::string(kAbcLine));
    ScriptedWindow scripted({{(dir / "p.zqs").wstring()}, {(dir / "bad.zqs").wstring()}});
    scripted.watched = (dir / "p.txt").wstring();
    scripted.window.Button1Click();
    scripted.watched.clear();
    scripted.window.Button1Click();
    ASSERT_EQ(scripted.boxes.size(), 2u);

    const BoxSeen& confirmation = scripted.boxes[0];
    EXPECT_EQ(confirmation.caption, L"Confirm");
    EXPECT_EQ(confirmation.text, L"Plik zdekodowany prawidłowo: " + (dir / "p.txt").wstring());
    EXPECT_EQ(confirmation.type, unsigned(MB_OK | MB_ICONQUESTION | MB_TASKMODAL));
    EXPECT_EQ(confirmation.owner, nullptr);  // centred on the screen
    EXPECT_TRUE(confirmation.outputHeld);
    EXPECT_EQ(BytesToHex(ReadFile(dir / "p.txt")), kPolishDecodedFileHex);

    const BoxSeen& error = scripted.boxes[1];
    EXPECT_EQ(error.caption, L"Logivorn");
    EXPECT_EQ(error.text, Wide("Wykryto błąd integralności."));
    EXPECT_EQ(error.type, unsigned(MB_OK | MB_ICONERROR));
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.txt"));
    EXPECT_TRUE(IsWindowEnabled(scripted.window.Button1));
}

// A text without a digest is decoded, but the window warns instead of
// confirming, and says why it has none; an empty log is such a text.
TEST(Win32Window, TextWithoutADigestIsConfirmedWithAWarning)
{
    TempDir dir;
    WriteFile(dir / "cut.zqs", std::string(kAbcLine).substr(0, 60));
    WriteFile(dir / "empty.zqs", "");
    ScriptedWindow scripted({{(dir / "cut.zqs").wstring()}, {(dir / "empty.zqs").wstring()}});
    scripted.window.Button1Click();
    scripted.window.Button1Click();
    ASSERT_EQ(scripted.boxes.size(), 2u);
    const BoxSeen& warning = scripted.boxes[0];
    EXPECT_EQ(warning.caption, L"Logivorn");
    EXPECT_EQ(warning.text, Wide("Ostrzeżenie: tekst bez sumy MD5, zdekodowany bez sprawdzenia: ") +
                                (dir / "cut.txt").wstring() +
                                Wide(" (log jest ucięty: plik kończy się w środku zabezpieczonego wiersza)"));
    EXPECT_EQ(warning.type, unsigned(MB_OK | MB_ICONWARNING | MB_TASKMODAL));
    EXPECT_TRUE(std::filesystem::exists(dir / "cut.txt"));
    EXPECT_EQ(scripted.boxes[1].type, unsigned(MB_OK | MB_ICONWARNING | MB_TASKMODAL));
    EXPECT_EQ(scripted.boxes[1].text, Wide("Ostrzeżenie: tekst bez sumy MD5, zdekodowany bez sprawdzenia: ") +
                                          (dir / "empty.txt").wstring() + Wide(" (plik jest pusty)"));
}

extern bool g_closeInsteadOfCancel;
void CALLBACK StopWhenProgressShows(HWND, UINT, UINT_PTR timer, DWORD);

void HandleQueuedMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

// One log dropped or named keeps the single flow: the confirmation box.
TEST(Win32Window, OneDroppedOrNamedLogIsConfirmedAsIfChosen)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    ScriptedWindow scripted({});
    scripted.window.QueueFiles({dir / "a.zqs"});
    HandleQueuedMessages();
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].caption, L"Confirm");
    EXPECT_EQ(scripted.boxes[0].text, L"Plik zdekodowany prawidłowo: " + (dir / "a.txt").wstring());
    EXPECT_TRUE(scripted.summaries.empty());
}

// Several logs picked together in the dialog are one batch.
TEST(Win32Window, SeveralLogsPickedInTheDialogAreOneBatch)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "b.zqs", "XY");
    ScriptedWindow scripted({{(dir / "a.zqs").wstring(), (dir / "b.zqs").wstring()}});
    scripted.window.Button1Click();
    EXPECT_TRUE(scripted.boxes.empty());
    ASSERT_EQ(scripted.summaries.size(), 1u);
    EXPECT_EQ(scripted.summaries[0].headline, "Zdekodowano 1 z 2 logów");
    EXPECT_EQ(scripted.window.OpenDialog1.FileName, (dir / "a.zqs").wstring());
}

// Starts a second LogiVorn.exe with arguments, in folder (the test's own
// when null), serving the scripted window until the program has ended and
// a summary was shown, or 120 s (a busy machine may start Wine slowly);
// returns the program's exit code.
PROCESS_INFORMATION StartProgram(const std::wstring& arguments, const wchar_t* folder)
{
    std::wstring command =
        L"\"Z:" + sys::PathFromUtf8(LOGIVORN_WINDOW_PROGRAM).wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &started);
    return started;
}

DWORD StartSecondAndWaitForSummary(ScriptedWindow& scripted, const std::wstring& arguments,
                                   const wchar_t* folder)
{
    PROCESS_INFORMATION second = StartProgram(arguments, folder);
    if (second.hProcess == nullptr) {
        return DWORD(-1);
    }
    const auto start = std::chrono::steady_clock::now();
    DWORD exitCode = STILL_ACTIVE;
    while ((exitCode == STILL_ACTIVE || scripted.summaries.empty()) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
        MsgWaitForMultipleObjects(1, &second.hProcess, FALSE, 50, QS_ALLINPUT);
        HandleQueuedMessages();
        GetExitCodeProcess(second.hProcess, &exitCode);
    }
    CloseHandle(second.hProcess);
    CloseHandle(second.hThread);
    return exitCode;
}

// A second start with files (Explorer's "Open" on several selected logs,
// one start each) hands them to the running window, which decodes them as
// one batch; the second program ends at once.
TEST(Win32Window, ASecondStartHandsItsFilesToTheRunningWindow)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "b.zqs", kPolishLine);
    ScriptedWindow scripted({});
    EXPECT_EQ(StartSecondAndWaitForSummary(scripted, L"a.zqs b.zqs", dir.Path().c_str()), 0u);
    ASSERT_EQ(scripted.summaries.size(), 1u);
    EXPECT_EQ(scripted.summaries[0].headline, "Zdekodowano 2 z 2 logów");
    EXPECT_EQ(BytesToHex(ReadFile(dir / "b.txt")), kPolishDecodedFileHex);
}

// The exit status of a program started, once it ends; STILL_ACTIVE when it
// has not in a minute.
DWORD ExitOf(PROCESS_INFORMATION& started)
{
    WaitForSingleObject(started.hProcess, 60000);
    DWORD status = STILL_ACTIVE;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    return status;
}

// Explorer's „Pokaż” on several selected logs starts the program once for
// each: a later start hands its log to the first one's viewer, which shows
// both texts, and ends; nothing is written beside the logs.
TEST(Win32Window, ShowingManyLogsIsOneViewer)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "b.zqs", kPolishLine);
    PROCESS_INFORMATION first = StartProgram(L"--show a.zqs", dir.Path().c_str());
    ASSERT_NE(first.hProcess, nullptr);
    HWND viewer = nullptr;
    const auto start = std::chrono::steady_clock::now();
    while (viewer == nullptr && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        viewer = FindWindowW(L"TLogiVorn_fReading", nullptr);
    }
    if (viewer == nullptr) {
        TerminateProcess(first.hProcess, 1);
    }
    ASSERT_NE(viewer, nullptr);
    PROCESS_INFORMATION second = StartProgram(L"--show b.zqs", dir.Path().c_str());
    EXPECT_EQ(ExitOf(second), 0u);
    const HWND texts = GetDlgItem(viewer, 200);
    for (int tries = 0; SendMessageW(texts, LB_GETCOUNT, 0, 0) < 2 && tries < 600; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(SendMessageW(texts, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.zqs", "b.zqs"}));
    PostMessageW(viewer, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitOf(first), 0u);
}

// Explorer's folder verb names a folder as "%1" in quotes, which for a
// drive's root ("M:\\") reaches the program as M:" : the folder still.
TEST(Win32Window, AFolderNamedWithItsFinalBackslashIsTheFolder)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "b.zqs", kPolishLine);
    ScriptedWindow scripted({});
    StartSecondAndWaitForSummary(scripted, L"\"" + dir.Path().wstring() + L"\\\"", nullptr);
    ASSERT_EQ(scripted.summaries.size(), 1u);
    EXPECT_EQ(scripted.summaries[0].headline, "Zdekodowano 2 z 2 logów");
}

// What a later start hands over is taken only as absolute names: an empty
// or relative one never makes the window decode the logs of its own folder.
// A sound hand-over sent after them ends what they might have started: its
// box comes after anything they made the window do, and alone.
TEST(Win32Window, HandedOverNamesMustBeAbsolute)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "b.zqs", kAbcLine);
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW(dir.Path().c_str());
    ScriptedWindow scripted({});
    const std::wstring sound = (dir / "b.zqs").wstring() + L'\0';
    for (const std::wstring& names :
         {std::wstring(L"\0\0\0\0", 4), std::wstring(L"a.zqs\0", 6), std::wstring(L".\0", 2), sound}) {
        COPYDATASTRUCT data{0x4C564E46, DWORD(names.size() * sizeof(wchar_t)),
                            const_cast<wchar_t*>(names.data())};
        SendMessageW(scripted.window.Handle, WM_COPYDATA, 0, LPARAM(&data));
    }
    // The limit only ends a hang.
    const auto start = std::chrono::steady_clock::now();
    while (scripted.boxes.empty() && scripted.summaries.empty() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
        HandleQueuedMessages();
        Sleep(20);
    }
    SetCurrentDirectoryW(saved);
    EXPECT_TRUE(scripted.summaries.empty());
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, L"Plik zdekodowany prawidłowo: " + (dir / "b.txt").wstring());
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
}

// The summary is a window of real controls: its headline, note, rows and
// the selected row whole can be read, and OK closes it. At any size the
// buttons stay inside it, clear of the list, and the columns share the
// list's width.
void CALLBACK ReadAndCloseSummary(HWND, UINT, UINT_PTR timer, DWORD);
std::vector<std::wstring> g_summaryTexts;
std::vector<std::string> g_summaryLayout;

std::string LayoutAt(HWND summary, int width, int height)
{
    SetWindowPos(summary, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    RECT client{}, list{}, ok{}, columns{}, overlap{};
    GetClientRect(summary, &client);
    const HWND rows = FindWindowExW(summary, nullptr, L"SysListView32", nullptr);
    GetWindowRect(rows, &list);
    GetWindowRect(GetDlgItem(summary, IDOK), &ok);
    MapWindowPoints(nullptr, summary, reinterpret_cast<POINT*>(&list), 2);
    MapWindowPoints(nullptr, summary, reinterpret_cast<POINT*>(&ok), 2);
    GetClientRect(rows, &columns);
    int shared = 0;
    for (int n = 0; n < 2; ++n) {
        shared += int(SendMessageW(rows, LVM_GETCOLUMNWIDTH, WPARAM(n), 0));
    }
    const bool inside = ok.left >= 0 && ok.top >= 0 && ok.right <= client.right && ok.bottom <= client.bottom;
    RECT pack{};
    GetWindowRect(GetDlgItem(summary, 102), &pack);
    MapWindowPoints(nullptr, summary, reinterpret_cast<POINT*>(&pack), 2);
    const bool clear = !IntersectRect(&overlap, &ok, &list) && !IntersectRect(&overlap, &ok, &pack);
    return std::to_string(width) + "x" + std::to_string(height) + (inside ? " inside" : " outside") +
           (clear ? " clear" : " overlapping") +
           (std::abs(shared - columns.right) <= 2 ? " shared" : " unshared");
}

void CALLBACK ReadAndCloseSummary(HWND, UINT, UINT_PTR timer, DWORD)
{
    const HWND summary = FindWindowW(L"TLogiVorn_fSummary", nullptr);
    if (summary == nullptr || !IsWindowVisible(summary)) {
        return;
    }
    KillTimer(nullptr, timer);
    for (const auto& [width, height] : {std::pair{1150, 520}, std::pair{400, 260}, std::pair{1600, 1000}}) {
        g_summaryLayout.push_back(LayoutAt(summary, width, height));
    }
    for (HWND child = GetWindow(summary, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        std::wstring text(256, L'\0');
        text.resize(GetWindowTextW(child, text.data(), int(text.size())));
        g_summaryTexts.push_back(text);
    }
    const HWND rows = FindWindowExW(summary, nullptr, L"SysListView32", nullptr);
    g_summaryTexts.push_back(std::to_wstring(SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0)));
    SendMessageW(GetDlgItem(summary, IDOK), BM_CLICK, 0, 0);
}

TEST(Win32Window, SummaryIsAWindowOfRealControls)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "bad.zqs", "XY");
    TLogiVorn_f window(GetModuleHandleW(nullptr));
    g_summaryTexts.clear();
    g_summaryLayout.clear();
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, ReadAndCloseSummary);
    window.DecodeFiles({dir / "a.zqs", dir / "bad.zqs"});
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_summaryTexts,
              (std::vector<std::wstring>{
                  Wide("Zdekodowano 1 z 2 logów"), L"", L"",
                  Wide("bad.zqs Wykryto błąd integralności. To nie jest log, tylko zwykły tekst."),
                  Wide("Otwórz folder"), Wide("Spakuj teksty…"), L"OK", L"2"}));
    EXPECT_EQ(g_summaryLayout,
              (std::vector<std::string>{"1150x520 inside clear shared", "400x260 inside clear shared",
                                        "1600x1000 inside clear shared"}));
    EXPECT_EQ(FindWindowW(L"TLogiVorn_fSummary", nullptr), nullptr);
    EXPECT_TRUE(IsWindowEnabled(window.Handle));
}

// The summary is where the user works: the list follows the window as it
// is resized, Ctrl+A selects every row, and Enter (as a double click) on
// a decoded row opens its text in the viewer, which hands it to the
// system's program for texts.
struct SummaryWork {
    LONG listWidthBefore = 0;
    LONG listWidthAfter = 0;
    LRESULT selected = 0;
    std::vector<int> images;
    std::wstring lastName;
    bool viewerOwned = false;
};
SummaryWork g_summaryWork;
// The viewer's „Otwórz w edytorze”.
constexpr WPARAM kViewerOpenInEditor = 205;

void CALLBACK WorkInSummary(HWND, UINT, UINT_PTR timer, DWORD)
{
    const HWND summary = FindWindowW(L"TLogiVorn_fSummary", nullptr);
    if (summary == nullptr || !IsWindowVisible(summary)) {
        return;
    }
    KillTimer(nullptr, timer);
    const HWND rows = FindWindowExW(summary, nullptr, L"SysListView32", nullptr);
    for (int row = 0; row < int(SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0)); ++row) {
        LVITEMW item{};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        SendMessageW(rows, LVM_GETITEMW, 0, LPARAM(&item));
        g_summaryWork.images.push_back(item.iImage);
    }
    wchar_t name[512] = {};
    LVITEMW text{};
    text.pszText = name;
    text.cchTextMax = 512;
    SendMessageW(rows, LVM_GETITEMTEXTW, WPARAM(SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0) - 1),
                 LPARAM(&text));
    g_summaryWork.lastName = name;
    RECT list{};
    GetClientRect(rows, &list);
    g_summaryWork.listWidthBefore = list.right;
    RECT frame{};
    GetWindowRect(summary, &frame);
    SetWindowPos(summary, nullptr, 0, 0, frame.right - frame.left + 200, frame.bottom - frame.top + 100,
                 SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(rows, &list);
    g_summaryWork.listWidthAfter = list.right;
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(rows, WM_KEYDOWN, 'A', 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    g_summaryWork.selected = SendMessageW(rows, LVM_GETSELECTEDCOUNT, 0, 0);
    // Enter on the focused row, as after a click on it.
    LVITEMW focus{};
    focus.stateMask = focus.state = LVIS_FOCUSED;
    SendMessageW(rows, LVM_SETITEMSTATE, 1, LPARAM(&focus));
    SendMessageW(rows, WM_KEYDOWN, VK_RETURN, 0);
    const HWND viewer = FindWindowW(L"TLogiVorn_fViewer", nullptr);
    g_summaryWork.viewerOwned = viewer != nullptr && GetWindow(viewer, GW_OWNER) == summary;
    if (viewer != nullptr) {
        SendMessageW(viewer, WM_COMMAND, kViewerOpenInEditor, 0);
    }
    SendMessageW(GetDlgItem(summary, IDOK), BM_CLICK, 0, 0);
}

TEST(Win32Window, ASummaryRowOpensItsText)
{
    const std::string kLongName = "początek-" + std::string(60, 'x') + "-koniec.zqs";
    TempDir dir;
    logivorn::BatchSummary summary = logivorn::Summarise({
        {logivorn::LogOutcome::Kind::Failed,
         dir / "zły.zqs",
         dir / "zły.txt",
         "zły.zqs",
         "Wykryto błąd integralności.",
         {},
         {}},
        {logivorn::LogOutcome::Kind::Decoded, dir / "a.zqs", dir / "a.txt", "a.zqs", {}, {}, {}},
        {logivorn::LogOutcome::Kind::Decoded,
         dir.Path() / sys::PathFromUtf8(kLongName),
         dir / "long.txt",
         {},
         {},
         {},
         {}},
    });
    WriteFile(dir / "a.txt", "abc");
    WriteFile(dir / "long.txt", "długi");
    std::vector<std::filesystem::path> opened;
    g_summaryWork = {};
    TLogiVorn_f window(GetModuleHandleW(nullptr));
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, WorkInSummary);
    ShowSystemSummary(window.Handle, summary,
                      [&opened](const std::filesystem::path& text) { opened.push_back(text); });
    KillTimer(nullptr, timer);
    EXPECT_GT(g_summaryWork.listWidthAfter, g_summaryWork.listWidthBefore);
    EXPECT_EQ(g_summaryWork.selected, 3);
    EXPECT_TRUE(g_summaryWork.viewerOwned);
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{dir / "a.txt"}));
    EXPECT_EQ(FindWindowW(L"TLogiVorn_fViewer", nullptr), nullptr);
    // The failed row shows the system's error icon, the decoded ones none.
    EXPECT_EQ(g_summaryWork.images, (std::vector<int>{0, I_IMAGENONE, I_IMAGENONE}));
    // A long name keeps both its ends.
    EXPECT_TRUE(g_summaryWork.lastName.starts_with(Wide("początek-x"))) << Narrow(g_summaryWork.lastName);
    EXPECT_TRUE(g_summaryWork.lastName.ends_with(L"x-koniec.zqs")) << Narrow(g_summaryWork.lastName);
    EXPECT_NE(g_summaryWork.lastName.find(L'…'), std::wstring::npos) << Narrow(g_summaryWork.lastName);
}

// Handles the thread's messages until done says so, or for a while.
void PumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::wstring WindowText(HWND window)
{
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

std::wstring ListCell(HWND list, int row, int column)
{
    wchar_t text[1024] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 1024;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
    return text;
}

void PressKey(HWND control, WPARAM key, bool withControl = false)
{
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = withControl ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageW(control, WM_KEYDOWN, key, 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

// The window as it looks on the screen, into a 24-bit BMP file.
void SaveScreenshot(HWND window, const std::filesystem::path& path)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    // From the screen, once drawn: Wine's PrintWindow draws the frame
    // without its controls.
    BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    const int stride = (width * 3 + 3) & ~3;
    std::string pixels(std::size_t(stride) * std::size_t(height), '\0');
    GetDIBits(memory, bitmap, 0, UINT(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
              DIB_RGB_COLORS);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = DWORD(file.bfOffBits + pixels.size());
    std::filesystem::create_directories(path.parent_path());
    WriteFile(path, std::string(reinterpret_cast<const char*>(&file), sizeof file) +
                        std::string(reinterpret_cast<const char*>(&info), sizeof info) + pixels);
}

// The viewer as support staff use it: which of the batch's texts hold a
// code, each hit a key away in whichever text it is, error lines a key
// away, lines copied, the text handed to the system's program. A
// screenshot of it is left beside the tests.
TEST(Win32Window, TheViewerSearchesTheBatchsTexts)
{
    TempDir dir;
    WriteFile(dir / "a.txt", "\xEF\xBB\xBFstart\r\nERR-4711 w a\r\nkoniec\r\n");
    WriteFile(dir / "b.txt", "\xEF\xBB\xBFnic tu\r\n");
    WriteFile(dir / "c.txt",
              "\xEF\xBB\xBFpocz\xC4\x85tek\r\nB\xC5\x81\xC4\x84"
              "D zapisu\r\nerr-4711 te\xC5\xBC\r\n");
    TLogiVorn_f window(GetModuleHandleW(nullptr));
    std::vector<std::filesystem::path> opened;
    const HWND viewer = ShowSystemViewer(
        window.Handle, {logivorn::OpenTexts({dir / "a.txt", dir / "b.txt", dir / "c.txt"}), 1},
        [&opened](const std::filesystem::path& text) { opened.push_back(text); });
    ASSERT_NE(viewer, nullptr);
    const HWND find = GetDlgItem(viewer, 202);
    const HWND found = GetDlgItem(viewer, 203);
    const HWND texts = GetDlgItem(viewer, 200);
    const HWND lines = GetDlgItem(viewer, 201);
    const HWND hits = GetDlgItem(viewer, 206);
    EXPECT_TRUE(WindowText(viewer).starts_with(L"b.txt")) << Narrow(WindowText(viewer));
    PumpUntil([&] { return SendMessageW(lines, LVM_GETITEMCOUNT, 0, 0) == 1; });
    EXPECT_EQ(ListCell(lines, 0, 1), L"nic tu");
    SetWindowTextW(find, L"err-4711");
    PumpUntil([&] { return WindowText(found) == Wide("Znalezione wiersze: 2"); });
    EXPECT_EQ(WindowText(found), Wide("Znalezione wiersze: 2"));
    std::vector<std::wstring> names;
    for (int n = 0; n < int(SendMessageW(texts, LB_GETCOUNT, 0, 0)); ++n) {
        wchar_t name[256] = {};
        SendMessageW(texts, LB_GETTEXT, n, LPARAM(name));
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt (1)", L"b.txt", L"c.txt (1)"}));
    EXPECT_EQ(SendMessageW(hits, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(ListCell(hits, 1, 0) + L" " + ListCell(hits, 1, 1) + L" " + ListCell(hits, 1, 2),
              Wide("c.txt 3 err-4711 też"));
    std::vector<std::pair<std::wstring, LRESULT>> steps;
    const auto step = [&] {
        steps.emplace_back(WindowText(viewer).substr(0, 5),
                           SendMessageW(lines, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
    };
    // Enter in the search box, then F3 in the lines: the next hit, then the
    // first after the last.
    PressKey(find, VK_RETURN);
    step();
    PressKey(lines, VK_F3);
    step();
    // F8 in the third text: its next line marked as an error.
    SendMessageW(texts, LB_SETCURSEL, 2, 0);
    SendMessageW(viewer, WM_COMMAND, MAKEWPARAM(200, LBN_SELCHANGE), LPARAM(texts));
    PumpUntil([&] { return SendMessageW(lines, LVM_GETITEMCOUNT, 0, 0) == 3; });
    PressKey(lines, VK_F8);
    step();
    EXPECT_EQ(steps,
              (std::vector<std::pair<std::wstring, LRESULT>>{{L"c.txt", 2}, {L"a.txt", 1}, {L"c.txt", 1}}));
    PressKey(lines, 'C', true);
    std::wstring copied;
    if (OpenClipboard(viewer)) {
        if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            copied = static_cast<const wchar_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    EXPECT_EQ(copied, Wide("BŁĄD zapisu"));
    SetForegroundWindow(viewer);
    RedrawWindow(viewer, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    const auto shown = std::chrono::steady_clock::now();
    PumpUntil([&] { return std::chrono::steady_clock::now() - shown > std::chrono::milliseconds(500); });
    SaveScreenshot(viewer, std::filesystem::current_path() / "screenshots" / "win32-viewer.bmp");
    SendMessageW(viewer, WM_COMMAND, kViewerOpenInEditor, 0);
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{dir / "c.txt"}));
    DestroyWindow(viewer);
}

// Ends the programs this process started (an Explorer window it opened),
// so that the test leaves nothing running.
void EndProgramsStartedHere()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == GetCurrentProcessId()) {
            if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
                TerminateProcess(process, 0);
                CloseHandle(process);
            }
        }
    }
    CloseHandle(snapshot);
}

// A folder or text is opened by the item itself, never by a name the shell
// parses again: a folder "Logi.bat " (a name an older program may have
// made) beside a batch file Logi.bat opens the folder and runs nothing.
TEST(Win32Window, OpeningAFolderNeverRunsAProgramOfASimilarName)
{
    TempDir dir;
    WriteFile(dir / "Logi.bat", "echo ran > ran.txt\r\n");
    const std::wstring folder = L"\\\\?\\" + std::filesystem::absolute(dir.Path()).wstring() + L"\\Logi.bat ";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    OpenWithTheSystem(dir / "Logi.bat ");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end && !std::filesystem::exists(dir / "ran.txt")) {
        HandleQueuedMessages();
        Sleep(50);
    }
    std::filesystem::current_path(saved);
    EXPECT_FALSE(std::filesystem::exists(dir / "ran.txt"));
    EndProgramsStartedHere();
    RemoveDirectoryW(folder.c_str());
}

TEST(Win32Window, ElidesInTheMiddleToTheWidth)
{
    // One unit a character.
    const auto count = [](std::wstring_view text) { return int(text.size()); };
    struct Case {
        std::wstring text;
        int width;
        std::wstring shown;
    } cases[] = {
        {L"abc", 3, L"abc"},
        {L"abcdefghij", 5, L"ab…ij"},
        {L"abcdefghij", 6, L"abc…ij"},
        {L"abcdefghij", 1, L"…"},
        // A character outside the basic plane is never split in two.
        {L"ab\U0001F600cdefgh", 6, L"ab…fgh"},
        {L"abcdef\U0001F600gh", 7, L"abcd…gh"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ElideMiddle(c.text, c.width, count), c.shown) << Narrow(c.text) << " in " << c.width;
    }
}

// A cancel during a batch stops the log in progress, which leaves its old
// output as it was and no temporary file; the summary tells what was done.
TEST(Win32Window, CancellingABatchKeepsWhatIsDoneAndSaysSo)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteLog(dir / "big.zqs", 8 << 20);
    WriteFile(dir / "big.txt", "old output");
    WriteFile(dir / "c.zqs", kAbcLine);
    ScriptedWindow scripted({}, SlowDecoder());
    g_closeInsteadOfCancel = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, StopWhenProgressShows);
    scripted.window.DecodeFiles({dir / "a.zqs", dir / "big.zqs", dir / "c.zqs"});
    KillTimer(nullptr, timer);
    ASSERT_EQ(scripted.summaries.size(), 1u);
    EXPECT_EQ(scripted.summaries[0].note.rfind("Anulowano: pominięto ", 0), 0u) << scripted.summaries[0].note;
    EXPECT_TRUE(ReadFile(dir / "big.txt") == "old output");
    for (const std::string& name : dir.Names()) {
        EXPECT_FALSE(name.starts_with(".logivorn")) << name;
    }
}

// Once the progress window shows, presses its cancel, or closes the main
// window, as the test asks.
bool g_closeInsteadOfCancel = false;

void CALLBACK StopWhenProgressShows(HWND, UINT, UINT_PTR timer, DWORD)
{
    const HWND progress = FindWindowW(L"TLogiVorn_fProgress", nullptr);
    if (progress != nullptr && IsWindowVisible(progress)) {
        KillTimer(nullptr, timer);
        if (g_closeInsteadOfCancel) {
            SendMessageW(GetWindow(progress, GW_OWNER), WM_CLOSE, 0, 0);
        } else {
            SendMessageW(GetDlgItem(progress, IDCANCEL), BM_CLICK, 0, 0);
        }
    }
}

TEST(Win32Window, CancellingProgressOrClosingLeavesTheOldOutputAndShowsNothing)
{
    for (const bool close : {false, true}) {
        TempDir dir;
        WriteLog(dir / "big.zqs", 8 << 20);
        WriteFile(dir / "big.txt", "old output");
        ScriptedWindow scripted({{(dir / "big.zqs").wstring()}}, SlowDecoder());
        g_closeInsteadOfCancel = close;
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, StopWhenProgressShows);
        const auto start = std::chrono::steady_clock::now();
        scripted.window.Button1Click();
        KillTimer(nullptr, timer);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << close;
        EXPECT_TRUE(scripted.boxes.empty()) << close;
        EXPECT_TRUE(ReadFile(dir / "big.txt") == "old output");
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.txt", "big.zqs"}));
        EXPECT_EQ(FindWindowW(L"TLogiVorn_fProgress", nullptr), nullptr);
        EXPECT_EQ(IsWindow(scripted.window.Handle), close ? FALSE : TRUE) << close;
    }
}

// LogiVorn.exe carries its icon, version and manifest.
TEST(Win32Window, ProgramHasItsResources)
{
    const std::wstring program = L"Z:" + sys::PathFromUtf8(LOGIVORN_WINDOW_PROGRAM).wstring();
    const HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(FindResourceW(module, L"MAINICON", MAKEINTRESOURCEW(14)), nullptr);  // a group icon
    const HRSRC manifestResource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifestResource, nullptr);
    const std::string manifest(static_cast<const char*>(LockResource(LoadResource(module, manifestResource))),
                               SizeofResource(module, manifestResource));
    for (const char* part : {"True/PM", "asInvoker", "Microsoft.Windows.Common-Controls", "6.0.0.0"}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
    // The installer's verb „Pokaż” takes its name from here.
    wchar_t verb[32] = {};
    LoadStringW(module, 101, verb, 32);
    EXPECT_EQ(std::wstring(verb), Wide("Pokaż"));
    FreeLibrary(module);

    std::vector<char> version(GetFileVersionInfoSizeW(program.c_str(), nullptr));
    ASSERT_FALSE(version.empty());
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, DWORD(version.size()), version.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
}

}  // namespace
