#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>

#include "process_setup.h"

namespace sys {
namespace {

// The status of a program ended by Ctrl-C.
constexpr UINT kEndedByControlC = 0xC000013A;

// Held, shared, while a file is made and marked for removal, or unmarked
// and moved into place: a console event that comes meanwhile waits for the
// steps to end, and then ends the program with the lock held, so that no
// later step begins. The system's own reader-writer lock: the C++ library's
// (over winpthreads) let a console event in during a step under Wine, which
// left a temporary file behind.
SRWLOCK g_oneStep = SRWLOCK_INIT;

BOOL WINAPI OnConsoleStop(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        // Files being written are marked for removal, which ending the
        // process carries out. Not ExitProcess: it ends the other threads
        // wherever they are and then runs the libraries' exit code, which
        // waits forever for a lock (the C runtime's streams, the heap) that
        // one of them held.
        ::AcquireSRWLockExclusive(&g_oneStep);
        ::TerminateProcess(::GetCurrentProcess(), kEndedByControlC);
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
    // The C runtime leaves a character device (NUL, or /dev/null under
    // Wine) unbuffered, and writes to it a byte a call; what is written is
    // flushed at each message and text anyway.
    if (!IsTextConsole(stdout)) {
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    }
}

namespace {

// One argument of a command line as the C runtime reads it, and whether a
// wildcard in it stood outside quotes.
struct Argument {
    std::wstring text;
    bool wildcard = false;
};

// The arguments after the program's name, by the C runtime's rules: spaces
// and tabs separate them outside quotes; 2n backslashes before a quote are
// n backslashes and the quote opens or closes, 2n+1 are n and a quote.
std::vector<Argument> ArgumentsAfterTheProgram(std::wstring_view line)
{
    std::size_t n = 0;
    if (n < line.size() && line[n] == L'"') {
        n = line.find(L'"', 1);
        n = n == line.npos ? line.size() : n + 1;
    }
    while (n < line.size() && line[n] != L' ' && line[n] != L'\t') {
        ++n;
    }
    std::vector<Argument> arguments;
    for (;;) {
        while (n < line.size() && (line[n] == L' ' || line[n] == L'\t')) {
            ++n;
        }
        if (n == line.size()) {
            return arguments;
        }
        Argument argument;
        bool quoted = false;
        for (; n < line.size() && (quoted || (line[n] != L' ' && line[n] != L'\t')); ++n) {
            std::size_t backslashes = 0;
            while (n < line.size() && line[n] == L'\\') {
                ++backslashes;
                ++n;
            }
            if (n < line.size() && line[n] == L'"') {
                argument.text.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    argument.text += L'"';
                } else {
                    quoted = !quoted;
                }
                continue;
            }
            argument.text.append(backslashes, L'\\');
            if (n == line.size() || (!quoted && (line[n] == L' ' || line[n] == L'\t'))) {
                break;
            }
            argument.wildcard = argument.wildcard || (!quoted && (line[n] == L'*' || line[n] == L'?'));
            argument.text += line[n];
        }
        arguments.push_back(std::move(argument));
    }
}

// The names a pattern matches, in order, with the pattern's folder in
// front (".\" for a name that begins with "-"); the pattern itself when it
// matches nothing.
std::vector<std::wstring> Expanded(const std::wstring& pattern)
{
    const std::size_t slash = pattern.find_last_of(L"\\/:");
    const std::wstring folder = slash == pattern.npos ? std::wstring() : pattern.substr(0, slash + 1);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring_view name = found.cFileName;
            // A name like an option, or "-" alone, stays a file's name.
            if (name != L"." && name != L"..") {
                names.push_back((folder.empty() && name.starts_with(L"-") ? L".\\" : folder) +
                                found.cFileName);
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    std::sort(names.begin(), names.end());
    return names.empty() ? std::vector<std::wstring>{pattern} : names;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int, char**)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments{count > 0 ? Utf8FromWide(wide[0]) : std::string()};
    ::LocalFree(wide);
    for (const Argument& argument : ArgumentsAfterTheProgram(::GetCommandLineW())) {
        if (argument.text == L"/?") {
            arguments.push_back("--help");
            continue;
        }
        const bool pattern = argument.wildcard && !argument.text.starts_with(L"-");
        for (const std::wstring& name :
             pattern ? Expanded(argument.text) : std::vector<std::wstring>{argument.text}) {
            arguments.push_back(Utf8FromWide(name));
        }
    }
    return arguments;
}

const char* StopHelp()
{
    return "Ctrl+C, Ctrl+Break lub zamknięcie okna konsoli kończy program od razu;\n"
           "niedokończony plik jest usuwany, a wcześniejszy plik wynikowy zostaje\n"
           "bez zmian.\n";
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

bool IsTextConsole(std::FILE* stream)
{
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return console != INVALID_HANDLE_VALUE && ::GetConsoleMode(console, &mode);
}

bool WriteMessage(std::FILE* stream, std::string_view utf8)
{
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (!IsTextConsole(stream)) {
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
    // Steps on several threads run side by side: only a console event
    // waits for them, and they for it.
    struct Shared {
        Shared() { ::AcquireSRWLockShared(&g_oneStep); }
        ~Shared() { ::ReleaseSRWLockShared(&g_oneStep); }
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;
    } held;
    step();
}

void RemovedOnStop::Unregister() {}

}  // namespace sys
