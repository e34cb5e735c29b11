#include "standard_streams.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "messages.h"
#include "process_setup.h"

namespace logivorn {

StandardOutputError::StandardOutputError() : Error(std::string("standard output: ") + std::strerror(errno)) {}

std::size_t StandardStream::Read(void* buffer, std::size_t count)
{
    const std::size_t got = std::fread(buffer, 1, count, file_);
    if (got < count && std::ferror(file_)) {
        throw protect::Error(std::string("Cannot read standard input. ") + std::strerror(errno));
    }
    return got;
}

void StandardStream::WriteBuffer(const void* buffer, std::size_t count)
{
    if (count != 0 && std::fwrite(buffer, 1, count, file_) != count) {
        throw StandardOutputError();
    }
}

void StandardStream::Flush()
{
    if (std::fflush(file_) != 0) {
        throw StandardOutputError();
    }
}

void Say(std::string_view text)
{
    if (!WriteMessage(stdout, text)) {
        throw StandardOutputError();
    }
}

void Complain(std::string_view text)
{
    WriteMessage(stderr, text);
}

std::string CliMessage(std::string_view subject, std::string_view message)
{
    std::string text = std::string(kCliProgram) + ": ";
    if (!subject.empty()) {
        text += std::string(subject) + ": ";
    }
    return text + DisplayMessage(std::string(message)) + "\n";
}

}  // namespace logivorn
