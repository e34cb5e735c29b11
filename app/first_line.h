#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "byte_stream.h"

namespace logivorn {

// Told how far reading has got: bytes of the file consumed, of its size
// (0 when unknown). May throw to stop the reading. A long decode reads on
// whichever of its two threads is free, so it is called on either, one call
// at a time.
using ReadProgress = std::function<void(std::uint64_t consumed, std::uint64_t total)>;

// Keeps, in place, the bytes of a log's first line among size bytes that
// follow those already seen: all up to the first line feed or Ctrl-Z (which
// ends a file's text), without carriage returns. Returns how many it kept;
// ended tells whether the line ended among them.
std::size_t KeepFirstLineBytes(char* bytes, std::size_t size, bool& ended);

// The first line of a text file as a stream: the bytes up to the first line
// feed, the first Ctrl-Z (which ends a file's text) or the end of the file.
// Carriage returns are never part of the line. Reading stops at the piece
// that holds the end of the line.
class FirstLineStream final : public protect::ByteStream {
public:
    // size: the source's, for progress; 0 when unknown.
    FirstLineStream(protect::ByteStream& source, std::uint64_t size, ReadProgress progress = {});
    std::size_t Read(void* buffer, std::size_t count) override;
    // The line's characters read so far, and whether a line feed or Ctrl-Z
    // ended it (rather than the end of the file).
    std::uint64_t Characters() const { return characters_; }
    bool EndedByAStop() const { return stopped_; }

private:
    protect::ByteStream& source_;
    std::uint64_t size_;
    ReadProgress progress_;
    std::uint64_t consumed_ = 0;
    std::uint64_t characters_ = 0;
    bool ended_ = false;
    bool stopped_ = false;
};

}  // namespace logivorn
