#pragma once

// The few calls that differ between operating systems: open files, how a
// finished file takes another's place, and threads that leave the
// process's signals alone. Each system has one file of its own behind this.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "errors.h"
#include "quiet_threads.h"

namespace sys {

inline constexpr char zqStoppedMessage[] = "Przerwano";

// Raised when a stop was requested while a file was being read.
class StoppedError : public protect::Error {
public:
    StoppedError() : protect::Error(zqStoppedMessage) {}
};

// Which file a name leads to, whatever name or link reached it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// Where a path leads, as the system tells files apart: the file itself when
// it exists, else the nearest of its folders that exists and the rest of
// the path below it, in the form the system compares names (letter case
// folded where the system ignores it).
struct FilePlace {
    FileIdentity identity;
    std::string name;
    friend auto operator<=>(const FilePlace&, const FilePlace&) = default;
};

// A folder held open, so that files are made, replaced and removed in this
// very folder whatever becomes of the names that led to it: the folders of
// an output tree, entered one by one below the root the user named without
// ever following a link. On Windows, the folders on the way stay open and
// cannot be renamed or removed meanwhile, so their paths keep leading here.
class Folder {
public:
    // The folder at path, links followed: a root the user names. Raises
    // std::system_error.
    static std::shared_ptr<const Folder> Open(const std::filesystem::path& path);
    virtual ~Folder() = default;
    // The folder name in this one, made when missing (then made is set).
    // Raises LinkedFolder for a link (a junction, any reparse point) there,
    // std::system_error for any other failure.
    virtual std::shared_ptr<const Folder> Enter(const std::filesystem::path& name, bool& made) const = 0;
    // Removes the folder name in this one when it is empty and no link;
    // false when it stays.
    virtual bool RemoveIfEmpty(const std::filesystem::path& name) const = 0;
    // As it was reached.
    virtual const std::filesystem::path& Path() const = 0;
};

// A folder of an output tree that is a link: never followed.
class LinkedFolder : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An open file. Failures raise std::system_error with the system's code;
// a stop requested while a read waits raises StoppedError.
class File {
public:
    // Others may read the file while it is open, not write it. Opening a
    // pipe never waits for its writer, and a read that waits for data ends
    // as soon as stop is requested.
    static std::unique_ptr<File> OpenForReading(const std::filesystem::path& path, std::stop_token stop = {});
    // A new file that only its owner may read or write; never an existing
    // file or the target of a link. With in, the file is made in that
    // folder, under path's file name.
    static std::unique_ptr<File> CreateNew(const std::filesystem::path& path, const Folder* in = nullptr);
    // A new file in destination's folder (with in, in that folder) that
    // has no name at all until NameAs gives it one, and only its owner may
    // open: nothing of it remains should the process die. Nothing where the
    // system or that folder's file system has no nameless files.
    static std::unique_ptr<File> CreateNameless(const std::filesystem::path& destination,
                                                const Folder* in = nullptr);
    // A file of this user's own in the temporary folder, for bytes to be
    // read back (from offset 0, as ReadAt reads), that no other user can
    // open and that is gone once closed, on every path; nameless where the
    // system allows.
    static std::unique_ptr<File> CreateScratch();
    // An existing file that is neither a regular file nor a folder (a
    // device, a pipe), links followed, opened for writing as it is: never
    // created, emptied or replaced. Nothing when path leads to no such file.
    // A pipe without a reader is waited for, or fails at once. With in,
    // path's file name in that folder, and a link there is no device.
    enum class PipeReader { WaitFor, Require };
    static std::unique_ptr<File> OpenDeviceForWriting(const std::filesystem::path& path, PipeReader reader,
                                                      const Folder* in = nullptr);

    virtual ~File() = default;
    // Up to count bytes; 0 only at the end.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Up to count bytes from offset of a file, without moving on; 0 only
    // at the end. Several threads may read at once.
    virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const = 0;
    // All count bytes.
    virtual void Write(const void* buffer, std::size_t count) = 0;
    // The size when opened; nothing for a pipe or a device.
    virtual std::optional<std::uint64_t> Size() const = 0;
    virtual FileIdentity Identity() const = 0;
    // Asks the system to start writing bytes [from, to) out to the device,
    // without waiting; a hint, so failure is ignored.
    virtual void StartWriteBack(std::uint64_t from, std::uint64_t to) = 0;
    // Gives this complete nameless file the name path (with in, path's file
    // name in that folder), with the rights MoveIntoPlace gives a new file;
    // false, changing nothing, where something is there already.
    virtual bool NameAs(const std::filesystem::path& path, const File* like, const Folder* in = nullptr) = 0;
    // Puts this complete file, created at temporary, in destination's
    // place, and keeps it open there. It takes the access rights of the
    // file it replaces, or for a new one those of like (when given) within the system's
    // defaults, and where the file it replaces has wider rights than
    // those, or is another user's, the narrower ones: never wider. A link at
    // destination is replaced itself. With in, both names are in that
    // folder.
    virtual void MoveIntoPlace(const std::filesystem::path& temporary,
                               const std::filesystem::path& destination, const File* like,
                               const Folder* in = nullptr) = 0;
};

// The folder where CreateScratch makes its files.
std::filesystem::path TemporaryFolder();

// The file a path leads to, following links; nothing when there is none.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// Where path leads; nothing when none of its folders exists.
std::optional<FilePlace> PlaceOf(const std::filesystem::path& path);

// The places of many paths, as PlaceOf gives each; where looking a missing
// name up costs a read of its whole folder (Windows' names under Wine),
// each folder is read once instead, and a name missing there is placed by
// its folder alone.
std::vector<std::optional<FilePlace>> PlacesOf(const std::vector<std::filesystem::path>& paths);

// The length of the longest path the system takes, in its own units
// (bytes on Linux, UTF-16 units on Windows), absolute paths counted whole.
std::size_t LongestPath();

// Removes the file at path, or with in path's file name in that folder,
// where it can.
void RemoveFile(const std::filesystem::path& path, const Folder* in = nullptr);

// An entry of a folder, as a walk through folders needs it.
struct FolderEntry {
    enum class Kind { File, Folder, Other };
    std::filesystem::path path;
    // A link counts as what it leads to, except that a link to a folder is
    // Other, so that a walk never loops; one that leads nowhere is a File,
    // whose opening will say why.
    Kind kind;
};

// Whether path leads to a folder, links followed.
bool IsFolder(const std::filesystem::path& path);

// The entries of a folder, in no order; raises std::system_error when the
// folder cannot be read.
std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder);

// What is at path, as far as replacing it goes: nothing, something this
// user may replace (a link, itself; a file the user may write), or a file
// the user may not write. With in, path's file name in that folder.
enum class Occupant { None, Replaceable, ReadOnly };
Occupant OccupantOf(const std::filesystem::path& path, const Folder* in = nullptr);
// Why such a file is not replaced, in the system's own words.
std::error_code PermissionDenied();

}  // namespace sys
