/*
 * Implements the file_system.h calls on Linux over POSIX descriptors, each owned by a Descriptor
 * and closed with it. PosixFolder keeps a folder descriptor open, and Locate turns a path plus an
 * optional Folder into that descriptor and a bare name, so the *at calls resolve names inside the
 * held folder rather than along the path. PosixFile records identity, mode and size when it is
 * made. For pipes, sockets and character devices it reads through poll beside an eventfd that a
 * stop request writes to, so a waiting read ends with StoppedError. Before a finished file is
 * named or renamed into place, RightsFor works out its permissions from the file it replaces and
 * from like.
 */
#include "file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "errors.h"

namespace sys {
namespace {

// Reads errno at the throw, so it must be called straight after the failing call, before anything
// else can set errno.
[[noreturn]] void ThrowLastError()
{
    throw std::system_error(errno, std::generic_category());
}

// A descriptor, closed when the object goes away.
class Descriptor {
public:
    // -1 stands for no descriptor; the destructor closes only a real one, exactly once, as copying
    // is deleted.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Raises std::system_error when fstat fails, so callers always get a filled status.
struct stat StatusOf(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        ThrowLastError();
    }
    return status;
}

// Holds the folder's own descriptor; path_ is kept only for Path, and names are always looked up
// through the descriptor.
class PosixFolder final : public Folder {
public:
    PosixFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

    std::shared_ptr<const Folder> Enter(const std::filesystem::path& name, bool& made) const override
    {
        // O_NOFOLLOW makes a link here fail to open; fstatat below then tells that failure apart
        // from the others.
        int fd = OpenBelow(name);
        if (fd < 0 && errno == ENOENT) {
            // 0777 is narrowed by the umask. EEXIST means the folder appeared between the two
            // calls, so it is opened all the same, and made stays as it was.
            if (mkdirat(fd_.Get(), name.c_str(), 0777) == 0) {
                made = true;
            } else if (errno != EEXIST) {
                ThrowLastError();
            }
            fd = OpenBelow(name);
        }
        if (fd < 0) {
            // Saved first, because the fstatat that follows may overwrite errno.
            const int error = errno;
            struct stat status {};
            if (fstatat(fd_.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode)) {
                throw LinkedFolder("link");
            }
            throw std::system_error(error, std::generic_category());
        }
        // The new PosixFolder takes ownership of fd and closes it when the last shared pointer
        // goes.
        return std::make_shared<PosixFolder>(fd, path_ / name);
    }

    bool RemoveIfEmpty(const std::filesystem::path& name) const override
    {
        // unlinkat with AT_REMOVEDIR fails on a folder that still holds entries and on a link, so
        // in both cases the name stays; every failure returns false.
        return unlinkat(fd_.Get(), name.c_str(), AT_REMOVEDIR) == 0;
    }

    const std::filesystem::path& Path() const override { return path_; }
    int Get() const { return fd_.Get(); }

private:
    int OpenBelow(const std::filesystem::path& name) const
    {
        // Returns -1 with errno set on failure; never follows a link and opens only a folder.
        return openat(fd_.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }

    Descriptor fd_;
    std::filesystem::path path_;
};

// The descriptor of the folder a name is in, and the name there: the
// folder's own with in, else the working folder and the whole path.
struct InFolder {
    // Either AT_FDCWD or a descriptor owned by a PosixFolder, never closed through this struct.
    int folder;
    std::string path;
    // Valid only while this InFolder lives.
    const char* name() const { return path.c_str(); }
};

// Example: "out/a/b.txt" with no folder gives {AT_FDCWD, "out/a/b.txt"}; with a folder it gives
// {that folder's descriptor, "b.txt"}, dropping the rest of the path. The static_cast holds
// because Open and Enter make only PosixFolders.
InFolder Locate(const std::filesystem::path& path, const Folder* in)
{
    if (in == nullptr) {
        return {AT_FDCWD, path.native()};
    }
    return {static_cast<const PosixFolder*>(in)->Get(), path.filename().native()};
}

// Asking for the umask sets it for a moment, so it is asked once, as the
// program starts and before any thread of its own could; the program never
// changes it.
const mode_t g_umask = [] {
    // umask can only be read by setting it, so it is set to 0 and put straight back. This lambda
    // runs during static initialization.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

// Extended attributes (access control lists among them) where the system
// lets this user set them; the rest are skipped.
void CopyExtendedAttributes(int from, int to)
{
    // A first call with no buffer gives the size of the list of names. Nothing to copy, or a
    // failure, ends here.
    const ssize_t size = flistxattr(from, nullptr, 0);
    if (size <= 0) {
        return;
    }
    std::vector<char> names(std::size_t(size) + 1);
    // The list is names each ended by a NUL. If it has grown since the first call, got is negative
    // and nothing is copied.
    const ssize_t got = flistxattr(from, names.data(), names.size());
    for (ssize_t n = 0; n < got;) {
        const char* name = names.data() + n;
        // n moves past the name and its NUL before any skip, so a failing attribute never stalls
        // the loop.
        n += ssize_t(std::char_traits<char>::length(name)) + 1;
        // An attribute that vanished or cannot be read is skipped, as is one whose value grew
        // between the two reads (the second read then fails). fsetxattr failures are ignored,
        // which drops the attributes this user may not set.
        const ssize_t length = fgetxattr(from, name, nullptr, 0);
        if (length < 0) {
            continue;
        }
        std::vector<char> value(std::size_t(length) + 1);
        const ssize_t valueLength = fgetxattr(from, name, value.data(), value.size());
        if (valueLength >= 0) {
            fsetxattr(to, name, value.data(), std::size_t(valueLength), 0);
        }
    }
}

class PosixFile final : public File {
public:
    PosixFile(int fd, std::stop_token stop) : fd_(fd), stop_(std::move(stop))
    {
        // mode_ keeps the whole st_mode, file type bits included, for when this file is another's
        // like.
        const struct stat status = StatusOf(fd);
        identity_ = {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
        mode_ = status.st_mode;
        if (S_ISREG(status.st_mode)) {
            size_ = std::uint64_t(status.st_size);
            // OpenForReading opens with O_NONBLOCK; a regular file has it cleared so reads simply
            // block.
            if (const int flags = fcntl(fd, F_GETFL); flags & O_NONBLOCK) {
                fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            }
        } else if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode)) {
            // Only these kinds can leave a read waiting for data; folders and block devices get no
            // eventfd.
            WaitForDataInReads();
        }
    }

    std::size_t Read(void* buffer, std::size_t count) override
    {
        // The stop is checked before every attempt, so a stop requested between reads raises
        // StoppedError even when data is waiting.
        for (;;) {
            if (stop_.stop_requested()) {
                throw StoppedError();
            }
            if (wake_) {
                WaitUntilReadable();
            }
            const ssize_t got = read(fd_.Get(), buffer, count);
            if (got >= 0) {
                return std::size_t(got);
            }
            // EAGAIN comes from the still non-blocking pipe when poll woke with nothing to read,
            // so the loop simply goes round again.
            if (errno != EINTR && errno != EAGAIN) {
                ThrowLastError();
            }
        }
    }

    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override
    {
        for (;;) {
            if (stop_.stop_requested()) {
                throw StoppedError();
            }
            // pread leaves the file offset alone, which is what lets several threads read at once.
            // It never waits in poll, and on a pipe it fails and raises.
            const ssize_t got = pread(fd_.Get(), buffer, count, off_t(offset));
            if (got >= 0) {
                return std::size_t(got);
            }
            if (errno != EINTR) {
                ThrowLastError();
            }
        }
    }

    void Write(const void* buffer, std::size_t count) override
    {
        auto bytes = static_cast<const char*>(buffer);
        // write may take fewer bytes than asked, so the loop carries on from where it stopped
        // until count is 0. EINTR retries the same bytes.
        while (count > 0) {
            const ssize_t done = write(fd_.Get(), bytes, count);
            if (done < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ThrowLastError();
            }
            bytes += done;
            count -= std::size_t(done);
        }
    }

    std::optional<std::uint64_t> Size() const override { return size_; }
    FileIdentity Identity() const override { return identity_; }

    void StartWriteBack(std::uint64_t from, std::uint64_t to) override
    {
        // Its result is ignored. When to equals from, the length is 0, which sync_file_range takes
        // as everything from from to the end of the file.
        sync_file_range(fd_.Get(), off64_t(from), off64_t(to - from), SYNC_FILE_RANGE_WRITE);
    }

    bool NameAs(const std::filesystem::path& path, const File* like, const Folder* in) override
    {
        const InFolder at = Locate(path, in);
        // Rights are set before the link, so the file appears under its name already with them.
        fchmod(fd_.Get(), RightsFor(at, static_cast<const PosixFile*>(like)));
        // Through /proc, as linking the descriptor itself needs a privilege.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
        // linkat never replaces an existing name, which is what makes EEXIST a plain false below.
        if (linkat(AT_FDCWD, self.c_str(), at.folder, at.name(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        if (errno == EEXIST) {
            return false;
        }
        ThrowLastError();
    }

    void MoveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                       const File* like, const Folder* in) override
    {
        const InFolder to = Locate(destination, in);
        // Rights are taken from the destination before the rename, while the old file is still
        // there to read.
        fchmod(fd_.Get(), RightsFor(to, static_cast<const PosixFile*>(like)));
        const InFolder from = Locate(temporary, in);
        // renameat replaces whatever is at the destination in one step. A link there is replaced
        // itself, not followed.
        if (renameat(from.folder, from.name(), to.folder, to.name()) != 0) {
            ThrowLastError();
        }
    }

private:
    // A new file gets like's rights within the umask. A replaced file of
    // this user's keeps its owner and group where this user may set them,
    // its extended attributes, and its rights where they are no wider; the
    // group's rights are dropped when the group cannot be kept, as they
    // would go to another group. Another user's file, planted where the
    // text goes, passes nothing on.
    mode_t RightsFor(const InFolder& destination, const PosixFile* like)
    {
        // Example: like's mode 0100755 with umask 022 gives 0755 & 0666 & ~022 = 0644. The & 0666
        // drops the type, execute and special bits. With no like it is 0666 & ~022 = 0644.
        const mode_t fresh = (like != nullptr ? like->mode_ : 0666) & 0666 & ~g_umask;
        // O_NOFOLLOW makes a link at the destination fail to open, so it passes nothing on.
        // O_NONBLOCK keeps a pipe planted there from blocking the open.
        const Descriptor old(openat(destination.folder, destination.name(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat status {};
        if (old.Get() < 0 || fstat(old.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != geteuid()) {
            return fresh;
        }
        // Example: old 0100640 & fresh 0644 gives 0640; old 0666 & fresh 0644 gives 0644. The
        // result is never wider than either.
        mode_t mode = status.st_mode & fresh;
        CopyExtendedAttributes(old.Get(), fd_.Get());
        // The owner is already this user, so only the group changes. If both fchown calls fail and
        // the new file's group still differs, the group bits go: old 0660 in a group the user is
        // not in becomes 0600.
        if (fchown(fd_.Get(), status.st_uid, status.st_gid) != 0 &&
            fchown(fd_.Get(), uid_t(-1), status.st_gid) != 0 && StatusOf(fd_.Get()).st_gid != status.st_gid) {
            mode &= ~mode_t(S_IRWXG);
        }
        return mode;
    }

    // Reads then wait in poll, which a stop can wake, rather than in read.
    void WaitForDataInReads()
    {
        // The eventfd counter starts at 0, so it turns readable only once WakeReader writes to it.
        wake_.emplace(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (wake_->Get() < 0) {
            ThrowLastError();
        }
        // If a stop was already requested, stop_callback runs WakeReader at once here. wake_ must
        // exist first, since the callback writes to its descriptor.
        wakeOnStop_.emplace(stop_, WakeReader{wake_->Get()});
    }

    void WaitUntilReadable()
    {
        pollfd waits[] = {{fd_.Get(), POLLIN, 0}, {wake_->Get(), POLLIN, 0}};
        // Waits with no timeout. A hang-up on fd_ also ends the wait, and the read that follows
        // then returns 0.
        while (poll(waits, 2, -1) < 0) {
            if (errno != EINTR) {
                ThrowLastError();
            }
        }
        // A stop wins even when data is ready too. The eventfd is never drained, so it stays
        // readable after that.
        if (waits[1].revents != 0) {
            throw StoppedError();
        }
    }

    struct WakeReader {
        int fd;
        void operator()() const noexcept
        {
            // An eventfd takes only whole 8-byte writes; a failed write is ignored, as the
            // callback must not throw.
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t ignored = write(fd, &one, sizeof one);
        }
    };

    Descriptor fd_;
    std::stop_token stop_;
    // Present only for pipes, sockets and character devices.
    std::optional<Descriptor> wake_;
    // Declared after wake_, so it is destroyed first. Its destructor waits for a callback running
    // elsewhere, so the callback never writes to a closed eventfd.
    std::optional<std::stop_callback<WakeReader>> wakeOnStop_;
    FileIdentity identity_;
    mode_t mode_ = 0;
    // Set only for regular files; left empty for every other kind.
    std::optional<std::uint64_t> size_;
};

}  // namespace

std::unique_ptr<File> File::OpenForReading(const std::filesystem::path& path, std::stop_token stop)
{
    // O_NONBLOCK lets the open of a pipe return without a writer. O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        ThrowLastError();
    }
    return std::make_unique<PosixFile>(fd, std::move(stop));
}

std::shared_ptr<const Folder> Folder::Open(const std::filesystem::path& path)
{
    // An empty path opens the working folder; path_ still stays empty. Links are followed, unlike
    // in Enter.
    const int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ThrowLastError();
    }
    return std::make_shared<PosixFolder>(fd, path);
}

std::unique_ptr<File> File::CreateNew(const std::filesystem::path& path, const Folder* in)
{
    const InFolder at = Locate(path, in);
    // O_CREAT with O_EXCL fails on any existing name, a link included, so nothing existing is ever
    // opened. 0600 is narrowed further by the umask.
    const int fd =
        openat(at.folder, at.name(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        ThrowLastError();
    }
    return std::make_unique<PosixFile>(fd, std::stop_token());
}

std::unique_ptr<File> File::CreateNameless(const std::filesystem::path& destination, const Folder* in)
{
    // Naming it later goes through /proc; without it, no file is made that
    // could not be named.
    static const bool procMounted = access("/proc/self/fd", X_OK) == 0;
    if (!procMounted) {
        return nullptr;
    }
    // The folder of the destination: with in, "x/." comes down to "." in that folder; a bare
    // "name" gives "." in the working folder.
    const InFolder at = Locate(destination.parent_path() / ".", in);
    const int fd = openat(at.folder, at.name(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        // EOPNOTSUPP where the file system has no O_TMPFILE; EISDIR where the kernel does not know
        // the flag and sees only a folder.
        if (errno == EOPNOTSUPP || errno == EISDIR) {
            return nullptr;
        }
        ThrowLastError();
    }
    return std::make_unique<PosixFile>(fd, std::stop_token());
}

std::filesystem::path TemporaryFolder()
{
    std::error_code noFolder;
    std::filesystem::path folder = std::filesystem::temp_directory_path(noFolder);
    // On error, for example when TMPDIR names no folder, falls back to /tmp.
    return noFolder ? std::filesystem::path("/tmp") : folder;
}

std::unique_ptr<File> File::CreateScratch()
{
    const std::filesystem::path folder = TemporaryFolder();
    // O_EXCL with O_TMPFILE means this file can never be given a name.
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    // Where the file system has no nameless files: a name no one can guess,
    // removed at once.
    for (int attempt = 0;
         fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EEXIST) && attempt < 100; ++attempt) {
        std::random_device random;
        const std::filesystem::path name =
            folder / ("logivorn-" + std::to_string(random()) + "-" + std::to_string(random()) + ".tmp");
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Unlinked as soon as it exists, so it is gone once closed; the unlink result is not
            // checked.
            unlink(name.c_str());
        }
    }
    if (fd < 0) {
        ThrowLastError();
    }
    return std::make_unique<PosixFile>(fd, std::stop_token());
}

std::unique_ptr<File> File::OpenDeviceForWriting(const std::filesystem::path& path, PipeReader reader,
                                                 const Folder* in)
{
    const InFolder at = Locate(path, in);
    // Without in, links are followed, so a link to a device counts. With in, the link itself is
    // looked at and counts as nothing.
    const int noFollow = in != nullptr ? AT_SYMLINK_NOFOLLOW : 0;
    struct stat status {};
    // A missing name, a regular file, a folder or a link gives nothing, so nothing is ever created
    // or emptied here.
    if (fstatat(at.folder, at.name(), &status, noFollow) != 0 || S_ISREG(status.st_mode) ||
        S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode)) {
        return nullptr;
    }
    int fd;
    do {
        // With Require, O_NONBLOCK makes opening a pipe that has no reader fail at once. Without
        // it, the open blocks until a reader comes, and a signal during that wait is retried.
        fd = openat(at.folder, at.name(),
                    O_WRONLY | O_CLOEXEC | O_NOCTTY | (in != nullptr ? O_NOFOLLOW : 0) |
                        (reader == PipeReader::Require ? O_NONBLOCK : 0));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ThrowLastError();
    }
    // Back to blocking, because Write does not retry EAGAIN.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<PosixFile>(fd, std::stop_token());
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path)
{
    struct stat status {};
    // Follows links; any failure, not only a missing file, gives nothing.
    if (stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
}

std::optional<FilePlace> PlaceOf(const std::filesystem::path& path)
{
    if (const auto identity = IdentityOf(path)) {
        return FilePlace{*identity, {}};
    }
    // Below the deepest folder that exists, by the rest of the path; found
    // from the top, as a path being made is mostly missing.
    const std::string& whole = path.native();
    std::optional<FileIdentity> found = IdentityOf(path.is_absolute() ? "/" : ".");
    std::size_t rest = path.is_absolute() ? 1 : 0;
    for (std::size_t end = whole.find('/', rest); found && end != std::string::npos;
         end = whole.find('/', end + 1)) {
        // Skips doubled slashes: in "a//b", the slash right after the one just passed is only
        // stepped over.
        if (end == rest) {
            ++rest;
            continue;
        }
        const auto identity = IdentityOf(whole.substr(0, end));
        if (!identity) {
            break;
        }
        found = identity;
        rest = end + 1;
    }
    // Nothing when even the root or working folder cannot be looked at.
    if (!found) {
        return std::nullopt;
    }
    return FilePlace{*found, whole.substr(rest)};
}

std::vector<std::optional<FilePlace>> PlacesOf(const std::vector<std::filesystem::path>& paths)
{
    // A missing name in a folder that exists is placed by the folder, looked
    // up once for all its names rather than walked down to from the top
    // for each (a batch's new texts are mostly in a few folders).
    std::map<std::filesystem::path, std::optional<FileIdentity>> folders;
    std::vector<std::optional<FilePlace>> places;
    places.reserve(paths.size());
    for (const std::filesystem::path& path : paths) {
        if (const auto identity = IdentityOf(path)) {
            places.push_back(FilePlace{*identity, {}});
            continue;
        }
        const std::filesystem::path parent = path.parent_path();
        std::optional<FileIdentity> folder;
        // A bare name (no parent) or a path ending in a slash (no file name) is placed by PlaceOf.
        if (!parent.empty() && path.has_filename()) {
            auto [known, added] = folders.try_emplace(parent);
            if (added) {
                // A missing folder is cached too, as an empty identity, so it is looked up once
                // and its paths then go to PlaceOf.
                known->second = IdentityOf(parent);
            }
            folder = known->second;
        }
        places.push_back(folder ? std::optional(FilePlace{*folder, path.filename().native()})
                                : PlaceOf(path));
    }
    return places;
}

std::size_t LongestPath()
{
    // PATH_MAX counts the terminating null byte, hence one less.
    return PATH_MAX - 1;
}

void RemoveFile(const std::filesystem::path& path, const Folder* in)
{
    const InFolder at = Locate(path, in);
    // The result is ignored; flags 0 never remove a folder, and a link is removed itself.
    unlinkat(at.folder, at.name(), 0);
}

bool IsFolder(const std::filesystem::path& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder)
{
    struct Closer {
        void operator()(DIR* dir) const { closedir(dir); }
    };
    // Closer closes the stream on every path out, exceptions included.
    const std::unique_ptr<DIR, Closer> dir(opendir(folder.c_str()));
    if (!dir) {
        ThrowLastError();
    }
    std::vector<FolderEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on error; only errno, cleared before each call,
        // tells them apart.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                ThrowLastError();
            }
            return entries;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat status {};
        // File by default, which covers regular files, links that lead nowhere (the second fstatat
        // fails) and entries whose first fstatat fails.
        FolderEntry::Kind kind = FolderEntry::Kind::File;
        if (fstatat(dirfd(dir.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(status.st_mode)) {
                kind = FolderEntry::Kind::Folder;
            } else if (S_ISLNK(status.st_mode) && fstatat(dirfd(dir.get()), entry->d_name, &status, 0) == 0) {
                kind = S_ISREG(status.st_mode) ? FolderEntry::Kind::File : FolderEntry::Kind::Other;
            } else if (!S_ISLNK(status.st_mode) && !S_ISREG(status.st_mode)) {
                kind = FolderEntry::Kind::Other;
            }
        }
        entries.push_back({folder / entry->d_name, kind});
    }
}

std::error_code PermissionDenied()
{
    return std::make_error_code(std::errc::permission_denied);
}

Occupant OccupantOf(const std::filesystem::path& path, const Folder* in)
{
    const InFolder at = Locate(path, in);
    struct stat status {};
    if (fstatat(at.folder, at.name(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only a missing name is None; any other failure to look counts as Replaceable.
        return errno == ENOENT ? Occupant::None : Occupant::Replaceable;
    }
    // Links, pipes, folders and other non-regular entries count as Replaceable.
    if (!S_ISREG(status.st_mode)) {
        return Occupant::Replaceable;
    }
    // AT_EACCESS checks write access with the effective user and group.
    return faccessat(at.folder, at.name(), W_OK, AT_EACCESS) == 0 ? Occupant::Replaceable
                                                                  : Occupant::ReadOnly;
}

struct NewThreadsTakeNoSignals::Saved {
    // The calling thread's mask from before blocking, put back by the destructor.
    sigset_t mask;
};

// Blocks almost every signal in the calling thread. Threads started from it while this object
// lives inherit that mask, so the process's signals go to other threads.
NewThreadsTakeNoSignals::NewThreadsTakeNoSignals() : saved_(std::make_unique<Saved>())
{
    sigset_t all;
    sigfillset(&all);
    // Faults, and a broken pipe met by a write, stay with the thread that
    // causes them.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGPIPE}) {
        sigdelset(&all, fault);
    }
    // Changes only the calling thread's mask, saving the old one.
    pthread_sigmask(SIG_BLOCK, &all, &saved_->mask);
}

NewThreadsTakeNoSignals::~NewThreadsTakeNoSignals()
{
    // Restores the mask of whichever thread runs the destructor, so only the thread that made the
    // object gets its own mask back.
    pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr);
}

}  // namespace sys
