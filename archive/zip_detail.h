#pragma once

// What the zip reader's directory and its inflating share, inside the
// archive library.

#include <cstdint>
#include <optional>
#include <string_view>

#include "zip_archive.h"

namespace archive::detail {

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;

// Whether bytes inflated from compressed ones go beyond the ratio that logs
// never reach.
inline bool InflatesBeyondReason(std::uint64_t inflated, std::uint64_t compressed)
{
    return inflated > kZipRatioFreeBytes && inflated / kZipMaxRatio > compressed;
}

std::uint32_t Crc32(std::string_view bytes);

// How long the deflated data at offset is, found by inflating it to its
// end; nothing when it does not end well before the archive does, or
// inflates beyond reason on the way, or cannot be inflated here.
std::optional<std::uint64_t> DeflatedLength(const RandomAccess& bytes, std::uint64_t offset);

}  // namespace archive::detail
