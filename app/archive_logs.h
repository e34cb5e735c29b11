#pragma once

// Which members of an archive are logs, the same in every front end.

#include <cstddef>
#include <string>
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

// Why a member cannot be read as a log or an archive, or "": it is a link.
std::string MemberRefusal(const archive::ZipMember& member);

// What is said of the archive itself after its logs, if anything: that it
// is damaged, or, when the user named it (not met in a folder), that it
// holds no log.
std::string ArchiveFailure(const archive::ZipArchive& zip, bool holdsLogs, bool named);

}  // namespace logivorn
