#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <system_error>

#include "errors.h"
#include "file_system.h"

namespace sys {
namespace {

// The system's own text for its error codes, in the user's language, as
// UTF-8 and without the line break the system ends it with.
class SystemMessages final : public std::error_category {
public:
    const char* name() const noexcept override { return "windows"; }
    std::string message(int code) const override
    {
        wchar_t* text = nullptr;
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (length == 0) {
            return "System Error.  Code: " + std::to_string(code) + ".";
        }
        std::wstring wide(text, length);
        ::LocalFree(text);
        while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
            wide.pop_back();
        }
        const std::u8string utf8 = std::filesystem::path(wide).u8string();
        return std::string(utf8.begin(), utf8.end());
    }
};

std::error_code ErrorCodeOf(DWORD code)
{
    static const SystemMessages messages;
    return {int(code), messages};
}

[[noreturn]] void ThrowLastError()
{
    throw std::system_error(ErrorCodeOf(::GetLastError()));
}

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    return ::CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// A name alone that Windows takes for a device ("NUL", "con:"): the user
// means the device.
bool IsDeviceName(const std::filesystem::path& path)
{
    std::wstring name = path.native();
    if (name.ends_with(L':')) {
        name.pop_back();
    }
    static constexpr const wchar_t* kDevices[] = {L"CON",  L"PRN",  L"AUX",  L"NUL",  L"CONIN$", L"CONOUT$",
                                                  L"COM1", L"COM2", L"COM3", L"COM4", L"COM5",   L"COM6",
                                                  L"COM7", L"COM8", L"COM9", L"LPT1", L"LPT2",   L"LPT3",
                                                  L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8",   L"LPT9"};
    return std::any_of(std::begin(kDevices), std::end(kDevices),
                       [&name](const wchar_t* device) { return EqualsIgnoringCase(name, device); });
}

std::wstring CurrentFolder()
{
    std::wstring folder(::GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(::GetCurrentDirectoryW(DWORD(folder.size()), folder.data()));
    return folder;
}

// A path in the form that Windows takes literally: absolute, "\\?\" in
// front, of any length, every name as it is (a final dot kept, "aux.zqs" a
// file like any other). Only "." and ".." are resolved, by the letters.
// Device names alone, and paths already in a device form, stay as they are.
std::wstring ExtendedPath(const std::filesystem::path& path)
{
    std::wstring given = path.native();
    std::replace(given.begin(), given.end(), L'/', L'\\');
    if (given.starts_with(L"\\\\?\\") || given.starts_with(L"\\\\.\\") || IsDeviceName(path)) {
        return given;
    }
    std::wstring prefix = L"\\\\?\\";
    std::wstring full;
    if (given.starts_with(L"\\\\")) {
        prefix += L"UNC\\";
        full = given.substr(2);
    } else if (given.size() >= 3 && given[1] == L':' && given[2] == L'\\') {
        full = given;
    } else if (given.starts_with(L"\\")) {
        full = CurrentFolder().substr(0, 2) + given;
    } else if (given.size() >= 2 && given[1] == L':') {
        // Relative to a drive's own current folder: the system knows it.
        full.resize(::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr));
        full.resize(::GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr));
    } else {
        full = CurrentFolder() + L"\\" + given;
    }
    std::vector<std::wstring> names;
    std::size_t start = 0;
    for (std::size_t end = 0; end != std::wstring::npos; start = end + 1) {
        end = full.find(L'\\', start);
        const std::wstring name = full.substr(start, end == std::wstring::npos ? end : end - start);
        if (name == L"..") {
            if (names.size() > 1) {
                names.pop_back();
            }
        } else if (!name.empty() && name != L".") {
            names.push_back(name);
        }
    }
    std::wstring extended = prefix;
    for (std::size_t n = 0; n < names.size(); ++n) {
        extended += (n == 0 ? L"" : L"\\") + names[n];
    }
    if (names.size() == 1) {
        extended += L'\\';  // a drive's root
    }
    return extended;
}

DWORD AttributesOf(const std::filesystem::path& path)
{
    return ::GetFileAttributesW(ExtendedPath(path).c_str());
}

bool IsFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileIdentity IdentityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) {
        return {};
    }
    return {information.dwVolumeSerialNumber,
            std::uint64_t(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
}

// A security descriptor that lets the user alone in, for a file that is
// still being written: never wider than the file it will replace.
class OwnerOnly {
public:
    OwnerOnly()
    {
        HANDLE token = nullptr;
        DWORD size = 0;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            return;
        }
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        const bool known = ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
        ::CloseHandle(token);
        if (!known) {
            return;
        }
        const PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
        const auto acl = reinterpret_cast<PACL>(acl_.data());
        ready_ = ::InitializeAcl(acl, DWORD(acl_.size()), ACL_REVISION) &&
                 ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
                 ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
                 ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
    }
    SECURITY_ATTRIBUTES* Attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    std::vector<char> user_;
    std::vector<char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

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
        LARGE_INTEGER size{};
        if (!folder && ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileSizeEx(handle, &size)) {
            size_ = std::uint64_t(size.QuadPart);
        }
    }
    ~WindowsFile() override { Close(); }

    std::size_t Read(void* buffer, std::size_t count) override
    {
        if (stop_.stop_requested()) {
            throw StoppedError();
        }
        // As elsewhere, a folder opens but cannot be read: in Windows' own
        // words for it, as "type" says them.
        if (folder_) {
            throw std::system_error(ErrorCodeOf(ERROR_ACCESS_DENIED));
        }
        DWORD got = 0;
        const DWORD wanted = DWORD(std::min<std::size_t>(count, 1u << 30));
        if (!::ReadFile(handle_, buffer, wanted, &got, nullptr)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
                return 0;
            }
            throw std::system_error(ErrorCodeOf(code));
        }
        return got;
    }

    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override
    {
        if (stop_.stop_requested()) {
            throw StoppedError();
        }
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD got = 0;
        if (!::ReadFile(handle_, buffer, DWORD(std::min<std::size_t>(count, 1u << 30)), &got, &at)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_HANDLE_EOF) {
                return 0;
            }
            throw std::system_error(ErrorCodeOf(code));
        }
        return got;
    }

    void Write(const void* buffer, std::size_t count) override
    {
        auto bytes = static_cast<const char*>(buffer);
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

    // Never made here: a new file is removed when closed until it is placed,
    // which already leaves nothing after a death.
    bool NameAs(const std::filesystem::path&, const File*, const Folder*) override
    {
        throw std::logic_error("Windows makes no nameless files");
    }

    // Renamed through its open handle, which keeps it held as before: the
    // text is unmarked for removal and in place in two quick calls, while
    // the caller holds console events back. A new file takes its folder's
    // security, as every program's do. Where a file is there already (the
    // first rename, which never replaces, says so), the text takes that
    // file's security and attributes and replaces it.
    void MoveIntoPlace(const std::filesystem::path&, const std::filesystem::path& destination, const File*,
                       const Folder*) override
    {
        const std::wstring to = ExtendedPath(destination);
        if (!RemoveOnClose(handle_, false)) {
            ThrowLastError();
        }
        if (RenameTo(to, false)) {
            InheritFolderSecurity();
            return;
        }
        DWORD code = ::GetLastError();
        RemoveOnClose(handle_, true);
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS && code != ERROR_ACCESS_DENIED) {
            throw std::system_error(ErrorCodeOf(code));
        }
        const DWORD attributes = ::GetFileAttributesW(to.c_str());
        if (IsFolder(attributes)) {
            throw std::system_error(ErrorCodeOf(ERROR_ACCESS_DENIED));
        }
        // Gone again meanwhile: placed as a new file after all.
        const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
        if (replacing) {
            TakeSecurityOf(to);
        }
        if (!RemoveOnClose(handle_, false)) {
            ThrowLastError();
        }
        if (!RenameTo(to, true)) {
            code = ::GetLastError();
            RemoveOnClose(handle_, true);
            throw std::system_error(ErrorCodeOf(code));
        }
        if (!replacing) {
            InheritFolderSecurity();
            return;
        }
        constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = (attributes & kKept) | FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(handle_, FileBasicInfo, &basic, sizeof basic);
    }

private:
    // Named as the system names files: \??\C:\x for \\?\C:\x.
    bool RenameTo(const std::wstring& extended, bool replace)
    {
        const std::wstring target = L"\\??\\" + extended.substr(4);
        std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
        auto rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        rename->ReplaceIfExists = replace ? TRUE : FALSE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
        std::copy(target.begin(), target.end(), rename->FileName);
        return ::SetFileInformationByHandle(handle_, FileRenameInfo, rename, DWORD(buffer.size()));
    }

    void TakeSecurityOf(const std::wstring& path)
    {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &dacl, nullptr, &descriptor) == ERROR_SUCCESS) {
            SECURITY_DESCRIPTOR_CONTROL control = 0;
            DWORD revision = 0;
            ::GetSecurityDescriptorControl(descriptor, &control, &revision);
            const SECURITY_INFORMATION inheritance = (control & SE_DACL_PROTECTED) != 0
                                                         ? PROTECTED_DACL_SECURITY_INFORMATION
                                                         : UNPROTECTED_DACL_SECURITY_INFORMATION;
            ::SetSecurityInfo(handle_, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance, nullptr,
                              nullptr, dacl, nullptr);
            ::LocalFree(descriptor);
        }
    }

    void InheritFolderSecurity()
    {
        ACL empty{};
        if (::InitializeAcl(&empty, sizeof empty, ACL_REVISION)) {
            ::SetSecurityInfo(handle_, SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &empty, nullptr);
        }
    }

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

// A folder held open without letting others delete or rename it, nor any
// folder on the way from the root, so that its path keeps leading here.
class WindowsFolder final : public Folder, public std::enable_shared_from_this<WindowsFolder> {
public:
    WindowsFolder(HANDLE handle, std::filesystem::path path, std::shared_ptr<const Folder> parent)
        : handle_(handle), path_(std::move(path)), parent_(std::move(parent))
    {
    }
    ~WindowsFolder() override { ::CloseHandle(handle_); }

    // Opens a folder as it is: a link or junction itself, never its target.
    static HANDLE Hold(const std::filesystem::path& path, DWORD flags)
    {
        return ::CreateFileW(ExtendedPath(path).c_str(), FILE_LIST_DIRECTORY,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    }

    std::shared_ptr<const Folder> Enter(const std::filesystem::path& name, bool& made) const override
    {
        const std::filesystem::path path = path_ / name;
        if (::CreateDirectoryW(ExtendedPath(path).c_str(), nullptr)) {
            made = true;
        } else if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            ThrowLastError();
        }
        const HANDLE handle = Hold(path, FILE_FLAG_OPEN_REPARSE_POINT);
        if (handle == INVALID_HANDLE_VALUE) {
            ThrowLastError();
        }
        BY_HANDLE_FILE_INFORMATION information{};
        const bool known = ::GetFileInformationByHandle(handle, &information);
        const DWORD code = ::GetLastError();
        if (!known ||
            (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) !=
                FILE_ATTRIBUTE_DIRECTORY) {
            ::CloseHandle(handle);
            if (!known) {
                throw std::system_error(ErrorCodeOf(code));
            }
            if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                throw LinkedFolder("link");
            }
            throw std::system_error(ErrorCodeOf(ERROR_DIRECTORY));
        }
        return std::make_shared<WindowsFolder>(handle, path, shared_from_this());
    }

    bool RemoveIfEmpty(const std::filesystem::path& name) const override
    {
        return ::RemoveDirectoryW(ExtendedPath(path_ / name).c_str());
    }

    const std::filesystem::path& Path() const override { return path_; }

private:
    HANDLE handle_;
    std::filesystem::path path_;
    std::shared_ptr<const Folder> parent_;
};

}  // namespace

std::shared_ptr<const Folder> Folder::Open(const std::filesystem::path& path)
{
    const HANDLE handle = WindowsFolder::Hold(path.empty() ? "." : path, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    return std::make_shared<WindowsFolder>(handle, path, nullptr);
}

// What "\\?\" paths may hold, less the prefix itself and the final null.
std::size_t LongestPath()
{
    return 32767 - 4 - 1;
}

void RemoveFile(const std::filesystem::path& path, const Folder*)
{
    ::DeleteFileW(ExtendedPath(path).c_str());
}

std::unique_ptr<File> File::OpenForReading(const std::filesystem::path& path, std::stop_token stop)
{
    const std::wstring name = ExtendedPath(path);
    const bool folder = IsFolder(::GetFileAttributesW(name.c_str()));
    const HANDLE handle =
        ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_FLAG_SEQUENTIAL_SCAN | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    return std::make_unique<WindowsFile>(handle, std::move(stop), folder);
}

namespace {

// Security that lets only this user in; the user does not change while the
// program runs, so it is made once.
OwnerOnly& OwnerOnlySecurity()
{
    static OwnerOnly security;
    return security;
}

// A file just made, as File, removed when closed until told otherwise.
std::unique_ptr<File> RemovedOnClose(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    auto file = std::make_unique<WindowsFile>(handle, std::stop_token(), false);
    if (!RemoveOnClose(handle, true)) {
        ThrowLastError();
    }
    return file;
}

}  // namespace

std::unique_ptr<File> File::CreateNew(const std::filesystem::path& path, const Folder*)
{
    return RemovedOnClose(::CreateFileW(ExtendedPath(path).c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, 0,
                                        OwnerOnlySecurity().Attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                        nullptr));
}

std::unique_ptr<File> File::CreateNameless(const std::filesystem::path&, const Folder*)
{
    return nullptr;
}

std::filesystem::path TemporaryFolder()
{
    wchar_t folder[MAX_PATH + 2] = {};
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0) {
        ThrowLastError();
    }
    std::wstring path = folder;
    // "C:\\Temp\\" as a folder is named; a drive's root keeps its own.
    if (path.size() > 3 && path.back() == L'\\') {
        path.pop_back();
    }
    return path;
}

std::unique_ptr<File> File::CreateScratch()
{
    std::wstring folder = TemporaryFolder().native();
    if (folder.back() != L'\\') {
        folder += L'\\';
    }
    std::random_device random;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        const std::wstring name =
            folder + L"logivorn-" + std::to_wstring(random()) + L"-" + std::to_wstring(random()) + L".tmp";
        handle =
            ::CreateFileW(ExtendedPath(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                          OwnerOnlySecurity().Attributes(), CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    return RemovedOnClose(handle);
}

std::unique_ptr<File> File::OpenDeviceForWriting(const std::filesystem::path& path, PipeReader, const Folder*)
{
    // Only a device's name, or a path in the devices' namespace
    // ("\\.\pipe\x"), leads to a device: a name in a folder is a file or
    // nothing. Not looking it up spares a text's folder a search by name,
    // which under Wine reads the whole folder.
    if (!IsDeviceName(path) && !path.native().starts_with(LR"(\\.\)")) {
        return nullptr;
    }
    const HANDLE handle =
        ::CreateFileW(ExtendedPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A device named alone is never a file of that name.
        if (IsDeviceName(path)) {
            ThrowLastError();
        }
        return nullptr;
    }
    if (::GetFileType(handle) == FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return nullptr;
    }
    return std::make_unique<WindowsFile>(handle, std::stop_token(), false);
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path)
{
    const HANDLE handle =
        ::CreateFileW(ExtendedPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const FileIdentity identity = IdentityOfHandle(handle);
    ::CloseHandle(handle);
    return identity;
}

namespace {

// A path below a folder as places name it: names that differ only in
// letters' case are one name here.
std::string PlaceName(std::wstring name)
{
    std::replace(name.begin(), name.end(), L'/', L'\\');
    ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.data(), int(name.size()), name.data(),
                   int(name.size()));
    const std::u8string utf8 = std::filesystem::path(name).u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace

std::optional<FilePlace> PlaceOf(const std::filesystem::path& path)
{
    if (const auto identity = IdentityOf(path)) {
        return FilePlace{*identity, {}};
    }
    // Below the deepest folder that exists, by the rest of the path; found
    // from the top, as a path being made is mostly missing. A share's
    // server alone is no folder, and is passed by.
    const std::wstring& whole = path.native();
    const std::size_t root = path.root_path().native().size();
    std::optional<FileIdentity> identity =
        IdentityOf(root == 0 ? std::filesystem::path(".") : path.root_path());
    std::size_t rest = root;
    for (std::size_t end = whole.find_first_of(L"\\/", rest); end != std::wstring::npos;
         end = whole.find_first_of(L"\\/", end + 1)) {
        if (end == rest) {
            ++rest;
            continue;
        }
        const auto found = IdentityOf(whole.substr(0, end));
        if (!found && identity) {
            break;
        }
        if (found) {
            identity = found;
            rest = end + 1;
        }
    }
    if (!identity) {
        return std::nullopt;
    }
    return FilePlace{*identity, PlaceName(whole.substr(rest))};
}

std::vector<std::optional<FilePlace>> PlacesOf(const std::vector<std::filesystem::path>& paths)
{
    // Each folder's names as places name them, and its own place; nothing
    // for a folder that cannot be read.
    struct Known {
        std::set<std::string> names;
        std::optional<FilePlace> place;
    };
    std::map<std::filesystem::path, std::optional<Known>> folders;
    std::vector<std::optional<FilePlace>> places;
    places.reserve(paths.size());
    for (const std::filesystem::path& path : paths) {
        const std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
        auto [known, added] = folders.try_emplace(parent);
        if (added) {
            try {
                Known folder;
                for (const FolderEntry& entry : ListFolder(parent)) {
                    folder.names.insert(PlaceName(entry.path.filename().native()));
                }
                folder.place = PlaceOf(parent);
                known->second = std::move(folder);
            } catch (const std::system_error&) {
            }
        }
        const std::string name = PlaceName(path.filename().native());
        const bool missing = known->second && known->second->place && known->second->place->name.empty() &&
                             !name.empty() && known->second->names.count(name) == 0;
        places.push_back(missing ? std::optional(FilePlace{known->second->place->identity, name})
                                 : PlaceOf(path));
    }
    return places;
}

bool IsFolder(const std::filesystem::path& path)
{
    return IsFolder(AttributesOf(path));
}

std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW((ExtendedPath(folder) + L"\\*").c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    std::vector<FolderEntry> entries;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const FolderEntry::Kind kind = !isFolder ? FolderEntry::Kind::File
                                       : isLink  ? FolderEntry::Kind::Other
                                                 : FolderEntry::Kind::Folder;
        entries.push_back({folder / found.cFileName, kind});
    } while (::FindNextFileW(search, &found));
    const DWORD code = ::GetLastError();
    ::FindClose(search);
    if (code != ERROR_NO_MORE_FILES) {
        throw std::system_error(ErrorCodeOf(code));
    }
    return entries;
}

std::error_code PermissionDenied()
{
    return ErrorCodeOf(ERROR_ACCESS_DENIED);
}

Occupant OccupantOf(const std::filesystem::path& path, const Folder*)
{
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Occupant::None
                                                                            : Occupant::Replaceable;
    }
    return IsFolder(attributes) || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ? Occupant::Replaceable
                                                                               : Occupant::ReadOnly;
}

// Windows has no asynchronous signals to keep away from threads.
struct NewThreadsTakeNoSignals::Saved {};

NewThreadsTakeNoSignals::NewThreadsTakeNoSignals() = default;
NewThreadsTakeNoSignals::~NewThreadsTakeNoSignals() = default;

}  // namespace sys
