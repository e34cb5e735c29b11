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
// a text without a digest, naming the output (UTF-8), and after it, when
// given, why it has none ("… bez sprawdzenia: a.txt (plik jest pusty)").
std::string DecodedMessageFor(std::string_view output);
std::string UnverifiedMessageFor(std::string_view output, std::string_view note = {});
// What a summary's row says of a decoded log: its text, and what was
// mended of a repaired one ("a.txt (naprawiono: …)").
std::string DecodedDetailFor(std::string_view output, std::string_view note);

}  // namespace logivorn
