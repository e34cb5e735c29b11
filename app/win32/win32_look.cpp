/*
 * Holds the small helpers every window of the Windows front end shares: converting UTF-8 to the
 * window system's UTF-16, finding a window's dots per inch and scaling pixel sizes by it, making
 * the shared font at a size, and putting text on the clipboard. Each helper stands alone, with no
 * state kept between calls except the looked-up DPI function in DpiOf.
 */
#include <windows.h>

#include <algorithm>

#include "win32_look.h"
#include "window_texts.h"

namespace win32 {

namespace texts = logivorn::window;

std::wstring Wide(std::string_view utf8)
{
    // The first call only measures how many UTF-16 units the text needs, and the second fills a
    // string of exactly that size; an empty input measures zero and so gives an empty string.
    std::wstring wide(std::size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), int(wide.size()));
    return wide;
}

// Per-monitor where the system knows it (Windows 10 and later), else the
// system's.
unsigned DpiOf(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // The lookup runs once, on the first call; where user32 has no such function, every call falls
    // back to the screen's DPI.
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr && window != nullptr) {
        return getDpiForWindow(window);
    }
    const HDC screen = GetDC(nullptr);
    const UINT dpi = UINT(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    return dpi;
}

int Scaled(int pixels, unsigned dpi)
{
    // 96 dpi is the base the sizes are written for, so 10 pixels at 144 dpi gives MulDiv(10, 144,
    // 96) = 15.
    return MulDiv(pixels, int(dpi), 96);
}

HFONT MakeFont(int points, bool bold, unsigned dpi)
{
    // A negative height asks for the character height rather than the cell height; 9 points at 96
    // dpi gives -MulDiv(9, 96, 72) = -12.
    return CreateFontW(-MulDiv(points, int(dpi), 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, Wide(texts::kFontName).c_str());
}

void CopyToClipboard(HWND owner, const std::wstring& text)
{
    if (text.empty() || !OpenClipboard(owner)) {
        return;
    }
    EmptyClipboard();
    if (const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
        // The terminating zero is copied too, which is why one more wchar_t was allocated.
        std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
        GlobalUnlock(memory);
        // Once SetClipboardData succeeds the clipboard owns the memory; only when it fails is the
        // memory freed here.
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

}  // namespace win32
