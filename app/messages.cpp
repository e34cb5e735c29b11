/*
 * Builds the texts the user reads: error messages ended with a full stop, failure wording, file
 * and folder messages, and the title taken from the executable's name.
 */
#include "messages.h"
#include "file_messages.h"

#include <cctype>
#include <new>
#include <stdexcept>

#include "utf8_path.h"

namespace logivorn {

std::string DisplayMessage(std::string message)
{
    // The byte is compared unsigned, so any byte of a UTF-8 sequence is also above ".": both "Plik
    // jest pusty" and a message ending in "”" get a stop.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        message += '.';
    }
    return message;
}

std::string FailureText(const std::exception& error)
{
    // A length_error, like a bad_alloc, is reported as memory that ran out.
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr ||
        dynamic_cast<const std::length_error*>(&error) != nullptr) {
        return "Za mało pamięci";
    }
    return error.what();
}

std::string HoldsAnEarlierTextMessage(std::string_view output)
{
    return sys::FileMessage(sys::FileAction::Create, output,
                            "It holds the text of an earlier log of this command");
}

std::string TakenInTheArchiveOfTextsMessage(std::string_view path)
{
    return "Tekst wcześniejszego logu ma już w archiwum tekstów ścieżkę „" + std::string(path) + "”";
}

std::string IsAnotherLogMessage(std::string_view output)
{
    return sys::FileMessage(sys::FileAction::Create, output, "It is another log of this command");
}

std::string ApplicationTitle(const std::filesystem::path& executable)
{
    std::string name = sys::Utf8Path(executable.filename());
    // "DECODE.EXE" gives "Decode", with the first character keeping its case; with no "." find
    // gives npos and the whole name is kept.
    name = name.substr(0, name.find('.'));
    for (std::size_t n = 1; n < name.size(); ++n) {
        name[n] = char(std::tolower(static_cast<unsigned char>(name[n])));
    }
    return name;
}

std::string OwnTextPassedOverMessage(std::string_view log)
{
    return "pominięto: to tekst zdekodowany z logu „" + std::string(log) + "”";
}

std::string FolderWithoutLogsMessage(const std::filesystem::path& folder)
{
    return "W folderze „" + sys::Utf8Path(folder) + "” nie ma logów (.zqs)";
}

}  // namespace logivorn
