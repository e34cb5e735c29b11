#pragma once

// How a window's program starts, for every toolkit: what its arguments ask
// for, and how long a start waits to hand its files to the window of an
// earlier one.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace logivorn {

struct WindowStart {
    // The help ("/?", "-h", "--help") or the version ("-v", "--version"),
    // shown instead of a window; none when the arguments name files.
    std::optional<std::string> notice;
    // Which arguments name files: all but a first "--", which ends the
    // options.
    std::vector<std::size_t> files;
};

// arguments are the program's, without its own name and the toolkit's
// options; program is the name the help gives ("LogiVorn.exe").
WindowStart ReadWindowStart(const std::vector<std::string>& arguments, std::string_view program);

// How long a start with files waits for the window of an earlier start to
// take them: the first start of a session hands them over only to a window
// already listening; a later one waits while the first's window starts.
std::chrono::milliseconds HandOverWait(bool firstStart);

}  // namespace logivorn
