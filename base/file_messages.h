#pragma once

// What is said of a file or folder that could not be used: every such
// message is made here, "Cannot create file "logs/a.txt". " and the reason
// (the system's text, or ours).

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "utf8_path.h"

namespace sys {

enum class FileAction { Open, Read, Create, ReadFolder, WriteTemporaryIn };

inline std::string FileMessage(FileAction action, std::string_view path, std::string_view reason)
{
    static constexpr const char* kCannot[] = {"Cannot open file", "Cannot read file", "Cannot create file",
                                              "Cannot read folder",
                                              "Cannot write a temporary file in folder"};
    return std::string(kCannot[int(action)]) + " \"" + std::string(path) + "\". " + std::string(reason);
}

inline std::string FileMessage(FileAction action, const std::filesystem::path& path, std::string_view reason)
{
    return FileMessage(action, std::string_view(Utf8Path(path)), reason);
}

inline std::string FileMessage(FileAction action, const std::filesystem::path& path, std::error_code reason)
{
    return FileMessage(action, path, reason.message());
}

// "Cannot create file "%s". %s" for a path and the system's reason.
inline std::string CannotCreateFileMessage(const std::filesystem::path& path, std::error_code reason)
{
    return FileMessage(FileAction::Create, path, reason);
}

}  // namespace sys
