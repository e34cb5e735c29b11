#pragma once

// What every window of the Windows front end draws with: text in the
// window system's UTF-16, sizes at the window's dots per inch, the fonts,
// and the names the windows find each other by. The window system's
// handles are named by their own structure types, so that <windows.h>
// stays out of headers.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct HWND__;
struct HFONT__;

namespace win32 {

// The main window's class, which a later start looks for.
inline constexpr wchar_t kWindowClass[] = L"TLogiVorn_f";
// Marks the files a later start hands over in WM_COPYDATA: absolute paths,
// each ended by a zero character.
inline constexpr std::uintptr_t kHandedFiles = 0x4C564E46;

std::wstring Wide(std::string_view utf8);
// The window's dots per inch.
unsigned DpiOf(HWND__* window);
// pixels at 96 dpi, at dpi.
int Scaled(int pixels, unsigned dpi);
// The windows' font at points, bold or not, at dpi.
HFONT__* MakeFont(int points, bool bold, unsigned dpi);
// Whether this start is the first of its kind (a name's beginning) of
// this user's in this session; it then holds, while the program runs, what
// makes later starts of the kind hand their files to its window.
bool IsFirstStartOf(const wchar_t* kind);
// Hands files to a window of the class named, of another start, which
// takes them; false when none is there within wait.
bool HandToWindowOfClass(const wchar_t* windowClass, const std::vector<std::filesystem::path>& files,
                         std::chrono::milliseconds wait);
// Puts text on the clipboard, for owner; nothing for an empty text.
void CopyToClipboard(HWND__* owner, const std::wstring& text);

}  // namespace win32
