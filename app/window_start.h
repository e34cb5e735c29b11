#pragma once

// How a window's program starts, for every toolkit: what its arguments ask
// for, and how long a start waits to hand its files to the window of an
// earlier one.

#include <chrono>
#include <cstddef>
#include <filesystem>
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
    // options, and a first kShowOption.
    std::vector<std::size_t> files;
    // The files are to be read, not decoded beside them: the first
    // argument is kShowOption.
    bool readOnly = false;
};

// The files are decoded for reading alone, into the viewer: the desktop's
// „Pokaż” on logs, archives and folders.
inline constexpr std::string_view kShowOption = "--show";

// arguments are the program's, without its own name and the toolkit's
// options; program is the name the help gives ("LogiVorn.exe").
WindowStart ReadWindowStart(const std::vector<std::string>& arguments, std::string_view program);

// What a start hands to the window of an earlier one: each name made
// absolute, in the system's own characters, ended by a NUL, the one
// character no name holds, so that a newline or anything else in a name
// stays part of it.
using HandOver = std::filesystem::path::string_type;
HandOver HandOverMessage(const std::vector<std::filesystem::path>& files);

// The names in what a later start handed over, of which the window takes
// the first kMostHandedOver bytes: whole names alone, each ended by its
// NUL (one that the bound cut short is dropped); cut tells that it did.
struct ReceivedNames {
    std::vector<std::filesystem::path> names;
    bool cut = false;
};
ReceivedNames ReadHandOver(std::basic_string_view<HandOver::value_type> message);

// How long a start with files waits for the window of an earlier start to
// take them: the first start of a session hands them over only to a window
// already listening; a later one waits while the first's window starts.
std::chrono::milliseconds HandOverWait(bool firstStart);

}  // namespace logivorn
