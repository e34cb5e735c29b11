#include "archive_logs.h"

#include "log_text.h"
#include "utf8_path.h"

namespace logivorn {
namespace {

constexpr char kLinkMember[] = "element archiwum jest dowiązaniem, nie plikiem";
constexpr char kNoLogInArchive[] = "w archiwum nie ma logów (*.zqs)";

}  // namespace

std::vector<ArchiveLog> LogsInArchive(const archive::ZipArchive& zip)
{
    std::vector<ArchiveLog> logs;
    const std::vector<archive::ZipMember>& members = zip.Members();
    for (std::size_t n = 0; n < members.size(); ++n) {
        const archive::ZipMember& member = members[n];
        if (member.folder || archive::IsSystemLitter(member.name) || !IsLogName(sys::PathFromUtf8(member.name))) {
            continue;
        }
        logs.push_back({n, MemberRefusal(member)});
    }
    return logs;
}

std::string MemberRefusal(const archive::ZipMember& member)
{
    return member.link ? kLinkMember : "";
}

std::string ArchiveFailure(const archive::ZipArchive& zip, bool holdsLogs, bool named)
{
    if (!zip.Damage().empty()) {
        return zip.Damage();
    }
    return !holdsLogs && named ? kNoLogInArchive : "";
}

}  // namespace logivorn
