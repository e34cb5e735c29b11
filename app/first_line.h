#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "streams.h"

namespace logivorn {

// Told how far reading has got: bytes of the file consumed, of its size
// (0 when unknown). May throw to stop the reading.
using ReadProgress = std::function<void(std::uint64_t consumed, std::uint64_t total)>;

// The first line of a text file as a stream: the bytes up to the first line
// feed, the first Ctrl-Z (which ends a file's text) or the end of the file.
// Carriage returns are never part of the line. The rest of the file is
// never read.
class FirstLineStream final : public protect::ByteStream {
public:
    explicit FirstLineStream(protect::FileStream& file, ReadProgress progress = {});
    std::size_t Read(void* buffer, std::size_t count) override;

private:
    bool Refill();
    void FindNextStop();

    protect::FileStream& file_;
    ReadProgress progress_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    // Index in buffer_ of the next line feed, Ctrl-Z or carriage return, or end_.
    std::size_t stop_ = 0;
    std::uint64_t consumed_ = 0;
    bool ended_ = false;
};

// The first line of the file, converted from the code page.
std::u16string LoadFileToStr(const std::filesystem::path& FileName);

}  // namespace logivorn
