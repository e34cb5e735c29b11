/*
 * Builds the text each error shows; a system error gives its code, read as a signed number, and
 * then the cryptographic service's own text for it.
 */
#include "errors.h"

#include "crypt_service.h"

namespace protect {
namespace {

std::string SystemErrorMessage(std::uint32_t code)
{
    if (code == 0) {
        return "A call to an OS function failed";
    }
    // For example, NTE_BAD_KEY, 0x80090003, prints as -2146893821.
    return "System Error.  Code: " + std::to_string(std::int32_t(code)) + ".\n" + CryptErrorText(code);
}

}  // namespace

SystemError::SystemError(std::uint32_t code) : Error(SystemErrorMessage(code)), code_(code) {}

HexDigitError::HexDigitError() : Error(zqHexDigitMessage) {}

IntegrityError::IntegrityError() : Error(zqIntegrityMessage) {}

}  // namespace protect
