// LogiVorn: the decoder window, on Windows.

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "LogiVorn_u.h"
#include "viewer_window.h"
#include "win32_look.h"
#include "utf8_path.h"
#include "window_start.h"

namespace {

// The arguments after the program's name: logs and folders, as Explorer's
// "Open with" names them, or a request for help or the version.
std::vector<std::wstring> ArgumentsAtStart()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> named(arguments + std::min(count, 1), arguments + count);
    LocalFree(arguments);
    // Explorer names a drive's root as "M:\", which "%1" in quotes makes
    // M:" here (a backslash before a quote escapes it); no name holds a
    // quote, so one at the end was that backslash.
    for (std::wstring& name : named) {
        if (name.ends_with(L'"')) {
            name.back() = L'\\';
        }
    }
    return named;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    const std::vector<std::wstring> named = ArgumentsAtStart();
    std::vector<std::string> arguments;
    for (const std::wstring& argument : named) {
        arguments.push_back(sys::Utf8Path(argument));
    }
    const logivorn::WindowStart start = logivorn::ReadWindowStart(arguments, "LogiVorn.exe");
    if (start.notice) {
        MessageBoxW(nullptr, win32::Wide(*start.notice).c_str(), ApplicationTitleW().c_str(),
                    MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    std::vector<std::filesystem::path> logs;
    for (const std::size_t file : start.files) {
        logs.emplace_back(named[file]);
    }
    const INITCOMMONCONTROLSEX controls{sizeof controls,
                                        ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    if (start.readOnly) {
        return ShowForReading(logs);
    }
    // Explorer opens several selected logs one start each: they go to the
    // first start's window, as one batch; a later start waits for that
    // window rather than open one of its own.
    if (!logs.empty() &&
        TLogiVorn_f::HandToRunningWindow(logs, logivorn::HandOverWait(TLogiVorn_f::IsFirstStart()))) {
        return 0;
    }

    TLogiVorn_f LogiVorn_f(instance);
    LogiVorn_f.EndsProgram = true;
    ShowWindow(LogiVorn_f.Handle, show);
    UpdateWindow(LogiVorn_f.Handle);
    if (!logs.empty()) {
        LogiVorn_f.GatherFiles(logs);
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
