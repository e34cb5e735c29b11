#include <windows.h>

#include <commctrl.h>

#include <functional>

#include "progress_window.h"
#include "win32_look.h"
#include "window_texts.h"

namespace win32 {
namespace {

namespace texts = logivorn::window;

constexpr wchar_t kProgressClass[] = L"TLogiVorn_fProgress";
constexpr int kProgressSteps = 1000;

struct ProgressWindow {
    HWND window = nullptr;
    HWND label = nullptr;
    HWND bar = nullptr;
};

LRESULT CALLBACK ProgressProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    auto cancel = reinterpret_cast<const std::function<void()>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // „Anuluj” is its only button: Return presses it wherever the focus is
    // (the dialog keys send IDOK when the window, not the button, has it).
    if ((message == WM_COMMAND && (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK)) ||
        message == WM_CLOSE) {
        (*cancel)();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

ProgressWindow ShowProgressWindow(HWND owner, HFONT font, const std::function<void()>& cancel)
{
    const UINT dpi = DpiOf(owner);
    RECT ownerRect{};
    GetWindowRect(owner, &ownerRect);
    RECT rect{0, 0, Scaled(300, dpi), Scaled(110, dpi)};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    AdjustWindowRectEx(&rect, style, FALSE, WS_EX_DLGMODALFRAME);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    ProgressWindow progress;
    progress.window =
        CreateWindowExW(WS_EX_DLGMODALFRAME, kProgressClass, Wide(texts::kCaption).c_str(), style,
                        (ownerRect.left + ownerRect.right - width) / 2,
                        (ownerRect.top + ownerRect.bottom - height) / 2, width, height, owner, nullptr,
                        GetModuleHandleW(nullptr), const_cast<std::function<void()>*>(&cancel));
    progress.label =
        CreateWindowExW(0, L"STATIC", Wide(texts::kProgressText).c_str(),
                        WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS, Scaled(12, dpi), Scaled(10, dpi),
                        Scaled(276, dpi), Scaled(18, dpi), progress.window, nullptr, nullptr, nullptr);
    progress.bar =
        CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, Scaled(12, dpi), Scaled(34, dpi),
                        Scaled(276, dpi), Scaled(20, dpi), progress.window, nullptr, nullptr, nullptr);
    const HWND cancelButton =
        CreateWindowExW(0, L"BUTTON", Wide(texts::kCancelCaption).c_str(),
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, Scaled(206, dpi),
                        Scaled(68, dpi), Scaled(82, dpi), Scaled(28, dpi), progress.window,
                        reinterpret_cast<HMENU>(IDCANCEL), nullptr, nullptr);
    for (HWND control : {progress.label, cancelButton}) {
        SendMessageW(control, WM_SETFONT, WPARAM(font), TRUE);
    }
    SendMessageW(progress.bar, PBM_SETRANGE32, 0, kProgressSteps);
    EnableWindow(owner, FALSE);
    ShowWindow(progress.window, SW_SHOW);
    SetFocus(cancelButton);
    return progress;
}

}  // namespace

void RegisterProgressWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ProgressProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kProgressClass;
    RegisterClassExW(&windowClass);
}

// Runs a window's messages while work goes on elsewhere, until it has
// ended; after the progress delay, shows its progress with a cancel. A quit
// on the way cancels the work and is left for the main loop.
void WatchWithProgress(HWND owner, HFONT font, const logivorn::WatchedWork& work)
{
    const ULONGLONG lStart = GetTickCount64();
    ProgressWindow lProgress;
    while (!work.finished()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG lMessage;
        while (PeekMessageW(&lMessage, nullptr, 0, 0, PM_REMOVE)) {
            if (lMessage.message == WM_QUIT) {
                work.cancel();
                PostQuitMessage(int(lMessage.wParam));
                break;
            }
            if (lProgress.window == nullptr || !IsDialogMessageW(lProgress.window, &lMessage)) {
                TranslateMessage(&lMessage);
                DispatchMessageW(&lMessage);
            }
        }
        const bool lLate = GetTickCount64() - lStart >= ULONGLONG(texts::kProgressDelayMs);
        if (lProgress.window == nullptr && lLate && !work.finished() && !work.cancelled()) {
            lProgress = ShowProgressWindow(owner, font, work.cancel);
        }
        if (lProgress.window != nullptr) {
            if (work.text) {
                SetWindowTextW(lProgress.label, Wide(work.text()).c_str());
            }
            SendMessageW(lProgress.bar, PBM_SETPOS, WPARAM(work.progress() * kProgressSteps), 0);
        }
    }
    if (lProgress.window != nullptr) {
        EnableWindow(owner, TRUE);
        DestroyWindow(lProgress.window);
    }
}

}  // namespace win32
