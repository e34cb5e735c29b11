/*
 * Names and packs a batch summary's texts into one zip archive. Names follow each text's path
 * below the summary's folder and are made unique in row order; PackTexts pairs them with files by
 * that same order.
 */
#include "texts_archive.h"

#include <algorithm>
#include <set>

#include "archive_logs.h"
#include "file_system.h"
#include "staged_file.h"
#include "utf8_path.h"
#include "zip_writer.h"

namespace logivorn {
namespace {

std::string NameBelow(const std::filesystem::path& folder, const std::filesystem::path& text)
{
    std::filesystem::path relative = text.lexically_relative(folder);
    // A text not below folder (empty or leading "..") is named by its file name: folder /a gives
    // "b/c.txt" for /a/b/c.txt and "c.txt" for /x/c.txt.
    if (relative.empty() || *relative.begin() == "..") {
        relative = text.filename();
    }
    std::string name;
    for (const std::filesystem::path& part : relative) {
        if (part != ".") {
            name += (name.empty() ? "" : "/") + SafeName(sys::Utf8Path(part));
        }
    }
    return name;
}

std::string Unique(const std::string& name, std::set<std::string>& taken)
{
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    // The number goes before the last dot only when it is in the last part: "b/log.txt" gives
    // "b/log (2).txt", "v1.2/log" gives "v1.2/log (2)".
    const std::size_t split =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? name.size() : dot;
    std::string unique = name;
    for (int n = 2; !taken.insert(unique).second; ++n) {
        unique = name.substr(0, split) + " (" + std::to_string(n) + ")" + name.substr(split);
    }
    return unique;
}

}  // namespace

bool HasTexts(const BatchSummary& summary)
{
    return std::any_of(summary.rows.begin(), summary.rows.end(),
                       [](const LogOutcome& row) { return row.HasText(); });
}

std::filesystem::path DefaultTextsArchive(const BatchSummary& summary)
{
    return summary.folder / "teksty.zip";
}

std::vector<std::string> TextsArchiveNames(const BatchSummary& summary)
{
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const LogOutcome& row : summary.rows) {
        if (row.HasText()) {
            names.push_back(Unique(NameBelow(summary.folder, row.output), taken));
        }
    }
    return names;
}

void PackTexts(const BatchSummary& summary, const std::filesystem::path& destination)
{
    const std::vector<std::string> names = TextsArchiveNames(summary);
    sys::StagedFile staged(destination);
    archive::ZipWriter zip(staged.Stream());
    std::size_t next = 0;
    // Rows are walked with the same HasText filter and order as TextsArchiveNames, so names[next]
    // belongs to this row.
    for (const LogOutcome& row : summary.rows) {
        if (row.HasText()) {
            sys::FileStream text(row.output, sys::FileStream::Mode::OpenRead);
            zip.Add(names[next++], text, std::filesystem::file_size(row.output));
        }
    }
    // The archive is finished before Commit, so the destination is replaced only by a whole
    // archive.
    zip.Finish();
    staged.Commit();
}

}  // namespace logivorn
