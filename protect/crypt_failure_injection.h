#pragma once

// Where each implementation of the cryptographic service asks whether an
// operation is to fail as a broken provider's would (missing, or refusing
// an algorithm). Nothing fails unless a hook is set, which only the tests
// do. Free of the service's own header, so that the implementation over the
// platform's API, whose names are macros there, can use it too.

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

// Whether operation is to fail, and with which error code.
using CryptFailureHook = bool (*)(CryptOperation operation, std::uint32_t& code);

// Sets the hook asked before each operation; nullptr, the start's, fails
// none. Any thread may run the service meanwhile.
void SetCryptFailureHook(CryptFailureHook hook);

namespace crypt_detail {

// The hook's answer (a CryptOperation's value), or false where none is set.
bool InjectedFailure(int operation, std::uint32_t& code);

}  // namespace crypt_detail
}  // namespace protect
