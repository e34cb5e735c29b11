/*
 * Composes a UTF-8 name with the system's own Normalization Form C: the name is widened to UTF-16,
 * refusing ill-formed UTF-8, normalized, and turned back into UTF-8. Any failure on the way
 * returns the name unchanged.
 */
#include <windows.h>

#include <string>

#include "composed_names.h"
#include "utf8_path.h"

namespace sys {
namespace {

// Strictly: a name that is not UTF-8 is left as it is.
std::wstring Wide(std::string_view utf8)
{
    std::wstring wide(std::size_t(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                                      int(utf8.size()), nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), wide.data(),
                        int(wide.size()));
    return wide;
}

}  // namespace

// The system's own composition (Normalization Form C).
std::string ComposedName(std::string_view utf8)
{
    const std::wstring wide = Wide(utf8);
    if (wide.empty()) {
        return std::string(utf8);
    }
    // Asked with no buffer, NormalizeString gives only an estimate of the room, so composed is cut
    // to the length the second call reports.
    const int room = NormalizeString(NormalizationC, wide.data(), int(wide.size()), nullptr, 0);
    if (room <= 0) {
        return std::string(utf8);
    }
    std::wstring composed(std::size_t(room), L'\0');
    const int length = NormalizeString(NormalizationC, wide.data(), int(wide.size()), composed.data(), room);
    if (length <= 0) {
        return std::string(utf8);
    }
    composed.resize(std::size_t(length));
    return Utf8Path(std::filesystem::path(composed));
}

}  // namespace sys
