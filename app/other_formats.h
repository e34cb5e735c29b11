#pragma once

// Files that are other containers (7-Zip, RAR, gzip, bzip2, xz, Zstandard,
// tar, cabinet) rather than logs: named as what they are, with what to do,
// rather than called damaged logs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace logivorn {

// Enough of a file's first bytes to tell every format below (tar's mark
// lies at 257).
inline constexpr std::size_t kFormatHeadBytes = 262;

// What is said of the file named file (UTF-8) whose first bytes are head,
// when they are the mark of another container; nothing otherwise.
std::optional<std::string> OtherFormatMessage(std::string_view file, std::span<const std::uint8_t> head);

}  // namespace logivorn
