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

#include "cli_batch.h"
#include "cli_options.h"
#include "encode_command.h"
#include "messages.h"
#include "program.h"
#include "process_setup.h"
#include "staged_file.h"
#include "standard_streams.h"
#include "utf8_path.h"

namespace {

using logivorn::CliMessage;
using logivorn::Complain;
using logivorn::kCliProgram;
using logivorn::StandardOutputError;
using logivorn::StandardStream;

// Help printed by -h, in Polish: the two call forms, the archive rules, each option, and exit
// codes 0, 1, 2 and 3, of which 3 comes from RunBatch.
constexpr char kHelp[] =
    "Użycie: logivorn-cli [OPCJA]... PLIK...\n"
    "   lub: logivorn-cli --encode WEJŚCIE WYJŚCIE\n"
    "Dekoduje chronione logi (.zqs): pierwszy wiersz każdego PLIKU jest\n"
    "odszyfrowywany, sprawdzany i zapisywany jako tekst UTF-8 ze znacznikiem BOM\n"
    "w pliku .txt obok niego. PLIK „-” to standardowe wejście, którego tekst\n"
    "trafia na standardowe wyjście.\n"
    "\n"
    "PLIK .zip to archiwum logów: każdy jego element *.zqs jest dekodowany prosto\n"
    "z archiwum do folderu obok niego, z folderami archiwum (logi.zip:2026/a.zqs\n"
    "-> logi/2026/a.txt). Elementy z nazwą wychodzącą poza ten folder,\n"
    "dowiązania, zaszyfrowane i rozpakowujące się ponad miarę są odrzucane.\n"
    "\n"
    "  -c, --stdout         wypisz zdekodowany tekst na standardowe wyjście\n"
    "                       zamiast do pliku; tekst wychodzi w miarę\n"
    "                       odszyfrowywania, zanim skończy się sprawdzanie\n"
    "                       sumy MD5: kod wyjścia 1 oznacza, że wypisanego\n"
    "                       tekstu nie wolno użyć\n"
    "  -o, --output=PLIK    zapisz tekst jednego logu do PLIKU (\"-\": na standardowe\n"
    "                       wyjście); istniejące urządzenie lub potok jest\n"
    "                       zapisywane wprost, dowiązanie prowadzi do pliku;\n"
    "                       dla archiwum .zip: folder na teksty jego logów;\n"
    "                       FOLDER/ (lub istniejący folder): teksty wielu logów\n"
    "                       i folderów z -r, z ich podfolderami\n"
    "  -r, --recursive      dekoduj wszystkie pliki *.zqs (i logi z archiwów\n"
    "                       *.zip) w podanych folderach i ich podfolderach\n"
    "  -j, --jobs=N         dekoduj N plików naraz (domyślnie tyle, ile rdzeni);\n"
    "                       komunikaty zawsze w kolejności plików\n"
    "      --encode=WE WY   zapisz tekst UTF-8 z pliku WE (\"-\": standardowe\n"
    "                       wejście) jako chroniony log w pliku WY (\"-\":\n"
    "                       standardowe wyjście)\n"
    "  -h, --help           wyświetl tę pomoc i zakończ\n"
    "  -V, --version        wyświetl wersję i zakończ\n"
    "      --               dalsze argumenty są plikami\n"
    "\n"
    "Tekst bez sumy MD5 jest dekodowany w całości, bez sprawdzenia, z\n"
    "ostrzeżeniem na standardowym wyjściu błędów (kod wyjścia 3).\n"
    "\n"
    "Kod wyjścia: 0, gdy wszystkie pliki zdekodowano i sprawdzono; 1, gdy\n"
    "któregoś nie zdekodowano (lub gdy nie dało się pisać na standardowe\n"
    "wyjście); 2 przy błędnym użyciu; 3, gdy wszystkie zdekodowano, ale któryś\n"
    "tekst nie miał sumy MD5.\n";

enum ExitStatus { kSuccess = 0, kFailure = 1, kUsage = 2 };

int UsageError(const std::string& message)
{
    // For instance "logivorn-cli: <message>", then a line pointing to --help; the exit status is
    // 2.
    Complain(std::string(kCliProgram) + ": " + message + "\nWięcej informacji: „" + kCliProgram +
             " --help”.\n");
    return kUsage;
}

// Standard input can be read only once, so an encode reads it from a copy.
class SpooledInput {
public:
    // All of standard input is copied into an anonymous file while the object is built; errno is
    // read straight after the open fails.
    SpooledInput() : file_(sys::OpenAnonymousFile())
    {
        if (file_ == nullptr) {
            throw protect::Error(messages::CannotCreateTemporaryFileMessage(std::strerror(errno)));
        }
        StandardStream in(stdin);
        StandardStream copy(file_.get());
        protect::CopyStream(in, copy);
        copy.Flush();
    }
    std::unique_ptr<protect::ByteStream> Open()
    {
        // Each Open rewinds, so every stream it returns reads from the start, and all of them
        // share the one FILE and its position.
        std::rewind(file_.get());
        return std::make_unique<StandardStream>(file_.get());
    }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

// EncodeLog is given a way to open the text rather than a stream; for "-" that way is the spooled
// copy, which can be reopened. Errors on standard output are reported without a file name, and
// other errors with the input's name.
int Encode(const std::string& input, const std::string& output)
{
    try {
        std::optional<SpooledInput> spooled;
        std::optional<sys::FileStream> rightsOf;
        logivorn::OpenText openText;
        if (input == "-") {
            // The lambda only captures spooled, so it may be set before the copy is made; a failed
            // copy throws into the catch below.
            openText = [&spooled] { return spooled->Open(); };
            spooled.emplace();
        } else {
            // Opening the input here makes a missing input fail before any output exists; its
            // handle goes to the staged output file.
            rightsOf.emplace(sys::PathFromUtf8(input), sys::FileStream::Mode::OpenRead);
            openText = [&input] {
                return std::make_unique<sys::FileStream>(sys::PathFromUtf8(input),
                                                         sys::FileStream::Mode::OpenRead);
            };
        }
        if (output == "-") {
            StandardStream out(stdout);
            logivorn::EncodeLog(openText, out);
            out.Flush();
        } else {
            sys::StagedFile out(sys::PathFromUtf8(output), rightsOf ? &rightsOf->Handle() : nullptr);
            logivorn::EncodeLog(openText, out.Stream());
            // Only a completed encode reaches Commit; an exception skips it.
            out.Commit();
        }
    } catch (const StandardOutputError& error) {
        Complain(CliMessage({}, messages::FailureText(error)));
        return kFailure;
    } catch (const std::exception& error) {
        Complain(CliMessage(input, messages::FailureText(error)));
        return kFailure;
    }
    return kSuccess;
}

}  // namespace

int main(int argc, char** argv)
{
    // The streams are prepared before anything is read or written.
    sys::PrepareStandardStreams();
    logivorn::CliOptions options;
    // A misuse message ends the run with status 2 before anything else is done.
    if (auto misuse = logivorn::ParseCliArguments(sys::Utf8Arguments(argc, argv), options)) {
        return UsageError(*misuse);
    }
    try {
        if (options.help) {
            logivorn::Say(std::string(kHelp) + sys::StopHelp());
            return kSuccess;
        }
        // A failure to write the help or the version text gives status 1.
        if (options.version) {
            logivorn::Say(std::string(kCliProgram) + " " + logivorn::kVersion + "\n");
            return kSuccess;
        }
    } catch (const StandardOutputError& error) {
        Complain(CliMessage({}, messages::FailureText(error)));
        return kFailure;
    }
    if (options.encodeInput) {
        const std::string& output = options.operands.front();
        // The same flag as for a batch: true only when the result goes to a file rather than
        // standard output.
        sys::EndProgramOnStopSignals(output != "-");
        return Encode(*options.encodeInput, output);
    }
    const bool readsStdin = std::find(options.operands.begin(), options.operands.end(), std::string("-")) !=
                            options.operands.end();
    // With -o, texts go to files unless it is "-"; otherwise they go to files unless -c is given
    // or an operand is "-", so "logivorn-cli a.zqs -" gives false.
    const bool textsToFiles = options.output ? *options.output != "-" : !options.toStdout && !readsStdin;
    sys::EndProgramOnStopSignals(textsToFiles);
    // The braces fill BatchSettings in field order: toStdout, recursive, jobs, output.
    return logivorn::RunBatch(options.operands,
                              {options.toStdout, options.recursive, options.jobs, options.output});
}
