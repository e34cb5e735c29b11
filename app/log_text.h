#pragma once

// What every decode of a log shares, whatever it reads from.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace logivorn {

inline constexpr char16_t kBuiltInPassphrase[] = u"rxkB7Przesylanie";
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";
inline constexpr std::string_view kLogExtension = ".zqs";
inline constexpr std::string_view kTextExtension = ".txt";

// Whether two texts are equal but for the case of ASCII letters.
bool MatchesIgnoringCase(std::string_view text, std::string_view pattern);

// Whether a file is named as a log: its extension is ".zqs", in any case.
bool IsLogName(const std::filesystem::path& path);
// Whether a file is named as a zip archive: its extension is ".zip", in
// any case.
bool IsArchiveName(const std::filesystem::path& path);

// The name of a log's text, from the log's file name (UTF-8): every ".zqs"
// in it (any letter case) replaced by ".txt", or ".txt" appended to a name
// without one, so that a decode never writes over its own input.
std::string OutputNameFor(std::string_view logName);

// The confirmation of a decoded text, and the warning said in its place for
// a text without a digest, naming the output (UTF-8).
std::string DecodedMessageFor(std::string_view output);
std::string UnverifiedMessageFor(std::string_view output);

// Whether a text read is verified: tagged, or empty with nothing to check.
inline bool IsVerifiedText(bool tagged, std::uint64_t payloadBytes)
{
    return tagged || payloadBytes == 0;
}

}  // namespace logivorn
