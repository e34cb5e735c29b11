#pragma once

// Files that are other containers (7-Zip, RAR, gzip, bzip2, xz, Zstandard,
// tar, cabinet) rather than logs: named as what they are, with what to do,
// rather than called damaged logs (log_repair.h says it).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace logivorn {

// Enough of a file's first bytes to tell every format below (tar's mark
// lies at 257).
inline constexpr std::size_t kFormatHeadBytes = 262;

// What a file whose first bytes are head is, when they are the mark of
// another container ("archiwum 7-Zip"); nothing otherwise.
std::optional<std::string> OtherFormatKind(std::span<const std::uint8_t> head);

}  // namespace logivorn
