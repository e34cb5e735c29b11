#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "streams.h"

namespace logivorn {

// Told how far reading has got: bytes of the file consumed, of its size
// (0 when unknown). May throw to stop the reading. A long decode reads on a
// helper thread, so it is called there.
using ReadProgress = std::function<void(std::uint64_t consumed, std::uint64_t total)>;

// The first line of a text file as a stream: the bytes up to the first line
// feed, the first Ctrl-Z (which ends a file's text) or the end of the file.
// Carriage returns are never part of the line. Reading stops at the piece
// that holds the end of the line.
class FirstLineStream final : public protect::ByteStream {
public:
    // size: the source's, for progress; 0 when unknown.
    FirstLineStream(protect::ByteStream& source, std::uint64_t size, ReadProgress progress = {});
    std::size_t Read(void* buffer, std::size_t count) override;

private:
    // Keeps the bytes of the line among size bytes just read, dropping
    // carriage returns; returns how many.
    std::size_t KeepLineBytes(char* bytes, std::size_t size);

    protect::ByteStream& source_;
    std::uint64_t size_;
    ReadProgress progress_;
    std::uint64_t consumed_ = 0;
    bool ended_ = false;
};

// The first line of the file, converted from the code page.
std::u16string LoadFileToStr(const std::filesystem::path& FileName);

}  // namespace logivorn
