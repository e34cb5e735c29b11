// Running shell scripts, for the tests that use logivorn-cli as a script would.

#include <sys/wait.h>

#include <cstdlib>

#include "test_support.h"

namespace testing_support {

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

CommandResult RunShell(const std::string& script)
{
    TempDir capture;
    const std::string command = "{ " + script + "\n} </dev/null >" + ShellQuoted((capture / "out").string()) +
                                " 2>" + ShellQuoted((capture / "err").string());
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(capture / "out"), ReadFile(capture / "err")};
}

}  // namespace testing_support
