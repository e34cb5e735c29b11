/*
 * Names a log's files and words its outcome. Extensions are compared case-blind, a log's name
 * gives its text's name by swapping every ".zqs" for ".txt", and messages append a note in
 * parentheses when one is given.
 */
#include "log_text.h"

#include <algorithm>
#include <cctype>

#include "messages.h"
#include "utf8_path.h"

namespace logivorn {

bool IsLogName(const std::filesystem::path& path)
{
    // extension() gives only the last extension with its dot; a file named just ".zqs" has an
    // empty extension, so it is not taken as a log.
    return MatchesIgnoringCase(sys::Utf8Path(path.extension()), kLogExtension);
}

bool IsArchiveName(const std::filesystem::path& path)
{
    return MatchesIgnoringCase(sys::Utf8Path(path.extension()), ".zip");
}

bool MatchesIgnoringCase(std::string_view text, std::string_view pattern)
{
    // With both ranges given, std::equal is false whenever the lengths differ.
    return std::equal(text.begin(), text.end(), pattern.begin(), pattern.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

std::string OutputNameFor(std::string_view logName)
{
    std::string output;
    bool replaced = false;
    // Every position is tried: "a.ZQS.bak" gives "a.txt.bak", and "a.bak" has ".txt" appended.
    // Near the end, the shorter substring fails on length.
    for (std::size_t n = 0; n < logName.size();) {
        if (MatchesIgnoringCase(logName.substr(n, kLogExtension.size()), kLogExtension)) {
            output += kTextExtension;
            n += kLogExtension.size();
            replaced = true;
        } else {
            output += logName[n++];
        }
    }
    if (!replaced) {
        output += kTextExtension;
    }
    return output;
}

std::string DecodedMessageFor(std::string_view output)
{
    return messages::kDecodedMessage + std::string(output);
}

namespace {

std::string WithNote(std::string text, std::string_view note)
{
    return note.empty() ? text : text + " (" + std::string(note) + ")";
}

}  // namespace

std::string UnverifiedMessageFor(std::string_view output, std::string_view note)
{
    std::string message = std::string(messages::kUnverifiedWarning) + ": " + std::string(output);
    message[0] = 'O';
    return WithNote(std::move(message), note);
}

std::string DecodedDetailFor(std::string_view output, std::string_view note)
{
    return WithNote(std::string(output), note);
}

}  // namespace logivorn
