// The first-line reader against a plain model of its rule: the bytes up to
// the first line feed or Ctrl-Z, without carriage returns.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "codepage.h"
#include "decode_command.h"

namespace {

std::string ModelFirstLine(const std::string& content)
{
    std::string line;
    for (char c : content) {
        if (c == '\n' || c == '\x1A') {
            break;
        }
        if (c != '\r') {
            line += c;
        }
    }
    return line;
}

const std::filesystem::path& ScratchFile()
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("logivorn-first-line-" + std::to_string(getpid()));
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string content(reinterpret_cast<const char*>(data), size);
    std::FILE* file = std::fopen(ScratchFile().c_str(), "wb");
    if (file == nullptr || std::fwrite(content.data(), 1, content.size(), file) != content.size()) {
        std::abort();
    }
    std::fclose(file);
    if (logivorn::LoadFileToStr(ScratchFile()) != protect::AnsiToWide(ModelFirstLine(content))) {
        std::abort();
    }
    return 0;
}
