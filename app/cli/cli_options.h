#pragma once

// logivorn-cli's command line, read the GNU way.

#include <optional>
#include <string>
#include <vector>

namespace logivorn {

struct CliOptions {
    bool toStdout = false;
    bool help = false;
    bool version = false;
    bool recursive = false;
    // Files decoded at once; 0 for one per processor core.
    unsigned jobs = 0;
    std::optional<std::string> output;
    std::optional<std::string> encodeInput;
    std::vector<std::string> operands;
};

// Whether -o names a folder for the texts: one that ends in "/" (or "\"),
// or one that is there. Such a folder takes the texts of many logs, and of
// folders walked with -r, keeping the folders below each folder named.
bool OutputIsFolder(const std::string& output);

// Reads the arguments (the program's name first): options and files in any
// order, "--opt=value" or "--opt value", long options shortened to any
// unambiguous start, short ones grouped ("-cr"), "--" ending the options and
// "-" a file. Returns the message for a misuse.
std::optional<std::string> ParseCliArguments(const std::vector<std::string>& arguments, CliOptions& options);

}  // namespace logivorn
