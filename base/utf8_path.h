#pragma once

// Paths and UTF-8 text, the one way between them: file names reach
// messages, and come from arguments, as UTF-8 on every system (a path's own
// string() would use the Windows ANSI code page there).

#include <filesystem>
#include <string>
#include <string_view>

namespace sys {

inline std::string Utf8Path(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

inline std::filesystem::path PathFromUtf8(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace sys
