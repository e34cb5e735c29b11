#pragma once

// Where each implementation of the cryptographic service asks whether an
// operation is to fail as a broken provider's would (missing, or refusing
// an algorithm). The programs link the answer "never"
// (crypt_no_failures.cpp); the tests link a fake of their own in its place,
// which fails the operation a test names. Free of the service's own header,
// so that the implementation over the platform's API, whose names are
// macros there, can use it too.

#include <cstdint>

namespace protect {

enum class CryptOperation {
    AcquireContext,
    CreateHash,
    HashData,
    DeriveKey,
    GetHashParam,
    DestroyHash,
    Encrypt,
    Decrypt
};

namespace crypt_detail {

// Whether operation (a CryptOperation's value) is to fail, and with which
// error code.
bool InjectedFailure(int operation, std::uint32_t& code);

}  // namespace crypt_detail
}  // namespace protect
