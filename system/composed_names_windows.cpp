#include <windows.h>

#include <string>

#include "composed_names.h"

namespace sys {
namespace {

std::wstring Wide(std::string_view utf8)
{
    std::wstring wide(std::size_t(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()),
                                                      nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), wide.data(), int(wide.size()));
    return wide;
}

std::string Utf8(std::wstring_view wide)
{
    std::string utf8(std::size_t(WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr,
                                                     nullptr)),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), int(utf8.size()), nullptr, nullptr);
    return utf8;
}

}  // namespace

// The system's own composition (Normalization Form C).
std::string ComposedName(std::string_view utf8)
{
    const std::wstring wide = Wide(utf8);
    if (wide.empty()) {
        return std::string(utf8);
    }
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
    return Utf8(composed);
}

}  // namespace sys
