#pragma once

// What a test asked of the cryptographic service through
// CryptFailureInjection, for each implementation of the service to honour.
// Free of the service's own header, so that the implementation over the
// platform's API, whose names are macros there, can use it too.

#include <cstdint>

namespace protect::crypt_detail {

// The error code a test asked the operation (a CryptOperation's value) to
// fail with, if it asked.
bool InjectedFailure(int operation, std::uint32_t& code);

}  // namespace protect::crypt_detail
