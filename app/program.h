#pragma once

#include <filesystem>
#include <string>

namespace logivorn {

// The application's title from its executable: the file name up to its
// first ".", every character after the first in lower case.
std::string ApplicationTitle(const std::filesystem::path& executable);

inline constexpr char kVersion[] = "1.0.0.0";

}  // namespace logivorn
