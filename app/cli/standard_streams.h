#pragma once

// logivorn-cli's standard streams: bytes in and out, and its messages.

#include <cstdio>
#include <string>
#include <string_view>

#include "errors.h"
#include "streams.h"

namespace logivorn {

// Standard output could not take what was written: full, closed, or not
// open for writing. Its message names standard output and the reason.
class StandardOutputError : public protect::Error {
public:
    StandardOutputError();
};

// Standard input or output as a byte stream, bytes exactly as they are;
// except that a text written to a console that takes text (Windows')
// reaches it as letters, without its byte-order mark.
class StandardStream final : public protect::ByteStream {
public:
    explicit StandardStream(std::FILE* file);
    std::size_t Read(void* buffer, std::size_t count) override;
    void WriteBuffer(const void* buffer, std::size_t count) override;
    void Flush();

private:
    void WriteToConsole(std::string_view bytes);

    std::FILE* file_;
    bool console_;
    bool atStart_ = true;
    // Bytes that may yet begin a byte-order mark or end a letter.
    std::string pending_;
};

// Writes a whole message to standard output at once, so that it keeps its
// place among the messages on standard error; raises StandardOutputError.
void Say(std::string_view text);

// Writes a whole message to standard error.
void Complain(std::string_view text);

inline constexpr char kCliProgram[] = "logivorn-cli";

// A message of logivorn-cli: "logivorn-cli: SUBJECT: MESSAGE." (the full
// stop as errors get it), or without a subject when it is empty.
std::string CliMessage(std::string_view subject, std::string_view message);

}  // namespace logivorn
