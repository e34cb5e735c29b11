// logivorn-cli: decodes protected logs from the command line, for batch
// work and scripts.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode_command.h"
#include "encode_command.h"
#include "errors.h"
#include "messages.h"
#include "process_setup.h"
#include "staged_file.h"
#include "utf8_path.h"

namespace {

// The program's name, at the start of every message and in the version line.
constexpr char kProgram[] = "logivorn-cli";

constexpr char kHelp[] =
    "Użycie: logivorn-cli [OPCJA]... PLIK...\n"
    "   lub: logivorn-cli --encode WEJŚCIE WYJŚCIE\n"
    "Dekoduje chronione logi (.zqs): pierwszy wiersz każdego PLIKU jest\n"
    "odszyfrowywany, sprawdzany i zapisywany jako tekst UTF-8 ze znacznikiem BOM\n"
    "w pliku .txt obok niego.\n"
    "\n"
    "  -c, --stdout         wypisz zdekodowany tekst na standardowe wyjście\n"
    "                       zamiast do pliku; tekst wychodzi w miarę\n"
    "                       odszyfrowywania, zanim skończy się sprawdzanie\n"
    "                       sumy MD5: kod wyjścia 1 oznacza, że wypisanego\n"
    "                       tekstu nie wolno użyć\n"
    "      --encode WE WY   zapisz tekst UTF-8 z pliku WE (\"-\": standardowe\n"
    "                       wejście) jako chroniony log w pliku WY (\"-\":\n"
    "                       standardowe wyjście)\n"
    "  -h, --help           wyświetl tę pomoc i zakończ\n"
    "  -V, --version        wyświetl wersję i zakończ\n"
    "      --               dalsze argumenty są plikami\n"
    "\n"
    "Kod wyjścia: 0, gdy wszystkie pliki zdekodowano; 1, gdy któregoś nie\n"
    "(lub gdy nie dało się pisać na standardowe wyjście); 2 przy błędnym użyciu.\n"
    "Sygnał INT, TERM, HUP lub QUIT (oraz PIPE przy zapisie do plików) kończy\n"
    "program od razu tym samym sygnałem; niedokończony plik jest usuwany,\n"
    "a wcześniejszy plik wynikowy zostaje bez zmian.\n";

// Exit codes as the help text states them; 2 comes only from misuse found while parsing.
enum ExitStatus { kSuccess = 0, kFailure = 1, kUsage = 2 };

// Standard output could not take what was written: full, closed, or not
// open for writing.
class StandardOutputError : public protect::Error {
public:
    // The reason comes from errno, so this is constructed right after the failing stdio call.
    StandardOutputError() : Error(std::string("standard output: ") + std::strerror(errno)) {}
};

// Standard input, standard output or the spooled copy as a byte stream over stdio; it never closes
// its FILE.
class StandardStream final : public protect::ByteStream {
public:
    explicit StandardStream(std::FILE* file) : file_(file) {}
    std::size_t Read(void* buffer, std::size_t count) override
    {
        // A short read without ferror is end of input; the bytes that came are returned.
        std::size_t got = std::fread(buffer, 1, count, file_);
        if (got < count && std::ferror(file_)) {
            throw protect::Error(std::string("Cannot read standard input. ") + std::strerror(errno));
        }
        return got;
    }
    void WriteBuffer(const void* buffer, std::size_t count) override
    {
        // Writing nothing skips fwrite; a short write means the stream refused the rest.
        if (count != 0 && std::fwrite(buffer, 1, count, file_) != count) {
            throw StandardOutputError();
        }
    }
    void Flush()
    {
        // Bytes buffered by stdio may fail only now, so callers flush before they count a write as
        // done.
        if (std::fflush(file_) != 0) {
            throw StandardOutputError();
        }
    }

private:
    std::FILE* file_;
};

// Writes a whole message to standard output at once, so that it keeps its
// place among the messages on standard error.
void Say(std::string_view text)
{
    if (!logivorn::WriteMessage(stdout, text)) {
        throw StandardOutputError();
    }
}

// encode holds the input, then the output; files keeps the operands in the order given.
struct Options {
    bool toStdout = false;
    bool help = false;
    bool version = false;
    std::optional<std::pair<std::string, std::string>> encode;
    std::vector<std::string> files;
};

// Writes the misuse with a pointer to --help and returns exit code 2.
int UsageError(const std::string& message)
{
    logivorn::WriteMessage(
        stderr, std::string(kProgram) + ": " + message + "\nWięcej informacji: „" + kProgram + " --help”.\n");
    return kUsage;
}

// Parses the arguments the GNU way: options and files in any order, short
// options bundled, "--" ending options. Returns an error message on misuse.
std::optional<std::string> ParseArguments(const std::vector<std::string>& arguments, Options& options)
{
    // Once "--" is seen, every argument is a file, even one that starts with '-'.
    bool optionsEnded = false;
    const std::size_t count = arguments.size();
    for (std::size_t n = 1; n < count; ++n) {
        const std::string& argument = arguments[n];
        // A lone "-" or an empty argument is a file, not an option.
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
            // --encode takes the next two arguments: with [prog, --encode, a, b], count 4 and n 1
            // give n + 2 = 3, within range; without b, 3 >= 3 is a misuse.
            if (n + 2 >= count) {
                return "opcja „--encode” wymaga dwóch argumentów: WEJŚCIE WYJŚCIE";
            }
            options.encode.emplace(arguments[n + 1], arguments[n + 2]);
            n += 2;
        } else if (argument.starts_with("--")) {
            return "nieznana opcja „" + argument + "”";
        } else {
            // A group such as "-cV" sets each letter in turn; the first unknown letter ends
            // parsing with its message.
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
    // Help or version is honoured whatever else was given.
    if (options.help || options.version) {
        return std::nullopt;
    }
    if (options.encode) {
        // Encoding takes its two arguments only; further files or -c are a misuse.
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

// Message for a failed file: the program, the file as the user named it, then the error's text.
void ReportFailure(const std::string& file, const std::exception& error)
{
    logivorn::WriteMessage(
        stderr, std::string(kProgram) + ": " + file + ": " + logivorn::DisplayMessage(error.what()) + "\n");
}

// A failure of standard output carries no file name, being common to every file.
void ReportFailure(const StandardOutputError& error)
{
    logivorn::WriteMessage(stderr,
                           std::string(kProgram) + ": " + logivorn::DisplayMessage(error.what()) + "\n");
}

// Standard input can be read only once, so an encode reads it from a copy.
class SpooledInput {
public:
    // Copies all of standard input into an anonymous file at construction, so the text can be read
    // again from its start; throws if that file cannot be made.
    SpooledInput() : file_(logivorn::OpenAnonymousFile())
    {
        if (file_ == nullptr) {
            throw protect::Error(std::string("Cannot create a temporary file. ") + std::strerror(errno));
        }
        StandardStream in(stdin);
        StandardStream copy(file_.get());
        protect::CopyStream(in, copy);
        // Flushing before any Open makes every copied byte readable through the file.
        copy.Flush();
    }
    std::unique_ptr<protect::ByteStream> Open()
    {
        // Each stream starts at byte 0; all streams share this one FILE, so opening another moves
        // any earlier one too, and none may outlive this object, whose Closer closes the file.
        std::rewind(file_.get());
        return std::make_unique<StandardStream>(file_.get());
    }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

// Encodes one text into a protected log and returns the exit code; a failure of standard output is
// reported as such, and any other failure names the input.
int Encode(const std::string& input, const std::string& output)
{
    try {
        std::optional<SpooledInput> spooled;
        std::optional<protect::FileStream> rightsOf;
        logivorn::OpenText openText;
        if (input == "-") {
            // openText makes a new stream from the start of the text at each call; the lambda
            // reaches spooled by reference, so it works once spooled is filled on the next line.
            openText = [&spooled] { return spooled->Open(); };
            spooled.emplace();
        } else {
            // Opening the input here fails early on an unreadable file, before any output is made,
            // and its handle goes to the StagedFile.
            rightsOf.emplace(protect::PathFromUtf8(input), protect::FileStream::Mode::OpenRead);
            openText = [&input] {
                return std::make_unique<protect::FileStream>(protect::PathFromUtf8(input),
                                                             protect::FileStream::Mode::OpenRead);
            };
        }
        if (output == "-") {
            StandardStream out(stdout);
            logivorn::EncodeLog(openText, out);
            // Flushing makes a late write error of standard output count before success is
            // returned.
            out.Flush();
        } else {
            logivorn::StagedFile out(protect::PathFromUtf8(output), rightsOf ? &rightsOf->Handle() : nullptr);
            logivorn::EncodeLog(openText, out.Stream());
            // Commit runs only after EncodeLog has returned; a throw skips it.
            out.Commit();
        }
    } catch (const StandardOutputError& error) {
        ReportFailure(error);
        return kFailure;
    } catch (const std::exception& error) {
        ReportFailure(input, error);
        return kFailure;
    }
    return kSuccess;
}

// Decodes logs one after another, each failure reported and the next
// file decoded all the same; a failure of standard output ends the batch
// when the texts go there.
class Batch {
public:
    // toStdout chooses, for every file of the batch, whether texts go to standard output or to
    // files.
    explicit Batch(bool toStdout) : toStdout_(toStdout) {}

    void Decode(const std::string& file)
    {
        try {
            if (toStdout_) {
                StandardStream out(stdout);
                // Text goes out as it is decoded; Flush makes a write error show up for this file.
                logivorn::DecodeLogTo(protect::PathFromUtf8(file), out);
                out.Flush();
            } else {
                DecodeToFile(file);
            }
        } catch (const StandardOutputError& error) {
            // A failure of standard output is not blamed on the file.
            OutputFailed(error);
        } catch (const std::exception& error) {
            ReportFailure(file, error);
            // Any other failure fails the run, but the batch goes on with the next file.
            status_ = kFailure;
        }
    }

    bool Ended() const { return ended_; }
    int Status() const { return status_; }

private:
    void DecodeToFile(const std::string& file)
    {
        const std::filesystem::path log = protect::PathFromUtf8(file);
        const std::filesystem::path outputPath = logivorn::OutputPathFor(log);
        // The output is checked by file identity, so another name for a file this run already
        // wrote is refused before anything is decoded.
        const auto existing = protect::IdentityOf(outputPath);
        if (existing && std::find(written_.begin(), written_.end(), *existing) != written_.end()) {
            throw protect::Error("Cannot create file \"" + protect::Utf8Path(outputPath) +
                                 "\". It holds the text of an earlier log of this command");
        }
        const logivorn::DecodedLog decoded = logivorn::DecodeLogFile(log);
        // Recorded after decoding, so a later log of this run that leads to the same file is
        // refused.
        if (const auto identity = protect::IdentityOf(decoded.OutputPath())) {
            written_.push_back(*identity);
        }
        // The text is safely in place whether or not the message gets out.
        if (!outputFailed_) {
            // Say throws on failure; Decode's handler then fails the run but, the texts being in
            // files, does not end it.
            Say(logivorn::DecodedMessage(decoded.OutputPath()) + "\n");
        }
    }

    void OutputFailed(const StandardOutputError& error)
    {
        // The failure of standard output is reported once, however many files meet it.
        if (!outputFailed_) {
            ReportFailure(error);
        }
        outputFailed_ = true;
        // Only when texts go to standard output does its failure end the batch.
        ended_ = toStdout_;
        status_ = kFailure;
    }

    bool toStdout_;
    // Identities of the outputs this run has written.
    std::vector<protect::FileIdentity> written_;
    bool outputFailed_ = false;
    bool ended_ = false;
    int status_ = kSuccess;
};

}  // namespace

int main(int argc, char** argv)
{
    // The standard streams are prepared before anything is read or written.
    logivorn::PrepareStandardStreams();
    Options options;
    // Misuse found while parsing exits with 2 before help or version is acted on, so "-x --help"
    // is a misuse.
    if (auto misuse = ParseArguments(logivorn::Utf8Arguments(argc, argv), options)) {
        return UsageError(*misuse);
    }
    try {
        if (options.help) {
            Say(kHelp);
            return kSuccess;
        }
        if (options.version) {
            Say(std::string(kProgram) + " " + logivorn::kVersion + "\n");
            return kSuccess;
        }
    } catch (const StandardOutputError& error) {
        ReportFailure(error);
        return kFailure;
    }
    if (options.encode) {
        // The flag is false exactly when the log goes to standard output.
        logivorn::EndProgramOnStopSignals(options.encode->second != "-");
        return Encode(options.encode->first, options.encode->second);
    }
    // The flag is false exactly when the texts go to standard output.
    logivorn::EndProgramOnStopSignals(!options.toStdout);
    Batch batch(options.toStdout);
    for (const std::string& file : options.files) {
        batch.Decode(file);
        // The loop stops early only when standard output failed while the texts go there.
        if (batch.Ended()) {
            break;
        }
    }
    return batch.Status();
}
