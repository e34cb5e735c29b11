/*
 * Implements File and the other file calls on Windows with Win32 handles. A file opened for
 * reading allows other readers and is read sequentially; a folder also opens, through backup
 * semantics, but every Read refuses it. A new file is created only where nothing exists yet and is
 * marked for removal on close, so it disappears unless MoveIntoPlace clears the mark.
 * MoveIntoPlace then closes the handle, moves the file over the destination and reopens it. System
 * error codes become std::system_error, and the common ones are mapped to generic errno values.
 */
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "errors.h"
#include "file_system.h"

namespace protect {
namespace {

// The common failures carry the same numbers, and so the same texts, as
// on other systems; the rest keep the system's own code and text.
std::error_code ErrorCodeOf(DWORD code)
{
    // Several Windows codes share one errno value: ERROR_PATH_NOT_FOUND and ERROR_BAD_PATHNAME
    // both report ENOENT.
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: return {ENOENT, std::generic_category()};
        case ERROR_ACCESS_DENIED: return {EACCES, std::generic_category()};
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return {EEXIST, std::generic_category()};
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return {ENOSPC, std::generic_category()};
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return {ENOMEM, std::generic_category()};
        default: return {int(code), std::system_category()};
    }
}

// Reads the thread's last error when it is called, so it must come straight after the failing
// call, before any other call can overwrite that error.
[[noreturn]] void ThrowLastError()
{
    throw std::system_error(ErrorCodeOf(::GetLastError()));
}

// Returns INVALID_FILE_ATTRIBUTES when the path cannot be queried, for example when nothing exists
// there.
DWORD AttributesOf(const std::filesystem::path& path)
{
    return ::GetFileAttributesW(path.c_str());
}

bool IsFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The volume serial number and the 64-bit file index together name one file, whatever path reaches
// it; if the query fails, a value-initialised FileIdentity is returned.
FileIdentity IdentityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) {
        return {};
    }
    // The index comes in two 32-bit halves with the high half shifted to the top: high 1 and low 2
    // give 0x100000002.
    return {information.dwVolumeSerialNumber,
            std::uint64_t(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
}

// Marks a file to be removed when its last handle closes, as it will when
// the program ends however it ends, or takes the mark away.
bool RemoveOnClose(HANDLE handle, bool remove)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

class WindowsFile final : public File {
public:
    WindowsFile(HANDLE handle, std::stop_token stop, bool folder)
        : handle_(handle), stop_(std::move(stop)), folder_(folder), identity_(IdentityOfHandle(handle))
    {
        // Only a regular disk file gets a size; pipes, consoles, folders and a failed
        // GetFileSizeEx leave it empty.
        LARGE_INTEGER size{};
        if (!folder && ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileSizeEx(handle, &size)) {
            size_ = std::uint64_t(size.QuadPart);
        }
    }
    // Close does nothing once the handle is INVALID_HANDLE_VALUE, so destruction after
    // MoveIntoPlace's close is harmless.
    ~WindowsFile() override { Close(); }

    std::size_t Read(void* buffer, std::size_t count) override
    {
        // The stop request is checked before each read, so it takes effect at the next call, not
        // during a read that is blocking.
        if (stop_.stop_requested()) {
            throw StoppedError();
        }
        // As elsewhere, a folder opens but cannot be read.
        if (folder_) {
            throw std::system_error(std::make_error_code(std::errc::is_a_directory));
        }
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so a request is capped at 1 GiB; a larger count gets a
        // short read, and the caller must repeat it.
        const DWORD wanted = DWORD(std::min<std::size_t>(count, 1u << 30));
        if (!::ReadFile(handle_, buffer, wanted, &got, nullptr)) {
            const DWORD code = ::GetLastError();
            // A pipe whose writer has closed and the end of a file both return zero bytes, which
            // is the end-of-input result.
            if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
                return 0;
            }
            throw std::system_error(ErrorCodeOf(code));
        }
        return got;
    }

    void Write(const void* buffer, std::size_t count) override
    {
        auto bytes = static_cast<const char*>(buffer);
        // WriteFile may write fewer bytes than asked, so the loop moves on by what was written
        // until every byte is out, each call capped at 1 GiB.
        while (count > 0) {
            DWORD done = 0;
            if (!::WriteFile(handle_, bytes, DWORD(std::min<std::size_t>(count, 1u << 30)), &done, nullptr)) {
                ThrowLastError();
            }
            bytes += done;
            count -= done;
        }
    }

    std::optional<std::uint64_t> Size() const override { return size_; }
    FileIdentity Identity() const override { return identity_; }
    void StartWriteBack(std::uint64_t, std::uint64_t) override {}

    // A file cannot be renamed while open, so it is closed, moved (with the
    // replaced file's attributes and security kept), and opened again to be
    // held as before. New files take their folder's security, as every
    // program's do.
    void MoveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                       const File*) override
    {
        // Read before the close, because it decides both whether the destination exists and
        // whether it is a folder.
        const DWORD attributes = AttributesOf(destination);
        if (IsFolder(attributes)) {
            throw std::system_error(std::make_error_code(std::errc::is_a_directory));
        }
        // The mark is cleared while the handle is still open, since closing first would remove the
        // file; if clearing fails, the file stays marked and goes when the object is destroyed.
        if (!RemoveOnClose(handle_, false)) {
            ThrowLastError();
        }
        Close();
        // ReplaceFileW wants the folder named: a bare file name fails.
        const std::filesystem::path from = std::filesystem::absolute(temporary);
        const std::filesystem::path to = std::filesystem::absolute(destination);
        // The choice rests on the attributes read before the close; MoveFileExW with flag 0 fails
        // if a file appears at the destination in the meantime.
        const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
        const BOOL moved = replacing ? ::ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                     : ::MoveFileExW(from.c_str(), to.c_str(), 0);
        if (!moved) {
            ThrowLastError();
        }
        // Reopened by its new name, read-only and shared with no one, as the temporary file was
        // held.
        handle_ = ::CreateFileW(destination.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    }

private:
    void Close()
    {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

    HANDLE handle_;
    std::stop_token stop_;
    bool folder_;
    FileIdentity identity_;
    std::optional<std::uint64_t> size_;
};

}  // namespace

std::unique_ptr<File> File::OpenForReading(const std::filesystem::path& path, std::stop_token stop)
{
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS, so the attribute check decides whether
    // that flag is passed.
    const bool folder = IsFolder(AttributesOf(path));
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_FLAG_SEQUENTIAL_SCAN | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    return std::make_unique<WindowsFile>(handle, std::move(stop), folder);
}

std::unique_ptr<File> File::CreateNew(const std::filesystem::path& path)
{
    // CREATE_NEW fails if the path already exists; DELETE access is what allows the removal mark
    // to be set below.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    // Wrapped before the mark is set, so if marking throws, the destructor still closes the
    // handle.
    auto file = std::make_unique<WindowsFile>(handle, std::stop_token(), false);
    if (!RemoveOnClose(handle, true)) {
        ThrowLastError();
    }
    return file;
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path)
{
    // With no access rights and full sharing, the query does not disturb anyone holding the file;
    // backup semantics lets folders be identified too.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const FileIdentity identity = IdentityOfHandle(handle);
    ::CloseHandle(handle);
    return identity;
}

bool MayReplace(const std::filesystem::path& path)
{
    const DWORD attributes = AttributesOf(path);
    // Only an existing read-only file is refused; a missing path or a folder passes this check.
    return attributes == INVALID_FILE_ATTRIBUTES || IsFolder(attributes) ||
           (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

// Windows has no asynchronous signals to keep away from threads.
struct NewThreadsTakeNoSignals::Saved {};

NewThreadsTakeNoSignals::NewThreadsTakeNoSignals() = default;
NewThreadsTakeNoSignals::~NewThreadsTakeNoSignals() = default;

}  // namespace protect
