#include "log_batch.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "file_system.h"
#include "utf8_path.h"

namespace logivorn {

using protect::Utf8Path;

BatchLog LogToItsText(std::filesystem::path log)
{
    std::filesystem::path output = OutputPathFor(log);
    return {Utf8Path(log), std::move(log), std::move(output), OutputLink::Replace, {}};
}

namespace {

void CollectBelow(const std::filesystem::path& folder, std::vector<BatchLog>& logs,
                  const std::function<BatchLog(std::filesystem::path)>& make)
{
    std::vector<protect::FolderEntry> entries;
    try {
        entries = protect::ListFolder(folder);
    } catch (const std::system_error& error) {
        const std::string name = Utf8Path(folder);
        logs.push_back({name, folder, {}, OutputLink::Replace,
                        "Cannot read folder \"" + name + "\". " + error.code().message()});
        return;
    }
    for (const protect::FolderEntry& entry : entries) {
        if (entry.kind == protect::FolderEntry::Kind::Folder) {
            CollectBelow(entry.path, logs, make);
        } else if (entry.kind == protect::FolderEntry::Kind::File && IsLogName(entry.path)) {
            logs.push_back(make(entry.path));
        }
    }
}

}  // namespace

void AppendLogsBelow(const std::filesystem::path& folder, std::vector<BatchLog>& logs,
                     const std::function<BatchLog(std::filesystem::path)>& make)
{
    std::vector<BatchLog> below;
    CollectBelow(folder, below, make);
    std::sort(below.begin(), below.end(), [](const BatchLog& a, const BatchLog& b) { return a.log < b.log; });
    std::move(below.begin(), below.end(), std::back_inserter(logs));
}

std::vector<BatchLog> CollectLogs(const std::vector<std::filesystem::path>& paths)
{
    std::vector<BatchLog> logs;
    for (const std::filesystem::path& path : paths) {
        if (protect::IsFolder(path)) {
            AppendLogsBelow(path, logs, LogToItsText);
        } else {
            logs.push_back(LogToItsText(path));
        }
    }
    RefuseClashingOutputs(logs);
    return logs;
}

void RefuseClashingOutputs(std::vector<BatchLog>& logs)
{
    std::map<protect::FileIdentity, std::size_t> inputs;
    for (std::size_t n = 0; n < logs.size(); ++n) {
        if (!logs[n].FromStandardInput() && logs[n].failure.empty()) {
            if (const auto identity = protect::IdentityOf(logs[n].log)) {
                inputs.emplace(*identity, n);
            }
        }
    }
    std::set<protect::FilePlace> claimed;
    for (std::size_t n = 0; n < logs.size(); ++n) {
        BatchLog& log = logs[n];
        if (log.ToStandardOutput() || !log.failure.empty()) {
            continue;
        }
        const auto place = protect::PlaceOf(log.output);
        if (!place) {
            continue;
        }
        const std::string cannotCreate = "Cannot create file \"" + Utf8Path(log.output) + "\". ";
        if (!claimed.insert(*place).second) {
            log.failure = cannotCreate + "It holds the text of an earlier log of this command";
        } else if (const auto input = inputs.find(place->identity);
                   place->name.empty() && input != inputs.end() && input->second != n) {
            log.failure = cannotCreate + "It is another log of this command";
        }
    }
}

}  // namespace logivorn
