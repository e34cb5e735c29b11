#include "other_formats.h"

#include <algorithm>

namespace logivorn {
namespace {

struct Format {
    std::size_t at;
    std::string_view mark;
    const char* kind;
};

// A log begins with hexadecimal digits, so none of these marks (each holds
// a character that is not one) can begin a log.
constexpr Format kFormats[] = {
    {0, {"7z\xBC\xAF\x27\x1C", 6}, "archiwum 7-Zip"},
    {0, {"Rar!\x1A\x07", 6}, "archiwum RAR"},
    {0, {"\x1F\x8B", 2}, "plik skompresowany programem gzip"},
    {0, {"BZh", 3}, "plik skompresowany programem bzip2"},
    {0,
     {"\xFD"
      "7zXZ\x00",
      6},
     "plik skompresowany programem xz"},
    {0, {"\x28\xB5\x2F\xFD", 4}, "plik skompresowany programem Zstandard"},
    {0, {"MSCF", 4}, "archiwum CAB"},
    {257, {"ustar", 5}, "archiwum tar"},
};

}  // namespace

std::optional<std::string> OtherFormatKind(std::span<const std::uint8_t> head)
{
    const std::string_view bytes(reinterpret_cast<const char*>(head.data()), head.size());
    for (const Format& format : kFormats) {
        if (bytes.size() >= format.at + format.mark.size() &&
            bytes.substr(format.at, format.mark.size()) == format.mark) {
            return format.kind;
        }
    }
    return std::nullopt;
}

}  // namespace logivorn
