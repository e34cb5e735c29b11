/*
 * Turns the executable's file name into a title: cut at its first dot, every character after the
 * first lowered, so "LOGIVORN.exe" gives "Logivorn".
 */
#include "program.h"

#include <cctype>

#include "utf8_path.h"

namespace logivorn {

std::string ApplicationTitle(const std::filesystem::path& executable)
{
    std::string name = sys::Utf8Path(executable.filename());
    name = name.substr(0, name.find('.'));
    for (std::size_t n = 1; n < name.size(); ++n) {
        name[n] = char(std::tolower(static_cast<unsigned char>(name[n])));
    }
    return name;
}

}  // namespace logivorn
