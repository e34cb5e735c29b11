#pragma once

// Many logs as one batch, for every front end: which logs a list of names,
// folders and archives stands for, and the checks that keep their outputs
// apart.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "archive_logs.h"
#include "decode_command.h"

namespace logivorn {

class LogArchive;
class OutputTree;

struct BatchLog {
    // As the user named it, or as found below a folder or in an archive,
    // for messages.
    std::string name{};
    // Empty for standard input; the archive for a log inside one.
    std::filesystem::path log{};
    // Empty for standard output.
    std::filesystem::path output{};
    OutputLink link = OutputLink::Replace;
    // Known before it runs: the log only reports it.
    std::string failure{};
    // Known before it runs: no log, but the text of another log of the
    // batch, named beside it (a folder's files all selected); passed over
    // with this note, neither decoded nor failed.
    std::string passedOver{};
    // For a log inside an archive: the archive, open, and which member.
    std::shared_ptr<const LogArchive> archive{};
    std::size_t member = 0;
    // For a member of an archive inside the one named or found: the way to
    // that archive, "wewn.zip: ".
    std::string within{};
    // For a text below the folder of an archive's texts, or below the
    // folder named for the texts: the tree it is made in, shared by the
    // logs of that folder.
    std::shared_ptr<OutputTree> tree{};
    // False for a folder or an archive that failed as a whole: told like a
    // log, but not counted among the logs.
    bool countsAsLog = true;

    bool FromStandardInput() const { return log.empty(); }
    bool ToStandardOutput() const { return output.empty(); }
    bool InArchive() const { return archive != nullptr; }
};

// Where the texts of logs found in folders and archives go.
enum class TextsTo { Files, StandardOutput };

// What collecting logs says as it goes, and a stop that ends it (with
// sys::StoppedError) between entries, while an archive is read or an inner
// one inflated.
struct Collecting {
    std::stop_token stop{};
    // Where it looks now (a folder, an archive, "nest.zip: in.zip"), and how
    // many logs it has found so far.
    std::function<void(const std::string& looking, std::size_t found)> looking{};

    void At(const std::string& where, std::size_t found) const;
};

// What fails in the temporary folder (a scratch file that cannot be made
// or written) is said of it, not of the log or the archive.
[[noreturn]] void ThrowScratchFailure(const std::system_error& error);

// A log whose text goes to the file OutputPathFor names.
BatchLog LogToItsText(std::filesystem::path log, TextsTo to = TextsTo::Files);

// Appends every log below a folder, in the order of their paths, the logs
// of every archive there in its place, and every folder below it that
// cannot be read as a failure of its own, so that one bad entry costs only
// itself. Links to folders are not followed, so that the walk never loops.
void AppendLogsBelow(const std::filesystem::path& folder, std::vector<BatchLog>& logs,
                     TextsTo to = TextsTo::Files, const Collecting& collecting = {});

// The folder for the texts of an archive's logs: beside it, named as the
// archive without ".zip"; where that name would be no folder of its own
// (nothing, dots or spaces alone, a Windows device), "logi " and the
// archive's whole name.
std::filesystem::path FolderForArchive(const std::filesystem::path& archive);

// Appends a log for every *.zqs member of an archive, in the archive's
// order, each text below folder in the member's own folders (folders
// below folder's own, or below the archive's folder when folder is
// FolderForArchive's, are never reached through a link), or to standard
// output when folder is empty; then, for an archive read only in
// part, what is wrong with it as a failure of its own. The logs are read
// from the archive as they decode, never extracted. An archive the user
// named that holds no log is a failure too; one found in a folder or in
// another archive is not.
// Archives inside it (kMostNestedArchives deep in all) are taken as
// folders, their texts below a folder named as each, each inflated to a
// scratch file as the batch is collected; what all the nest's inner
// archives and their logs inflate to stays within the ratio the reader
// allows a member, counted against the outermost archive's size.
enum class ArchiveFound { Named, InFolder };
void AppendArchiveLogs(const std::filesystem::path& archive, const std::filesystem::path& folder,
                       std::vector<BatchLog>& logs, ArchiveFound found = ArchiveFound::Named,
                       const Collecting& collecting = {});

// Where a member's text goes below folder, or why it cannot go there: a
// name that would lead out of it (a root, a drive, ".."), that no system
// could take, or that makes a path longer than the system takes.
struct MemberOutput {
    std::filesystem::path path;
    std::string refusal;
};
MemberOutput MemberOutputPath(const std::filesystem::path& folder, std::string_view member);

// The logs that paths stand for: each file itself, each folder the logs
// below it, and each archive the logs in it; every text to the file
// OutputPathFor names, or below FolderForArchive. Clashing outputs are
// refused.
std::vector<BatchLog> CollectLogs(const std::vector<std::filesystem::path>& paths,
                                  const Collecting& collecting = {});

// The name of a log inside an archive, as the archive has it, after the
// way to it through archives inside ("wewn.zip: a.zqs"); empty for any
// other.
std::string MemberName(const BatchLog& log);

// The log's size, or its size inside its archive; 0 when unknown.
std::uint64_t LogSize(const BatchLog& log);

// Puts a log's text below the root of tree, made in it, as it was below
// the folder from (or under its own name when it was not below it): the
// texts of logs named with a folder for them, or sent to another folder.
void PutTextBelow(BatchLog& log, const std::shared_ptr<OutputTree>& tree, const std::filesystem::path& from);

// Whether a text can be made in folder: a file is made there and removed.
bool CanMakeTextsIn(const std::filesystem::path& folder);

// Decodes a log of a batch into its output file, as DecodeLogFileTo does,
// from its file, its archive, or standard input (input). A log whose text
// goes beside it is decoded by beside where that is given (a window's own
// decoder). What was known to fail before it ran fails here, and only
// here, for every front end.
DecodedLog DecodeBatchLog(const BatchLog& log, const ReadProgress& progress = {}, std::stop_token stop = {},
                          const Decoder& beside = {}, protect::ByteStream* input = nullptr);
// The same for a log whose text goes to a stream, as DecodeLog does.
LogVerdict DecodeBatchLogTo(const BatchLog& log, protect::ByteStream& output,
                            protect::ByteStream* input = nullptr);

// Two logs of a batch never share an output, and no log's output is another
// log of the batch: the later log, or the one whose output it is, is
// refused before anything is written. Files are told apart as the system
// does, after links, so names that differ (a link, a letter's case where
// the system ignores it) change nothing.
void RefuseClashingOutputs(std::vector<BatchLog>& logs);

}  // namespace logivorn
