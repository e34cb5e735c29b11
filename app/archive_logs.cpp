#include "archive_logs.h"

#include <algorithm>

#include "log_text.h"
#include "utf8_path.h"

namespace logivorn {
namespace {

constexpr char kLinkMember[] = "element archiwum jest dowiązaniem, nie plikiem";
constexpr char kNoLogInArchive[] = "w archiwum nie ma logów (*.zqs)";

// The members that are files packed under a name that named says is of
// their kind: no folders, nothing a system added beside the files.
template <typename NamedAs>
std::vector<std::size_t> FilesNamedAs(const archive::ZipArchive& zip, NamedAs named)
{
    std::vector<std::size_t> found;
    const std::vector<archive::ZipMember>& members = zip.Members();
    for (std::size_t n = 0; n < members.size(); ++n) {
        const archive::ZipMember& member = members[n];
        if (!member.folder && !archive::IsSystemLitter(member.name) && named(sys::PathFromUtf8(member.name))) {
            found.push_back(n);
        }
    }
    return found;
}

}  // namespace

std::vector<ArchiveLog> LogsInArchive(const archive::ZipArchive& zip)
{
    std::vector<ArchiveLog> logs;
    for (const std::size_t n : FilesNamedAs(zip, IsLogName)) {
        logs.push_back({n, MemberRefusal(zip.Members()[n])});
    }
    return logs;
}

std::vector<std::size_t> ArchivesInArchive(const archive::ZipArchive& zip)
{
    return FilesNamedAs(zip, IsArchiveName);
}

std::string MemberRefusal(const archive::ZipMember& member)
{
    if (member.link) {
        return kLinkMember;
    }
    return PathBelowArchive(member.name) ? "" : kUnsafeMemberName;
}

std::optional<std::string> PathBelowArchive(std::string_view member)
{
    if (member.empty() || member.front() == '/' || member.front() == '\\') {
        return std::nullopt;
    }
    std::string relative;
    while (!member.empty()) {
        const std::size_t end = member.find_first_of("/\\");
        const std::string_view part = member.substr(0, end);
        member.remove_prefix(end == std::string_view::npos ? member.size() : end + 1);
        // A colon is a drive, or on Windows a file's hidden stream.
        if (part == ".." || std::any_of(part.begin(), part.end(), [](char c) {
                return c == ':' || static_cast<unsigned char>(c) < 0x20;
            })) {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            relative.append(relative.empty() ? "" : "/").append(part);
        }
    }
    if (relative.empty()) {
        return std::nullopt;
    }
    return relative;
}

std::string ArchiveFailure(const archive::ZipArchive& zip, bool holdsLogs, bool named)
{
    if (!zip.Damage().empty()) {
        return zip.Damage();
    }
    return !holdsLogs && named ? kNoLogInArchive : "";
}

}  // namespace logivorn
