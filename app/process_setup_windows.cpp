#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <mutex>

#include "process_setup.h"

namespace logivorn {
namespace {

// The status of a program ended by Ctrl-C.
constexpr UINT kEndedByControlC = 0xC000013A;

// Held while a file is made and marked for removal, or unmarked and moved
// into place: a console event that comes meanwhile waits for the step to
// end, and then ends the program with the lock held, so that no later
// step begins.
std::mutex g_oneStep;

BOOL WINAPI OnConsoleStop(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        // Files being written are marked for removal, which ending the
        // process carries out.
        g_oneStep.lock();
        ::ExitProcess(kEndedByControlC);
    }
    return FALSE;
}

std::string Utf8FromWide(std::wstring_view wide)
{
    std::string utf8(std::size_t(WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                                     nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), int(utf8.size()), nullptr,
                        nullptr);
    return utf8;
}

std::wstring WideFromUtf8(std::string_view utf8)
{
    std::wstring wide(std::size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), int(wide.size()));
    return wide;
}

}  // namespace

void PrepareStandardStreams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> Utf8Arguments(int, char**)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int n = 0; n < count; ++n) {
        arguments.push_back(Utf8FromWide(wide[n]));
    }
    ::LocalFree(wide);
    return arguments;
}

// The C library's tmpfile would use the root of the drive, which users may
// not write; this one is in the user's temporary folder.
std::FILE* OpenAnonymousFile()
{
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, L"lvn", 0, name) == 0) {
        errno = EACCES;
        return nullptr;
    }
    // "T": kept in memory where it can be; "D": removed when closed.
    return _wfopen(name, L"w+bTD");
}

bool WriteMessage(std::FILE* stream, std::string_view utf8)
{
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode)) {
        return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size() && std::fflush(stream) == 0;
    }
    std::fflush(stream);
    const std::wstring wide = WideFromUtf8(utf8);
    DWORD written = 0;
    if (!::WriteConsoleW(console, wide.data(), DWORD(wide.size()), &written, nullptr)) {
        errno = EIO;
        return false;
    }
    return true;
}

void EndProgramOnStopSignals(bool)
{
    ::SetConsoleCtrlHandler(OnConsoleStop, TRUE);
}

// The system removes the files itself: only the steps need guarding.
RemovedOnStop::RemovedOnStop(const std::filesystem::path&, const std::function<void()>& create)
    : slot_(nullptr)
{
    Release(create);
}

RemovedOnStop::~RemovedOnStop() = default;

void RemovedOnStop::Release(const std::function<void()>& step)
{
    const std::lock_guard held(g_oneStep);
    step();
}

void RemovedOnStop::Unregister() {}

}  // namespace logivorn
