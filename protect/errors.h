#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "messages.h"

namespace protect {

// Every failure the user may see travels as an Error whose message is the
// text to show, in UTF-8.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure reported by the cryptographic service, carrying its error code.
class SystemError : public Error {
public:
    explicit SystemError(std::uint32_t code);
    std::uint32_t Code() const noexcept { return code_; }

private:
    std::uint32_t code_;
};

// Raised for a character pair in armoured input that is not hexadecimal.
class HexDigitError : public Error {
public:
    HexDigitError();
};

// Raised when a protected text fails to decipher or verify.
class IntegrityError : public Error {
public:
    IntegrityError();
};

using messages::zqHexDigitMessage;
using messages::zqIntegrityMessage;
using messages::zqStreamWriteError;

}  // namespace protect
