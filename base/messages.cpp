/*
 * Builds the texts the user reads. File messages join a fixed English phrase, the path in UTF-8
 * and a reason; the other texts insert a value into fixed wording. FailureText chooses what a
 * failure shows. WithDiagnosis, through DisplayMessage, ends a message with a full stop and adds
 * the diagnosis, capitalised.
 */
#include "messages.h"

#include <new>
#include <stdexcept>

namespace messages {

std::string FileMessage(FileAction action, std::string_view path, std::string_view reason)
{
    // kCannot is indexed by the FileAction's value, so its five phrases must stay in the enum's
    // order. Example: Create, "logs/a.txt" and "It is the log itself" give: Cannot create file
    // "logs/a.txt". It is the log itself
    static constexpr const char* kCannot[] = {"Cannot open file", "Cannot read file", "Cannot create file",
                                              "Cannot read folder",
                                              "Cannot write a temporary file in folder"};
    return std::string(kCannot[int(action)]) + " \"" + std::string(path) + "\". " + std::string(reason);
}

std::string FileMessage(FileAction action, const std::filesystem::path& path, std::string_view reason)
{
    return FileMessage(action, std::string_view(sys::Utf8Path(path)), reason);
}

std::string FileMessage(FileAction action, const std::filesystem::path& path, std::error_code reason)
{
    return FileMessage(action, path, reason.message());
}

std::string CannotCreateFileMessage(const std::filesystem::path& path, std::error_code reason)
{
    return FileMessage(FileAction::Create, path, reason);
}

std::string CannotCreateTemporaryFileMessage(std::string_view reason)
{
    return "Cannot create a temporary file. " + std::string(reason);
}

std::string UnsupportedMethodMessage(int method)
{
    return "nieobsługiwana metoda kompresji elementu archiwum (" + std::to_string(method) + ")";
}

std::string HoldsAnEarlierTextMessage(std::string_view output)
{
    return FileMessage(FileAction::Create, output, "It holds the text of an earlier log of this command");
}

std::string IsAnotherLogMessage(std::string_view output)
{
    return FileMessage(FileAction::Create, output, "It is another log of this command");
}

std::string TakenInTheArchiveOfTextsMessage(std::string_view path)
{
    return "Tekst wcześniejszego logu ma już w archiwum tekstów ścieżkę „" + std::string(path) + "”";
}

std::string FolderWithoutLogsMessage(const std::filesystem::path& folder)
{
    return "W folderze „" + sys::Utf8Path(folder) + "” nie ma logów (.zqs)";
}

std::string OwnTextPassedOverMessage(std::string_view log)
{
    return "pominięto: to tekst zdekodowany z logu „" + std::string(log) + "”";
}

std::string DisplayMessage(std::string message)
{
    // The byte comparison is unsigned, so UTF-8 bytes count as above "." too. A message ending in
    // "”" (last byte 0x9D) gets a full stop, one ending in ")" does not, and an empty one stays
    // empty.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        message += '.';
    }
    return message;
}

std::string FailureText(const std::exception& error, Told told)
{
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr ||
        dynamic_cast<const std::length_error*>(&error) != nullptr) {
        return "Za mało pamięci";
    }
    // The cast across to Diagnosed finds a diagnosis on any exception that also derives from it.
    // In the box, only what() is shown.
    const auto* diagnosed = dynamic_cast<const Diagnosed*>(&error);
    if (told == Told::InALine && diagnosed != nullptr) {
        return WithDiagnosis(error.what(), diagnosed->Diagnosis());
    }
    return error.what();
}

std::string WithDiagnosis(std::string message, std::string_view diagnosis)
{
    if (diagnosis.empty()) {
        return message;
    }
    // Example: "Wykryto błąd integralności" and "plik jest pusty" give "Wykryto błąd
    // integralności. Plik jest pusty". An empty diagnosis returns the message without the added
    // full stop.
    message = DisplayMessage(std::move(message)) + " " + std::string(diagnosis);
    // Each diagnosis begins with an ASCII letter.
    char& first = message[message.size() - diagnosis.size()];
    if (first >= 'a' && first <= 'z') {
        first = char(first - 'a' + 'A');
    }
    return message;
}

}  // namespace messages
