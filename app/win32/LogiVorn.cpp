// LogiVorn: the decoder window, on Windows.

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <vector>

#include "LogiVorn_u.h"

namespace {

// Logs named on the command line, as Explorer's "Open with" names them.
std::vector<std::filesystem::path> LogsNamedAtStart()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::filesystem::path> logs;
    for (int n = 1; n < count; ++n) {
        logs.emplace_back(arguments[n]);
    }
    LocalFree(arguments);
    return logs;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    // Explorer opens several selected logs one start each: they go to the
    // window already running, as one batch.
    const auto logs = LogsNamedAtStart();
    if (!logs.empty() && TLogiVorn_f::HandToRunningWindow(logs)) {
        return 0;
    }
    const INITCOMMONCONTROLSEX controls{sizeof controls,
                                        ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    TLogiVorn_f LogiVorn_f(instance);
    LogiVorn_f.EndsProgram = true;
    ShowWindow(LogiVorn_f.Handle, show);
    UpdateWindow(LogiVorn_f.Handle);
    if (!logs.empty()) {
        LogiVorn_f.QueueFiles(logs);
    }

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab, Space and Return work on the button as in a dialog.
        if (!IsDialogMessageW(LogiVorn_f.Handle, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return int(message.wParam);
}
