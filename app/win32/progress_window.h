#pragma once

// The progress of a decode on Windows: the window's messages run while the
// work goes on elsewhere, and after the progress delay a window shows how
// far it is, with a cancel.

#include "window_controller.h"

struct HWND__;
struct HFONT__;
struct HINSTANCE__;

namespace win32 {

void RegisterProgressWindowClass(HINSTANCE__* instance);

// Runs the messages until work has ended, showing its progress over owner
// once it is late. A quit on the way cancels the work and is left for the
// main loop.
void WatchWithProgress(HWND__* owner, HFONT__* font, const logivorn::WatchedWork& work);

}  // namespace win32
