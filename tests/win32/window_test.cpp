// The Windows decoder window, its own logic: the layout read back from the
// live window, the dialog's settings and the boxes through the window's
// seams, progress and cancel through its real progress window.

#include <windows.h>

#include <commdlg.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <thread>

#include "LogiVorn_u.h"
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

std::wstring Wide(const std::string& utf8)
{
    return protect::PathFromUtf8(utf8).wstring();
}

// A window whose dialog answers with the given paths in turn (an empty one
// for cancel), and whose boxes are recorded, noting whether the watched
// file is held so that no one else may read it.
class ScriptedWindow {
public:
    explicit ScriptedWindow(std::deque<std::wstring> answers,
                            TLogiVorn_f::Decoder decoder = logivorn::DecodeLogFile)
        : window(GetModuleHandleW(nullptr), std::move(decoder)), answers_(std::move(answers))
    {
        window.ShowOpenDialog = [this](HWND, const TOpenDialog& dialog) -> std::optional<std::wstring> {
            offered.push_back(dialog.FileName);
            if (answers_.empty() || answers_.front().empty()) {
                if (!answers_.empty()) {
                    answers_.pop_front();
                }
                return std::nullopt;
            }
            std::wstring answer = answers_.front();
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
    }

    TLogiVorn_f window;
    std::vector<std::wstring> offered;
    std::vector<BoxSeen> boxes;
    std::wstring watched;

private:
    std::deque<std::wstring> answers_;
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
    const HGDIOBJ previous =
        SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(scripted.window.Button1, WM_GETFONT, 0, 0)));
    SIZE text{};
    GetTextExtentPoint32W(context, label, int(wcslen(label)), &text);
    SelectObject(context, previous);
    ReleaseDC(scripted.window.Button1, context);
    EXPECT_LT(text.cx, button.right - button.left);
    EXPECT_LT(text.cy, button.bottom - button.top);

    // Fixed: no maximise, no resizing; minimise and close.
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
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
    ScriptedWindow scripted({log, L""});
    const TOpenDialog& dialog = scripted.window.OpenDialog1;
    EXPECT_EQ(dialog.Title, L"Otwórz Log Vorn");
    EXPECT_EQ(dialog.Filter, std::wstring(L"Pliki ZQS\0*.zqs\0", 16));
    EXPECT_EQ(dialog.Options, DWORD(OFN_HIDEREADONLY | OFN_ENABLESIZING));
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
    ScriptedWindow scripted({(dir / "p.zqs").wstring(), (dir / "bad.zqs").wstring()});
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
// confirming; an empty text has nothing to check and is confirmed.
TEST(Win32Window, TextWithoutADigestIsConfirmedWithAWarning)
{
    TempDir dir;
    WriteFile(dir / "cut.zqs", std::string(kAbcLine).substr(0, 60));
    WriteFile(dir / "empty.zqs", "");
    ScriptedWindow scripted({(dir / "cut.zqs").wstring(), (dir / "empty.zqs").wstring()});
    scripted.window.Button1Click();
    scripted.window.Button1Click();
    ASSERT_EQ(scripted.boxes.size(), 2u);
    const BoxSeen& warning = scripted.boxes[0];
    EXPECT_EQ(warning.caption, L"Logivorn");
    EXPECT_EQ(warning.text,
              Wide("Ostrzeżenie: tekst bez sumy MD5, zdekodowany bez sprawdzenia: ") + (dir / "cut.txt").wstring());
    EXPECT_EQ(warning.type, unsigned(MB_OK | MB_ICONWARNING | MB_TASKMODAL));
    EXPECT_TRUE(std::filesystem::exists(dir / "cut.txt"));
    EXPECT_EQ(scripted.boxes[1].caption, L"Confirm");
    EXPECT_EQ(scripted.boxes[1].text, L"Plik zdekodowany prawidłowo: " + (dir / "empty.txt").wstring());
}

TEST(Win32Window, DroppedOrNamedLogsAreDecodedOneAfterAnother)
{
    TempDir dir;
    WriteFile(dir / "a.zqs", kAbcLine);
    WriteFile(dir / "e.zqs", kEmptyPayloadLine);
    ScriptedWindow scripted({});
    scripted.window.QueueFiles({dir / "a.zqs", dir / "e.zqs"});
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
    ASSERT_EQ(scripted.boxes.size(), 2u);
    EXPECT_EQ(scripted.boxes[0].text, L"Plik zdekodowany prawidłowo: " + (dir / "a.txt").wstring());
    EXPECT_EQ(scripted.boxes[1].text, L"Plik zdekodowany prawidłowo: " + (dir / "e.txt").wstring());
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
        ScriptedWindow scripted({(dir / "big.zqs").wstring()}, SlowDecoder());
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
    const std::wstring program = L"Z:" + protect::PathFromUtf8(LOGIVORN_WINDOW_PROGRAM).wstring();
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
