#pragma once

// Which members of an archive are logs, the same in every front end.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zip_archive.h"

namespace logivorn {

// A log in an archive: its member, and why it cannot be decoded, if so.
struct ArchiveLog {
    std::size_t member = 0;
    std::string failure;
};

// The members named *.zqs, in the order of the archive's directory, but for
// folders and what systems add beside the files they pack. A link is listed,
// to fail.
std::vector<ArchiveLog> LogsInArchive(const archive::ZipArchive& zip);

// How deep archives may lie inside one another, the outermost counted.
inline constexpr int kMostNestedArchives = 3;

// The members named *.zip, likewise: archives inside the archive.
std::vector<std::size_t> ArchivesInArchive(const archive::ZipArchive& zip);

// Why a member cannot be read as a log or an archive, or "": it is a link,
// or its name would lead out of the folder made for the archive.
std::string MemberRefusal(const archive::ZipMember& member);

// A member's name as a path below the folder made for its archive, its
// folders joined by "/" ("." and empty ones dropped), each made a SafeName;
// nothing for a name that would lead out of it (a root, a drive, "..") or
// that no system could take (a colon, a control character).
std::optional<std::string> PathBelowArchive(std::string_view member);

// A name made from an archive's or a member's name (UTF-8), as every
// system's file manager, Explorer among them, handles it: a character that
// a system refuses in a name (\ / : * ? " < > | and controls) or that
// reorders or hides what is shown (the bidirectional controls) becomes
// "_", and so does each final dot or space, which Windows would drop; a
// name that Windows takes for a device (CON PRN AUX NUL COM1-9 LPT1-9
// CONIN$ CONOUT$, in any case, with any extension or trailing spaces) gets
// "_" in front.
std::string SafeName(std::string_view name);
bool IsWindowsDeviceName(std::string_view name);

// What is said of the archive itself after its logs, if anything: that it
// is damaged, or, when the user named it (not met in a folder), that it
// holds no log.
std::string ArchiveFailure(const archive::ZipArchive& zip, bool holdsLogs, bool named);

}  // namespace logivorn
