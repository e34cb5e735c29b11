// Running shell scripts, for the tests that use logivorn-cli as a script would.

#include <sys/wait.h>

#include <cstdlib>

#include "test_support.h"

namespace testing_support {

// Builds a loop over /proc/$pid/fd that matches each descriptor's link target against two shapes
// inside the folder: a name starting with '#' that readlink marks " (deleted)", or the
// temporary-name prefix. The subshell exits 0 at the first match and 1 otherwise; with print, it
// runs stat -L -c %a to print the file's octal access bits.
std::string ShellTextUnderWay(const std::filesystem::path& folder, bool print)
{
    // weakly_canonical resolves the folder the way readlink reports paths, so a temp folder
    // reached through a symlink still matches.
    const std::string in = ShellQuoted(std::filesystem::weakly_canonical(folder).string());
    const std::string textFile =
        "case $(readlink $f) in " + in + "/#*\" (deleted)\"|" + in + "/.logivorn-*) ";
    return print ? "for f in /proc/$pid/fd/*; do " + textFile + "stat -L -c %a $f;; esac; done"
                 : "( for f in /proc/$pid/fd/*; do " + textFile + "exit 0;; esac; done; exit 1 )";
}

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

CommandResult RunShell(const std::string& script)
{
    TempDir capture;
    const std::string command = "{ " + script + "\n} </dev/null >" + ShellQuoted((capture / "out").string()) +
                                " 2>" + ShellQuoted((capture / "err").string());
    // std::system returns a wait status. A normal exit gives its code and a death by signal gives
    // -1, while stdout and stderr are read back from separate files in a TempDir.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(capture / "out"), ReadFile(capture / "err")};
}

}  // namespace testing_support
