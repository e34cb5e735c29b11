#pragma once

// Many logs as one batch, for every front end: which logs a list of names
// and folders stands for, and the checks that keep their outputs apart.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "decode_command.h"

namespace logivorn {

struct BatchLog {
    // As the user named it, or as found below a folder, for messages.
    std::string name;
    // Empty for standard input.
    std::filesystem::path log;
    // Empty for standard output.
    std::filesystem::path output;
    OutputLink link = OutputLink::Replace;
    // Known before it runs: the log only reports it.
    std::string failure;

    bool FromStandardInput() const { return log.empty(); }
    bool ToStandardOutput() const { return output.empty(); }
};

// A log whose text goes to the file OutputPathFor names.
BatchLog LogToItsText(std::filesystem::path log);

// Appends every log below a folder, made into a batch's log by make, in the
// order of their paths, and every folder below it that cannot be read as a
// failure of its own, so that one bad entry costs only itself. Links to
// folders are not followed, so that the walk never loops.
void AppendLogsBelow(const std::filesystem::path& folder, std::vector<BatchLog>& logs,
                     const std::function<BatchLog(std::filesystem::path)>& make);

// The logs that paths stand for: each file itself, and each folder the logs
// below it; every text to the file OutputPathFor names. Clashing outputs
// are refused.
std::vector<BatchLog> CollectLogs(const std::vector<std::filesystem::path>& paths);

// Two logs of a batch never share an output, and no log's output is another
// log of the batch: the later log, or the one whose output it is, is
// refused before anything is written. Files are told apart as the system
// does, after links, so names that differ (a link, a letter's case where
// the system ignores it) change nothing.
void RefuseClashingOutputs(std::vector<BatchLog>& logs);

}  // namespace logivorn
