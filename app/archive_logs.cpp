/*
 * Picks out the members of a zip archive that are logs or nested archives, and turns member names
 * into relative paths a file system will take. FilesNamedAs filters members through a name
 * predicate. LogsInArchive pairs each log with MemberRefusal, which refuses links and any name
 * that PathBelowArchive rejects. PathBelowArchive splits a name at either slash and cleans each
 * part with SafeName, which replaces refused characters and guards device names through
 * IsWindowsDeviceName. ArchiveFailure gives what is said of the archive itself.
 */
#include "archive_logs.h"

#include <algorithm>
#include <cctype>

#include "log_text.h"
#include "messages.h"
#include "utf8_path.h"

namespace logivorn {
namespace {

// The members that are files packed under a name that named says is of
// their kind: no folders, nothing a system added beside the files.
template <typename NamedAs>
std::vector<std::size_t> FilesNamedAs(const archive::ZipArchive& zip, NamedAs named)
{
    // Indices into Members(), kept in directory order.
    std::vector<std::size_t> found;
    const std::vector<archive::ZipMember>& members = zip.Members();
    for (std::size_t n = 0; n < members.size(); ++n) {
        const archive::ZipMember& member = members[n];
        if (!member.folder && !archive::IsSystemLitter(member.name) &&
            named(sys::PathFromUtf8(member.name))) {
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
    // A link is reported as a link even when its name is also unsafe.
    if (member.link) {
        return messages::kLinkMember;
    }
    // Only whether a path exists matters here; the path itself is dropped.
    return PathBelowArchive(member.name) ? "" : messages::kUnsafeMemberName;
}

std::optional<std::string> PathBelowArchive(std::string_view member)
{
    // An empty name, or one starting with either slash (a root), is refused outright.
    if (member.empty() || member.front() == '/' || member.front() == '\\') {
        return std::nullopt;
    }
    std::string relative;
    while (!member.empty()) {
        // Both separators split, so "a\b/c" yields the parts a, b and c.
        const std::size_t end = member.find_first_of("/\\");
        const std::string_view part = member.substr(0, end);
        // When no separator is left, the rest of the name is consumed: "2026//a.zqs" gives "2026",
        // "" and "a.zqs".
        member.remove_prefix(end == std::string_view::npos ? member.size() : end + 1);
        // A colon is a drive, or on Windows a file's hidden stream.
        if (part == ".." || std::any_of(part.begin(), part.end(), [](char c) {
                // A colon or a control byte refuses the whole name instead of being replaced.
                return c == ':' || static_cast<unsigned char>(c) < 0x20;
            })) {
            return std::nullopt;
        }
        // "./a//b" becomes "a/b".
        if (!part.empty() && part != ".") {
            relative.append(relative.empty() ? "" : "/").append(SafeName(part));
        }
    }
    // A name made only of "." and separators, such as "./", leads nowhere and is refused.
    if (relative.empty()) {
        return std::nullopt;
    }
    return relative;
}

bool IsWindowsDeviceName(std::string_view name)
{
    std::string stem(name.substr(0, name.find('.')));
    // When the stem is all spaces, npos + 1 wraps to 0 and erases everything; "con .txt" gives the
    // stem "CON".
    stem.erase(stem.find_last_not_of(' ') + 1);
    for (char& c : stem) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
        stem == "CONOUT$") {
        return true;
    }
    // COM and LPT take the digits 1-9 and the superscripts ¹ ² ³.
    if (!stem.starts_with("COM") && !stem.starts_with("LPT")) {
        return false;
    }
    // The superscripts are two bytes in UTF-8, so they are compared as strings; "COM10" has two
    // digits and is not a device.
    const std::string_view number = std::string_view(stem).substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\u00B9" ||
           number == "\u00B2" || number == "\u00B3";
}

std::string SafeName(std::string_view name)
{
    // U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069, in UTF-8.
    static constexpr std::string_view kBidiControls[] = {"\u061C", "\u200E", "\u200F", "\u202A",
                                                         "\u202B", "\u202C", "\u202D", "\u202E",
                                                         "\u2066", "\u2067", "\u2068", "\u2069"};
    std::string safe;
    for (std::size_t n = 0; n < name.size();) {
        const std::string_view rest = name.substr(n);
        const auto bidi =
            std::find_if(std::begin(kBidiControls), std::end(kBidiControls),
                         [rest](std::string_view control) { return rest.starts_with(control); });
        // A bidirectional control of two or three bytes becomes a single "_".
        if (bidi != std::end(kBidiControls)) {
            safe += '_';
            n += bidi->size();
            continue;
        }
        const auto c = static_cast<unsigned char>(name[n++]);
        const bool refused =
            c < 0x20 || c == 0x7F || std::string_view("\\/:*?\"<>|").find(char(c)) != std::string_view::npos;
        // C1 controls, U+0080 to U+009F: C2 80 to C2 9F.
        if (c == 0xC2 && n < name.size() && static_cast<unsigned char>(name[n]) >= 0x80 &&
            static_cast<unsigned char>(name[n]) <= 0x9F) {
            safe += '_';
            ++n;
            continue;
        }
        safe += refused ? '_' : char(c);
    }
    // Trailing dots and spaces are replaced from the end back: "a. ." becomes "a___".
    for (std::size_t end = safe.size(); end > 0 && (safe[end - 1] == '.' || safe[end - 1] == ' '); --end) {
        safe[end - 1] = '_';
    }
    // The device check runs on the cleaned name: "nul.txt" becomes "_nul.txt".
    return IsWindowsDeviceName(safe) ? "_" + safe : safe;
}

std::string ArchiveFailure(const archive::ZipArchive& zip, bool holdsLogs, bool named)
{
    // Damage is reported in preference to the lack of logs.
    if (!zip.Damage().empty()) {
        return zip.Damage();
    }
    return !holdsLogs && named ? messages::kNoLogInArchive : "";
}

}  // namespace logivorn
