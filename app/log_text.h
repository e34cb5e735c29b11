#pragma once

// What every decode of a log shares, whatever it reads from.

#include <cstdint>

namespace logivorn {

inline constexpr char16_t kBuiltInPassphrase[] = u"rxkB7Przesylanie";
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// Whether a text read is verified: tagged, or empty with nothing to check.
inline bool IsVerifiedText(bool tagged, std::uint64_t payloadBytes)
{
    return tagged || payloadBytes == 0;
}

}  // namespace logivorn
