#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <utility>

#include "LogiVorn_u.h"
#include "file_system.h"
#include "messages.h"
#include "program.h"
#include "progress_window.h"
#include "summary_window.h"
#include "utf8_path.h"
#include "win32_look.h"
#include "window_texts.h"

namespace texts = logivorn::window;
using namespace win32;

namespace {

// Logs dropped on the window, or named at start, wait for this message, so
// that they are decoded outside the handler that got them.
constexpr UINT kDecodeQueued = WM_APP + 1;
// The timer that ends the gathering of files that come one start at a time.
constexpr UINT_PTR kGatherTimer = 1;
constexpr UINT kShowAside = WM_APP + 2;

// A sizing frame, as the layout's outer size (300 × 120 at 96 dpi) has
// it, held at that size by equal smallest and largest sizes; no maximise.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME;

// The outer rectangle of a window with the fixed client area, centred in
// the screen's work area.
RECT CentredWindowRect(UINT dpi)
{
    RECT rect{0, 0, Scaled(texts::kClientWidth, dpi), Scaled(texts::kClientHeight, dpi)};
    AdjustWindowRectEx(&rect, kStyle, FALSE, 0);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int left = work.left + (work.right - work.left - width) / 2;
    const int top = work.top + (work.bottom - work.top - height) / 2;
    return {left, top, left + width, top + height};
}

// With several picked, the system names their folder first and then each
// file in it.
std::vector<std::wstring> ShowSystemOpenDialog(HWND owner, const TOpenDialog& dialog)
{
    std::wstring file = dialog.FileName;
    file.resize(32768);
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = owner;
    request.lpstrFilter = dialog.Filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = file.data();
    request.nMaxFile = DWORD(file.size());
    request.lpstrTitle = dialog.Title.c_str();
    request.Flags = dialog.Options;
    if (!GetOpenFileNameW(&request)) {
        return {};
    }
    std::vector<std::wstring> names;
    for (const wchar_t* name = file.c_str(); *name != L'\0'; name += std::wcslen(name) + 1) {
        names.emplace_back(name);
    }
    if (names.size() > 1) {
        const std::filesystem::path folder = names.front();
        names.erase(names.begin());
        for (std::wstring& name : names) {
            name = (folder / name).native();
        }
    }
    return names;
}

int ShowSystemMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, unsigned type)
{
    return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

// The small window that shows a long decode's progress, with its cancel.
void RegisterClasses(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
    RegisterProgressWindowClass(instance);
    RegisterSummaryWindowClass(instance);
}

}  // namespace

// The window procedure, a friend of the window it serves. Every error that
// leaves a handler reaches the error display.
struct TLogiVorn_fProcedure {
    static LRESULT CALLBACK Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
        }
        auto self = reinterpret_cast<TLogiVorn_f*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) {
            return DefWindowProcW(window, message, wParam, lParam);
        }
        try {
            return Handle(*self, window, message, wParam, lParam);
        } catch (const std::exception& error) {
            self->controller_.ShowError(error);
            return 0;
        }
    }

    static LRESULT Handle(TLogiVorn_f& self, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        // The window's own font, which the system keeps for child windows only.
        case WM_GETFONT: return LRESULT(self.windowFont_);
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                self.Button1Click();
                return 0;
            }
            break;
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wParam);
            std::vector<std::filesystem::path> dropped;
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT n = 0; n < count; ++n) {
                std::wstring name(DragQueryFileW(drop, n, nullptr, 0) + 1, L'\0');
                name.resize(DragQueryFileW(drop, n, name.data(), UINT(name.size())));
                dropped.emplace_back(name);
            }
            DragFinish(drop);
            self.QueueFiles(self.controller_.DroppedToTake(dropped));
            return 0;
        }
        // Files that come while a decode runs wait for it, and its box,
        // to end.
        case kDecodeQueued: self.controller_.DecodeQueued(); return 0;
        case WM_TIMER:
            if (wParam == kGatherTimer) {
                KillTimer(window, kGatherTimer);
                self.controller_.DecodeQueued();
                return 0;
            }
            break;
        case kShowAside:
            for (const std::wstring& text : std::exchange(self.asides_, {})) {
                self.ShowMessageBox(window, text, ApplicationTitleW(), MB_OK | MB_ICONWARNING);
            }
            return 0;
        case WM_COPYDATA: {
            const auto data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (data->dwData != kHandedFiles) {
                break;
            }
            self.controller_.TakeHandOver(
                std::wstring_view(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t)));
            return TRUE;
        }
        case WM_GETMINMAXINFO: {
            const RECT lFixed = CentredWindowRect(DpiOf(window));
            const POINT lSize{lFixed.right - lFixed.left, lFixed.bottom - lFixed.top};
            auto lLimits = reinterpret_cast<MINMAXINFO*>(lParam);
            lLimits->ptMinTrackSize = lLimits->ptMaxTrackSize = lSize;
            return 0;
        }
        case WM_DPICHANGED: {
            const auto suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            self.LayOut(HIWORD(wParam));
            return 0;
        }
        case WM_CLOSE:
            // Closing during a decode cancels it; the window goes when
            // the decode has ended, showing nothing more.
            if (self.controller_.Close()) {
                ShowWindow(window, SW_HIDE);
                return 0;
            }
            break;
        case WM_DESTROY:
            if (self.EndsProgram) {
                PostQuitMessage(0);
            }
            break;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

TLogiVorn_f::TLogiVorn_f(HINSTANCE__* instance, Decoder decoder)
    : ShowOpenDialog(ShowSystemOpenDialog),
      ShowMessageBox(ShowSystemMessageBox),
      ShowSummary([](HWND__* owner, const logivorn::BatchSummary& summary) {
          ShowSystemSummary(owner, summary, OpenWithTheSystem);
      }),
      UpdateSummary(ShowSystemSummaryAnew),
      ShowFolderDialog(ShowSystemFolderDialog),
      controller_(*this, std::move(decoder))
{
    OpenDialog1.Title = Wide(texts::kDialogTitle);
    OpenDialog1.Filter = Wide(texts::kFilterName) + L'\0' + Wide(texts::kFilterPattern) + L'\0' +
                         Wide(texts::kArchiveFilterName) + L'\0' + Wide(texts::kArchiveFilterPattern) + L'\0';
    // Several logs may be picked at once, in the system's own dialog.
    OpenDialog1.Options = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_ALLOWMULTISELECT | OFN_EXPLORER;

    RegisterClasses(instance, TLogiVorn_fProcedure::Handle);
    const UINT lDpi = DpiOf(nullptr);
    const RECT lRect = CentredWindowRect(lDpi);
    Handle =
        CreateWindowExW(0, kWindowClass, Wide(texts::kCaption).c_str(), kStyle, lRect.left, lRect.top,
                        lRect.right - lRect.left, lRect.bottom - lRect.top, nullptr, nullptr, instance, this);
    Button1 = CreateWindowExW(0, L"BUTTON", Wide(texts::kButtonCaption).c_str(),
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0, Handle,
                              reinterpret_cast<HMENU>(IDOK), instance, nullptr);
    // Created at the system's DPI, the window may have landed on a monitor
    // of another.
    const UINT lWindowDpi = DpiOf(Handle);
    if (lWindowDpi != lDpi) {
        const RECT lScaled = CentredWindowRect(lWindowDpi);
        SetWindowPos(Handle, nullptr, lScaled.left, lScaled.top, lScaled.right - lScaled.left,
                     lScaled.bottom - lScaled.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    LayOut(lWindowDpi);
    DragAcceptFiles(Handle, TRUE);
    SetFocus(Button1);
}

TLogiVorn_f::~TLogiVorn_f()
{
    if (IsWindow(Handle)) {
        EndsProgram = false;
        DestroyWindow(Handle);
    }
    DeleteObject(windowFont_);
    DeleteObject(buttonFont_);
}

void TLogiVorn_f::LayOut(unsigned dpi)
{
    DeleteObject(windowFont_);
    DeleteObject(buttonFont_);
    windowFont_ = MakeFont(texts::kWindowFontPoints, false, dpi);
    buttonFont_ = MakeFont(texts::kButtonFontPoints, true, dpi);
    SendMessageW(Handle, WM_SETFONT, WPARAM(windowFont_), FALSE);
    SendMessageW(Button1, WM_SETFONT, WPARAM(buttonFont_), TRUE);
    MoveWindow(Button1, Scaled(texts::kButtonLeft, dpi), Scaled(texts::kButtonTop, dpi),
               Scaled(texts::kButtonWidth, dpi), Scaled(texts::kButtonHeight, dpi), TRUE);
}

std::u16string TLogiVorn_f::LoadFileToStr(const std::filesystem::path& FileName)
{
    return logivorn::LoadFileToStr(FileName);
}

void TLogiVorn_f::Button1Click()
{
    if (controller_.IsDecoding()) {
        return;
    }
    const std::vector<std::wstring> lChosen = ShowOpenDialog(Handle, OpenDialog1);
    if (lChosen.empty() || lChosen.front().empty()) {
        return;
    }
    OpenDialog1.FileName = lChosen.front();
    controller_.DecodeChosen(std::vector<std::filesystem::path>(lChosen.begin(), lChosen.end()));
}

void TLogiVorn_f::QueueFiles(const std::vector<std::filesystem::path>& files)
{
    controller_.QueueFiles(files);
}

void TLogiVorn_f::DecodeFiles(const std::vector<std::filesystem::path>& files)
{
    controller_.DecodeFiles(files);
}

void TLogiVorn_f::GatherFiles(const std::vector<std::filesystem::path>& files)
{
    controller_.GatherFiles(files);
}

bool TLogiVorn_f::IsOpen() const
{
    return IsWindow(Handle);
}

void TLogiVorn_f::EnableButton(bool enabled)
{
    EnableWindow(Button1, enabled ? TRUE : FALSE);
}

bool TLogiVorn_f::RunEventsFor(std::chrono::milliseconds most)
{
    return RunMessagesFor(most, progress_ ? progress_->Handle() : nullptr);
}

void TLogiVorn_f::ShowProgress(bool, const std::function<void()>& cancel)
{
    progress_ = std::make_unique<ProgressWindow>(Handle, windowFont_, cancel);
}

void TLogiVorn_f::TellProgress(double done, const std::string& text)
{
    progress_->Tell(done, Wide(text));
}

void TLogiVorn_f::CloseProgress()
{
    progress_.reset();
}

// The window waits for messages: a worker that ends wakes it.
std::function<void()> TLogiVorn_f::WakeWhenFinished()
{
    const HWND lWindow = Handle;
    return [lWindow] { PostMessageW(lWindow, WM_NULL, 0, 0); };
}

// Centred on the screen, and modal to the whole program.
void TLogiVorn_f::Confirm(const std::string& text)
{
    ShowMessageBox(nullptr, Wide(text), Wide(texts::kConfirmCaption), MB_OK | MB_ICONQUESTION | MB_TASKMODAL);
}

void TLogiVorn_f::Warn(const std::string& text)
{
    ShowMessageBox(nullptr, Wide(text), ApplicationTitleW(), MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

void TLogiVorn_f::ShowError(const std::string& text)
{
    ShowMessageBox(Handle, Wide(text), ApplicationTitleW(), MB_OK | MB_ICONERROR);
}

// Told once the later start that handed the names over has its answer.
void TLogiVorn_f::WarnAside(const std::string& text)
{
    asides_.push_back(Wide(text));
    PostMessageW(Handle, kShowAside, 0, 0);
}

void TLogiVorn_f::ShowBatchSummary(const logivorn::BatchSummary& summary)
{
    ShowSummary(Handle, summary);
}

void TLogiVorn_f::UpdateBatchSummary(const logivorn::BatchSummary& summary)
{
    UpdateSummary(Handle, summary);
}

std::optional<std::filesystem::path> TLogiVorn_f::ChooseTextsFolder()
{
    const HWND lSummary = FindWindowExW(nullptr, nullptr, kSummaryWindowClass, nullptr);
    return ShowFolderDialog(lSummary != nullptr ? lSummary : Handle, Wide(texts::kTextsFolderTitle));
}

std::optional<std::filesystem::path> ShowSystemFolderDialog(HWND__* owner, const std::wstring& title)
{
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (chosen == nullptr) {
        return std::nullopt;
    }
    std::wstring path(32768, L'\0');
    const bool named = SHGetPathFromIDListEx(chosen, path.data(), DWORD(path.size()), GPFIDL_DEFAULT);
    ILFree(chosen);
    if (!named) {
        return std::nullopt;
    }
    path.resize(std::wcslen(path.c_str()));
    return std::filesystem::path(path);
}

namespace {

// Presses OK on a message box of this thread that is shown.
BOOL CALLBACK PressOkOnMessageBox(HWND window, LPARAM)
{
    wchar_t lClass[16] = {};
    GetClassNameW(window, lClass, 16);
    if (std::wstring_view(lClass) == L"#32770" && IsWindowVisible(window)) {
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    }
    return TRUE;
}

}  // namespace

// The box of one log is the one message box of this thread that is shown.
void TLogiVorn_f::GiveWay()
{
    EnumThreadWindows(GetCurrentThreadId(), PressOkOnMessageBox, 0);
}

// At once by a message; later by the window's one timer for it, which a
// later call sets anew.
void TLogiVorn_f::DecodeQueuedLater(std::chrono::milliseconds delay)
{
    if (delay.count() == 0) {
        PostMessageW(Handle, kDecodeQueued, 0, 0);
    } else {
        SetTimer(Handle, kGatherTimer, UINT(delay.count()), nullptr);
    }
}

void TLogiVorn_f::CloseAfterDecode()
{
    DestroyWindow(Handle);
}

std::wstring ApplicationTitleW()
{
    std::wstring lExecutable(32768, L'\0');
    lExecutable.resize(GetModuleFileNameW(nullptr, lExecutable.data(), DWORD(lExecutable.size())));
    return Wide(logivorn::ApplicationTitle(std::filesystem::path(lExecutable)));
}

std::wstring ElideMiddle(const std::wstring& text, int width,
                         const std::function<int(std::wstring_view)>& measure)
{
    if (measure(text) <= width) {
        return text;
    }
    // The most characters kept, half before the ellipsis and half after,
    // that fit; a pair of surrogates is never split.
    const auto shortened = [&text](std::size_t kept) {
        std::size_t head = (kept + 1) / 2;
        std::size_t tail = text.size() - kept / 2;
        if (head > 0 && IS_HIGH_SURROGATE(text[head - 1])) {
            --head;
        }
        if (tail < text.size() && IS_LOW_SURROGATE(text[tail])) {
            ++tail;
        }
        return text.substr(0, head) + L"…" + text.substr(tail);
    };
    std::size_t fits = 0;
    std::size_t tooMany = text.size();
    while (tooMany - fits > 1) {
        const std::size_t kept = (fits + tooMany) / 2;
        (measure(shortened(kept)) <= width ? fits : tooMany) = kept;
    }
    return shortened(fits);
}
