#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "streams.h"

namespace logivorn {

// UTF-8 text read from a stream, given out in the code page, a piece at a
// time. Raises an error naming the line and the first character the code
// page cannot hold, or the first malformed byte. A byte-order mark at the
// start is dropped when asked.
class Utf8ToAnsiStream final : public protect::ByteStream {
public:
    Utf8ToAnsiStream(protect::ByteStream& utf8, bool dropByteOrderMark);
    std::size_t Read(void* buffer, std::size_t count) override;

private:
    // Moves what is left to the front and reads more behind it.
    void Refill();

    protect::ByteStream& utf8_;
    std::vector<char> pending_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool utf8Ended_ = false;
    bool dropByteOrderMark_;
    std::uint64_t line_ = 1;
};

// UTF-8 text in the code page, with Utf8ToAnsiStream's errors.
std::string Utf8ToAnsi(std::string_view utf8);

// Opens a UTF-8 text afresh, for each of an encode's two readings.
using OpenText = std::function<std::unique_ptr<protect::ByteStream>()>;

// Writes the protected text of a UTF-8 text (a leading byte-order mark is
// dropped) as the first line of output, under the built-in passphrase. The
// text is read twice, for its digest and then to encipher it, a piece at a
// time, so memory stays fixed whatever its size.
void EncodeLog(const OpenText& openText, protect::ByteStream& output);
void EncodeLog(std::string_view utf8Text, protect::ByteStream& output);

}  // namespace logivorn
