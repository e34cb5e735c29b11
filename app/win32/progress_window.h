#pragma once

// The progress of a decode on Windows: the window's messages run while the
// work goes on elsewhere, and a window shows how far it is, with a cancel.

#include <chrono>
#include <functional>
#include <string>

struct HWND__;
struct HFONT__;
struct HINSTANCE__;

namespace win32 {

void RegisterProgressWindowClass(HINSTANCE__* instance);

// The progress window over owner, which it disables while it is shown;
// its „Anuluj” (or Return, or closing it) calls cancel.
class ProgressWindow {
public:
    ProgressWindow(HWND__* owner, HFONT__* font, std::function<void()> cancel);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    HWND__* Handle() const { return window_; }
    // How far the work has got, from 0 to 1, and what it does; an empty
    // text keeps the one shown.
    void Tell(double done, const std::wstring& text);

private:
    HWND__* owner_;
    std::function<void()> cancel_;
    HWND__* window_ = nullptr;
    HWND__* label_ = nullptr;
    HWND__* bar_ = nullptr;
};

// Runs the thread's messages for at most the time given, or until one
// comes, dialog's keys going to it; false on a quit, which is left for the
// main loop.
bool RunMessagesFor(std::chrono::milliseconds most, HWND__* dialog);

}  // namespace win32
