#pragma once

// logivorn-cli's decoding of many logs: in the order given, or several at
// once with their messages still in that order.

#include <optional>
#include <string>
#include <vector>

namespace logivorn {

struct BatchSettings {
    bool toStdout = false;
    bool recursive = false;
    // Logs decoded at once; 0 for one per processor core.
    unsigned jobs = 0;
    // Where the one log's text goes: a file, or "-" for standard output.
    std::optional<std::string> output;
};

// The exit statuses of a batch; 2 is left for misuse.
enum BatchStatus { kBatchDecoded = 0, kBatchFailed = 1, kBatchUnverified = 3 };

// Decodes the logs named ("-": standard input to standard output; folders,
// with recursive, every *.zqs below them), each failure reported and the
// next log decoded all the same. Returns the exit status: a failure
// outweighs a text without a digest.
int RunBatch(const std::vector<std::string>& names, const BatchSettings& settings);

}  // namespace logivorn
