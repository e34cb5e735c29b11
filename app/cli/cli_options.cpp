/*
 * Turns logivorn-cli's argument list into CliOptions with GNU getopt_long, then checks that the
 * options read make sense together. ParseCliArguments fills the options in the order the arguments
 * come and stops at the first misuse with its message. The finished options go to
 * CheckCombination, which asks OutputIsFolder whether -o may take several texts.
 */
#include "cli_options.h"
#include "file_system.h"
#include "utf8_path.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>

namespace logivorn {
namespace {

// A value above any byte, so the return of getopt_long for --encode cannot clash with a short
// option letter.
enum LongOnly { kEncode = 256 };

const option kLongOptions[] = {
    {"stdout", no_argument, nullptr, 'c'},     {"encode", required_argument, nullptr, kEncode},
    {"jobs", required_argument, nullptr, 'j'}, {"output", required_argument, nullptr, 'o'},
    {"recursive", no_argument, nullptr, 'r'},  {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},    {nullptr, 0, nullptr, 0},
};
// "-": files come back in their places among the options; ":": a missing
// argument is told apart from an unknown option.
constexpr char kShortOptions[] = "-:cj:o:rhV";

// Accepts a whole decimal number above zero: "4" gives 4, while "0", "4x", "-1", "" or a value too
// large for unsigned give nullopt, since from_chars then fails or stops early.
std::optional<unsigned> PositiveNumber(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool OutputIsFolder(const std::string& output)
{
    // "-" (standard output) is never a folder; a trailing separator is enough even if the folder
    // does not exist yet, and otherwise the file system is asked.
    return output != "-" &&
           (output.ends_with('/') || output.ends_with('\\') || sys::IsFolder(sys::PathFromUtf8(output)));
}

namespace {

std::optional<std::string> CheckCombination(const CliOptions& options)
{
    // Help or version skips every other check.
    if (options.help || options.version) {
        return std::nullopt;
    }
    if (options.encodeInput) {
        // jobs is nonzero only when -j was given, because PositiveNumber refuses 0.
        if (options.toStdout || options.output || options.recursive || options.jobs != 0) {
            return "opcji „--encode” nie łączy się z innymi opcjami";
        }
        // The input is the argument of --encode itself, so the one operand is the output.
        if (options.operands.size() != 1) {
            return "opcja „--encode” wymaga dwóch argumentów: WEJŚCIE WYJŚCIE";
        }
        return std::nullopt;
    }
    if (options.operands.empty()) {
        return "brak plików do zdekodowania";
    }
    if (options.output && options.toStdout) {
        return "opcja „-o” nie łączy się z „-c”";
    }
    // An -o file takes one text: with -r, or with more than one operand, -o must name a folder.
    if (options.output && (options.recursive || options.operands.size() != 1) &&
        !OutputIsFolder(*options.output)) {
        return "opcja „-o” zapisuje tekst jednego logu do pliku; teksty wielu logów lub folderów (z „-r”) "
               "zapisuje "
               "do folderu, np. „-o teksty/”";
    }
    // Standard input can be read only once, so "-" may appear only once among the operands.
    if (std::count(options.operands.begin(), options.operands.end(), "-") > 1) {
        return "standardowe wejście („-”) można podać tylko raz";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ParseCliArguments(const std::vector<std::string>& arguments, CliOptions& options)
{
    // getopt_long wants writable char* and may reorder argv, so it works on copies and leaves
    // arguments untouched; the final nullptr ends argv as C expects.
    std::vector<std::string> copies(arguments);
    std::vector<char*> argv;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const int argc = int(copies.size());
    // opterr = 0 keeps getopt quiet so every misuse comes back as a message; optind = 0 makes GNU
    // getopt reset its whole state, so a second parse starts clean.
    opterr = 0;
    optind = 0;  // start afresh
    for (;;) {
        // The index of the argument this call reads, taken before getopt moves optind, so messages
        // quote it as typed; while optind is 0 that is argument 1.
        const int current = optind == 0 ? 1 : optind;
        const int option = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
        if (option == -1) {
            break;
        }
        const std::string given = current < argc ? copies[std::size_t(current)] : std::string();
        switch (option) {
        // Option 1 is a file, with its text in optarg.
        case 1: options.operands.push_back(optarg); break;
        case 'c': options.toStdout = true; break;
        case 'r': options.recursive = true; break;
        case 'h': options.help = true; break;
        case 'V': options.version = true; break;
        case 'o':
            if (options.output) {
                return "opcja „-o” podana dwa razy";
            }
            options.output = optarg;
            break;
        case 'j': {
            const auto jobs = PositiveNumber(optarg);
            if (!jobs) {
                return std::string("nieprawidłowa liczba zadań: „") + optarg + "”";
            }
            options.jobs = *jobs;
            break;
        }
        case kEncode:
            if (options.encodeInput) {
                return "opcja „--encode” podana dwa razy";
            }
            options.encodeInput = optarg;
            break;
        // ':' is a missing argument; given is the whole argument at that index, so for a bare "-j"
        // the message quotes "-j".
        case ':': return "opcja „" + given + "” wymaga argumentu";
        default:
            // For an unknown short option optopt holds its letter; for an unknown or ambiguous
            // long option it is 0, so the argument itself is quoted.
            return optopt != 0 && optopt < 256 ? std::string("nieznana opcja „-") + char(optopt) + "”"
                                               : "nieznana lub niejednoznaczna opcja „" + given + "”";
        }
    }
    // What follows "--" are files.
    for (int n = optind; n < argc; ++n) {
        options.operands.push_back(copies[std::size_t(n)]);
    }
    // Combinations are checked only once every argument is read, so the order of options does not
    // matter.
    return CheckCombination(options);
}

}  // namespace logivorn
