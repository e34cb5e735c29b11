#pragma once

// The batch's texts to read and search on Windows: a window of real
// controls over the reading model, which decides: the texts, the shown
// text's lines in a virtual list that asks for the lines in sight, the
// search box, its hits in another, and the buttons.

#include "LogiVorn_u.h"
#include "text_viewer.h"

struct HWND__;
struct HINSTANCE__;

namespace win32 {

// The viewer's class, by which tests find it; a viewer that is the
// program's own window („Pokaż”) has a class of its own, by which later
// starts find it to hand it their files.
inline constexpr wchar_t kViewerWindowClass[] = L"TLogiVorn_fViewer";
inline constexpr wchar_t kReadingWindowClass[] = L"TLogiVorn_fReading";

void RegisterViewerWindowClass(HINSTANCE__* instance);

}  // namespace win32

// Opens a viewer of texts, owned by owner (none: a window of its own that
// ends the program when closed), and returns at once; „Otwórz w edytorze”
// hands the shown text to open.
HWND__* ShowSystemViewer(HWND__* owner, logivorn::BatchTexts texts, TextOpener open);

// „Pokaż”: the logs files stand for, decoded for reading alone, shown in
// a viewer that is the program's window, with what was said of them in a
// box over it; runs until the viewer is closed, and tells the program's
// exit status. Explorer starts the program once for each selected item: a
// later start hands its files to the first one's viewer, which takes their
// texts in, and ends.
int ShowForReading(const std::vector<std::filesystem::path>& files);
