// logivorn-cli: decodes protected logs from the command line, for batch
// work and scripts.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "decode_command.h"
#include "encode_command.h"
#include "errors.h"
#include "messages.h"
#include "staged_file.h"

namespace {

constexpr char kProgram[] = "logivorn-cli";

constexpr char kHelp[] =
    "Użycie: logivorn-cli [OPCJA]... PLIK...\n"
    "   lub: logivorn-cli --encode WEJŚCIE WYJŚCIE\n"
    "Dekoduje chronione logi (.zqs): pierwszy wiersz każdego PLIKU jest\n"
    "odszyfrowywany, sprawdzany i zapisywany jako tekst UTF-8 ze znacznikiem BOM\n"
    "w pliku .txt obok niego.\n"
    "\n"
    "  -c, --stdout         wypisz zdekodowany tekst na standardowe wyjście\n"
    "                       zamiast do pliku\n"
    "      --encode WE WY   zapisz tekst UTF-8 z pliku WE (\"-\": standardowe\n"
    "                       wejście) jako chroniony log w pliku WY (\"-\":\n"
    "                       standardowe wyjście)\n"
    "  -h, --help           wyświetl tę pomoc i zakończ\n"
    "  -V, --version        wyświetl wersję i zakończ\n"
    "      --               dalsze argumenty są plikami\n"
    "\n"
    "Kod wyjścia: 0, gdy wszystkie pliki zdekodowano; 1, gdy któregoś nie;\n"
    "2 przy błędnym użyciu.\n";

enum ExitStatus { kSuccess = 0, kFailure = 1, kUsage = 2 };

volatile std::sig_atomic_t g_stopSignal = 0;

// The first signal asks for a clean stop; a second one, should a read be
// stuck waiting, ends the program at once.
extern "C" void OnStopSignal(int signal)
{
    g_stopSignal = signal;
    std::signal(signal, SIG_DFL);
}

// A decode stops at the next piece it reads once SIGINT or SIGTERM came.
void ThrowIfStopped(std::uint64_t, std::uint64_t)
{
    if (g_stopSignal != 0) {
        throw protect::Error("Przerwano");
    }
}

class StandardStream final : public protect::ByteStream {
public:
    explicit StandardStream(std::FILE* file) : file_(file) {}
    std::size_t Read(void* buffer, std::size_t count) override
    {
        std::size_t got = std::fread(buffer, 1, count, file_);
        if (got < count && std::ferror(file_)) {
            throw protect::Error("Cannot read standard input");
        }
        return got;
    }
    void WriteBuffer(const void* buffer, std::size_t count) override
    {
        if (count != 0 && std::fwrite(buffer, 1, count, file_) != count) {
            throw protect::Error(protect::kStreamWriteError);
        }
    }
    void Flush()
    {
        if (std::fflush(file_) != 0) {
            throw protect::Error(protect::kStreamWriteError);
        }
    }

private:
    std::FILE* file_;
};

struct Options {
    bool toStdout = false;
    bool help = false;
    bool version = false;
    std::optional<std::pair<std::string, std::string>> encode;
    std::vector<std::string> files;
};

int UsageError(const std::string& message)
{
    std::cerr << kProgram << ": " << message << "\n"
              << "Więcej informacji: „" << kProgram << " --help”.\n";
    return kUsage;
}

// Parses the arguments the GNU way: options and files in any order, short
// options bundled, "--" ending options. Returns an error message on misuse.
std::optional<std::string> ParseArguments(int argc, char** argv, Options& options)
{
    bool optionsEnded = false;
    for (int n = 1; n < argc; ++n) {
        const std::string argument = argv[n];
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            options.files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--stdout") {
            options.toStdout = true;
        } else if (argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--encode") {
            if (n + 2 >= argc) {
                return "opcja „--encode” wymaga dwóch argumentów: WEJŚCIE WYJŚCIE";
            }
            options.encode.emplace(argv[n + 1], argv[n + 2]);
            n += 2;
        } else if (argument.starts_with("--")) {
            return "nieznana opcja „" + argument + "”";
        } else {
            for (char letter : argument.substr(1)) {
                switch (letter) {
                    case 'c': options.toStdout = true; break;
                    case 'h': options.help = true; break;
                    case 'V': options.version = true; break;
                    default: return std::string("nieznana opcja „-") + letter + "”";
                }
            }
        }
    }
    if (options.help || options.version) {
        return std::nullopt;
    }
    if (options.encode) {
        if (!options.files.empty() || options.toStdout) {
            return "opcji „--encode” nie łączy się z innymi plikami ani z „-c”";
        }
        return std::nullopt;
    }
    if (options.files.empty()) {
        return "brak plików do zdekodowania";
    }
    return std::nullopt;
}

void ReportFailure(const std::string& file, const std::exception& error)
{
    std::cerr << kProgram << ": " << file << ": " << logivorn::DisplayMessage(error.what()) << std::endl;
}

std::string ReadAll(const std::string& input)
{
    protect::MemoryStream content;
    if (input == "-") {
        StandardStream in(stdin);
        protect::CopyStream(in, content);
    } else {
        protect::FileStream in(input, protect::FileStream::Mode::OpenRead);
        protect::CopyStream(in, content);
    }
    return content.TakeData();
}

int Encode(const std::string& input, const std::string& output)
{
    std::string text;
    try {
        text = ReadAll(input);
    } catch (const std::exception& error) {
        ReportFailure(input, error);
        return kFailure;
    }
    try {
        if (output == "-") {
            StandardStream out(stdout);
            logivorn::EncodeLog(text, out);
            out.Flush();
        } else {
            logivorn::StagedFile out(output);
            logivorn::EncodeLog(text, out.Stream());
            out.Commit();
        }
    } catch (const std::exception& error) {
        ReportFailure(input, error);
        return kFailure;
    }
    return kSuccess;
}

// Returns false when the file failed.
bool Decode(const std::string& file, bool toStdout)
{
    try {
        if (toStdout) {
            StandardStream out(stdout);
            logivorn::DecodeLogTo(file, out, ThrowIfStopped);
            out.Flush();
        } else {
            const logivorn::DecodedLog decoded = logivorn::DecodeLogFile(file, ThrowIfStopped);
            std::cout << logivorn::DecodedMessage(decoded.OutputPath()) << std::endl;
        }
        return true;
    } catch (const std::exception& error) {
        ReportFailure(file, error);
        return false;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (auto misuse = ParseArguments(argc, argv, options)) {
        return UsageError(*misuse);
    }
    if (options.help) {
        std::cout << kHelp;
        return kSuccess;
    }
    if (options.version) {
        std::cout << kProgram << " " << logivorn::kVersion << "\n";
        return kSuccess;
    }
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    if (options.encode) {
        return Encode(options.encode->first, options.encode->second);
    }
    int status = kSuccess;
    for (const std::string& file : options.files) {
        if (!Decode(file, options.toStdout)) {
            status = kFailure;
        }
        if (g_stopSignal != 0) {
            break;
        }
    }
    return status;
}
