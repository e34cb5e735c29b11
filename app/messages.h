#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace logivorn {

// An error message as shown to the user: a full stop is added when the
// message ends in a character above "." in code order (a letter or digit,
// but not ".", "!", ")" or a space).
std::string DisplayMessage(std::string message);

// What the user reads of a failure: its own message, or for memory that
// ran out words of ours rather than the library's name for it.
std::string FailureText(const std::exception& error);

// Why a log's text cannot be made at output (UTF-8): the text of an earlier
// log of the same command goes there, or one of its logs lies there.
std::string HoldsAnEarlierTextMessage(std::string_view output);
// The page's word for the same: a text whose path in the archive of texts
// an earlier log's text takes.
std::string TakenInTheArchiveOfTextsMessage(std::string_view path);
std::string IsAnotherLogMessage(std::string_view output);

// A folder named to be decoded, in which no log (.zqs) was found, below it
// or in its archives.
std::string FolderWithoutLogsMessage(const std::filesystem::path& folder);

// Why a file named beside the log whose text it is was passed over.
std::string OwnTextPassedOverMessage(std::string_view log);

// The application's title from its executable: the file name up to its
// first ".", every character after the first in lower case.
std::string ApplicationTitle(const std::filesystem::path& executable);

inline constexpr char kVersion[] = "1.0.0.0";

}  // namespace logivorn
