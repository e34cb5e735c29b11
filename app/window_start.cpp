/*
 * Turns the program's arguments into what a start should do, and packs and unpacks the names one
 * start hands to the window of an earlier start. ReadWindowStart first looks for help or version,
 * then marks which arguments are files. HandOverMessage joins absolute names, each ended by a NUL,
 * and ReadHandOver splits such a message back within the kMostHandedOver bound.
 */
#include "window_start.h"

#include <algorithm>
#include <array>

#include "program.h"
#include "window_texts.h"

namespace logivorn {
namespace {

constexpr std::array<std::string_view, 5> kHelpOptions = {"/?", "-?", "-h", "--help", "--help-all"};
constexpr std::array<std::string_view, 2> kVersionOptions = {"-v", "--version"};

std::string WindowHelp(std::string_view program)
{
    return "Użycie: " + std::string(program) +
           " [PLIK, FOLDER lub ARCHIWUM ZIP]...\n\n"
           "Dekoduje chronione logi (.zqs) do plików tekstowych obok nich: jeden log "
           "tak, jakby wybrano go przyciskiem „Dekoduj Log”, kilka logów lub folder "
           "jako jedną partię z jednym podsumowaniem. Logi z archiwum ZIP (np. "
           "logi.zip) trafiają do folderu obok niego (logi), w folderach archiwum.\n\n"
           "--show\t(pierwsze) tylko pokazuje teksty logów w przeglądarce, niczego nie zapisując "
           "obok nich; teksty znikają z jej zamknięciem\n"
           "/?, -h, --help\tta pomoc\n"
           "-v, --version\twersja programu";
}

template <std::size_t N>
bool IsOneOf(std::string_view argument, const std::array<std::string_view, N>& options)
{
    return std::find(options.begin(), options.end(), argument) != options.end();
}

}  // namespace

WindowStart ReadWindowStart(const std::vector<std::string>& arguments, std::string_view program)
{
    WindowStart start;
    // Help and version count wherever they stand before a "--", even after file names, and the
    // first one found decides; nothing after "--" is taken as an option.
    for (const std::string& argument : arguments) {
        if (argument == "--") {
            break;
        }
        if (IsOneOf(argument, kHelpOptions)) {
            start.notice = WindowHelp(program);
            return start;
        }
        if (IsOneOf(argument, kVersionOptions)) {
            start.notice = "LogiVorn " + std::string(kVersion);
            return start;
        }
    }
    // Only a --show in the first place sets readOnly, and files holds indices into arguments
    // rather than names: for "--show -- a.zqs", first is 1, the "--" at index 1 is skipped, and
    // files is {2}.
    std::size_t first = 0;
    if (!arguments.empty() && arguments[0] == kShowOption) {
        start.readOnly = true;
        first = 1;
    }
    for (std::size_t n = first; n < arguments.size(); ++n) {
        if (n != first || arguments[n] != "--") {
            start.files.push_back(n);
        }
    }
    return start;
}

HandOver HandOverMessage(const std::vector<std::filesystem::path>& files)
{
    HandOver message;
    for (const std::filesystem::path& file : files) {
        std::error_code unknown;
        // On failure absolute gives an empty path, so the message still gets an empty name
        // followed by its NUL.
        message += std::filesystem::absolute(file, unknown).native();
        message += HandOver::value_type(0);
    }
    return message;
}

ReceivedNames ReadHandOver(std::basic_string_view<HandOver::value_type> message)
{
    // The bound is in bytes, so where a path character is two bytes wide it allows half as many
    // characters.
    constexpr std::size_t kMostCharacters = window::kMostHandedOver / sizeof(HandOver::value_type);
    ReceivedNames handed;
    handed.cut = message.size() > kMostCharacters;
    message = message.substr(0, kMostCharacters);
    // Only names ended by a NUL are taken: "a\0b" gives {a} and drops b, and two NULs in a row
    // give an empty name.
    for (std::size_t start = 0, end; (end = message.find(HandOver::value_type(0), start)) != message.npos;
         start = end + 1) {
        handed.names.emplace_back(HandOver(message.substr(start, end - start)));
    }
    return handed;
}

std::chrono::milliseconds HandOverWait(bool firstStart)
{
    return firstStart ? std::chrono::seconds(0) : std::chrono::seconds(10);
}

}  // namespace logivorn
