#pragma once

// A batch's summary on Windows: a window of its own, modal to its owner,
// with the batch's rows, the selected row whole, and the buttons that open
// a text or its folder and pack the texts.

#include <filesystem>
#include <functional>

#include "window_batch.h"

struct HWND__;
struct HINSTANCE__;

namespace win32 {

// The summary's class, by which the window finds the summary it has open.
inline constexpr wchar_t kSummaryWindowClass[] = L"TLogiVorn_fSummary";

void RegisterSummaryWindowClass(HINSTANCE__* instance);

}  // namespace win32
