/*
 * Shows a small owned popup with a status label, a progress bar and a default cancel button,
 * centred on its owner, which stays disabled until the object is destroyed. The window procedure
 * reaches the object's cancel callback through a pointer to cancel_ passed at creation and kept in
 * the window's user data, so the object must not change address while its window lives; copying is
 * deleted. Tell updates the label and the bar, and RunMessagesFor keeps the thread's messages
 * flowing between steps of the work.
 */
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <utility>

#include "progress_window.h"
#include "win32_look.h"
#include "window_texts.h"

namespace win32 {
namespace {

namespace texts = logivorn::window;

constexpr wchar_t kProgressClass[] = L"TLogiVorn_fProgress";
// The bar's range runs from 0 to this; Tell maps a fraction onto it.
constexpr int kProgressSteps = 1000;

LRESULT CALLBACK ProgressProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // lpCreateParams is &cancel_ from the constructor; messages before this one find zero user
        // data, and the pointer is followed only on the cancelling messages below.
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    auto cancel = reinterpret_cast<const std::function<void()>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // „Anuluj” is its only button: Return presses it wherever the focus is
    // (the dialog keys send IDOK when the window, not the button, has it).
    if ((message == WM_COMMAND && (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK)) ||
        message == WM_CLOSE) {
        (*cancel)();
        // Returning here without DefWindowProcW keeps WM_CLOSE from destroying the window, which
        // lives until the destructor.
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

ProgressWindow::ProgressWindow(HWND owner, HFONT font, std::function<void()> cancel)
    : owner_(owner), cancel_(std::move(cancel))
{
    const UINT dpi = DpiOf(owner);
    RECT ownerRect{};
    GetWindowRect(owner, &ownerRect);
    // The client area is sized first, then AdjustWindowRectEx grows it to the outer size for this
    // style.
    RECT rect{0, 0, Scaled(300, dpi), Scaled(110, dpi)};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    AdjustWindowRectEx(&rect, style, FALSE, WS_EX_DLGMODALFRAME);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Centred on the owner: with an owner spanning 100 to 900 and a width of 400, the left edge is
    // 300.
    window_ = CreateWindowExW(WS_EX_DLGMODALFRAME, kProgressClass, Wide(texts::kCaption).c_str(), style,
                              (ownerRect.left + ownerRect.right - width) / 2,
                              (ownerRect.top + ownerRect.bottom - height) / 2, width, height, owner, nullptr,
                              GetModuleHandleW(nullptr), &cancel_);
    label_ = CreateWindowExW(0, L"STATIC", Wide(texts::kProgressText).c_str(),
                             WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS, Scaled(12, dpi), Scaled(10, dpi),
                             Scaled(276, dpi), Scaled(18, dpi), window_, nullptr, nullptr, nullptr);
    bar_ =
        CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, Scaled(12, dpi), Scaled(34, dpi),
                        Scaled(276, dpi), Scaled(20, dpi), window_, nullptr, nullptr, nullptr);
    const HWND cancelButton = CreateWindowExW(
        0, L"BUTTON", Wide(texts::kCancelCaption).c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, Scaled(206, dpi), Scaled(68, dpi),
        Scaled(82, dpi), Scaled(28, dpi), window_, reinterpret_cast<HMENU>(IDCANCEL), nullptr, nullptr);
    for (HWND control : {label_, cancelButton}) {
        SendMessageW(control, WM_SETFONT, WPARAM(font), TRUE);
    }
    SendMessageW(bar_, PBM_SETRANGE32, 0, kProgressSteps);
    // Disabling the owner makes the window modal to it; the destructor enables it again before
    // destroying the window, so activation can return there.
    EnableWindow(owner, FALSE);
    ShowWindow(window_, SW_SHOW);
    SetFocus(cancelButton);
}

ProgressWindow::~ProgressWindow()
{
    EnableWindow(owner_, TRUE);
    DestroyWindow(window_);
}

void ProgressWindow::Tell(double done, const std::wstring& text)
{
    if (!text.empty()) {
        SetWindowTextW(label_, text.c_str());
    }
    // The fraction is scaled and truncated: 0.375 becomes position 375 of 1000.
    SendMessageW(bar_, PBM_SETPOS, WPARAM(done * kProgressSteps), 0);
}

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

bool RunMessagesFor(std::chrono::milliseconds most, HWND dialog)
{
    // Returns when input arrives or the time runs out, whichever comes first; the queue is then
    // drained completely.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(most.count()), QS_ALLINPUT);
    MSG lMessage;
    while (PeekMessageW(&lMessage, nullptr, 0, 0, PM_REMOVE)) {
        if (lMessage.message == WM_QUIT) {
            // Posting the quit again leaves it in the queue for the outer loop.
            PostQuitMessage(int(lMessage.wParam));
            return false;
        }
        // With a dialog given, IsDialogMessageW handles its keyboard navigation, and only messages
        // it declines are translated and dispatched.
        if (dialog == nullptr || !IsDialogMessageW(dialog, &lMessage)) {
            TranslateMessage(&lMessage);
            DispatchMessageW(&lMessage);
        }
    }
    return true;
}

}  // namespace win32
