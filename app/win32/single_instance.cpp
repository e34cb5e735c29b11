#include <windows.h>

#include "LogiVorn_u.h"
#include "win32_look.h"
#include "window_start.h"

// One window per user and session: the first start holds a named mutex;
// later ones hand their files to its window.

namespace win32 {

bool IsFirstStartOf(const wchar_t* kind)
{
    // Named in the session's own namespace, after the user; held until the
    // program ends, when the system lets it go.
    std::wstring lUser(256, L'\0');
    DWORD lLength = DWORD(lUser.size());
    if (!GetUserNameW(lUser.data(), &lLength)) {
        return false;
    }
    lUser.resize(lLength > 0 ? lLength - 1 : 0);
    const HANDLE lFirst = CreateMutexW(nullptr, FALSE, (L"Local\\" + std::wstring(kind) + lUser).c_str());
    return lFirst != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

bool HandToWindowOfClass(const wchar_t* windowClass, const std::vector<std::filesystem::path>& files,
                         std::chrono::milliseconds wait)
{
    const ULONGLONG lUntil = GetTickCount64() + ULONGLONG(wait.count());
    HWND lRunning = FindWindowW(windowClass, nullptr);
    while (lRunning == nullptr && GetTickCount64() < lUntil) {
        Sleep(50);
        lRunning = FindWindowW(windowClass, nullptr);
    }
    if (lRunning == nullptr) {
        return false;
    }
    std::wstring lNames = logivorn::HandOverMessage(files);
    COPYDATASTRUCT lData{win32::kHandedFiles, DWORD(lNames.size() * sizeof(wchar_t)), lNames.data()};
    DWORD_PTR lTaken = FALSE;
    return SendMessageTimeoutW(lRunning, WM_COPYDATA, 0, LPARAM(&lData), SMTO_ABORTIFHUNG, 5000, &lTaken) !=
               0 &&
           lTaken == TRUE;
}

}  // namespace win32

bool TLogiVorn_f::IsFirstStart()
{
    return win32::IsFirstStartOf(L"LogiVorn-");
}

bool TLogiVorn_f::HandToRunningWindow(const std::vector<std::filesystem::path>& files,
                                      std::chrono::milliseconds wait)
{
    return win32::HandToWindowOfClass(win32::kWindowClass, files, wait);
}
