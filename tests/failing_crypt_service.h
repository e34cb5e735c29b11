#pragma once

// The cryptographic service's failures as the tests set them: one operation
// fails with a given code, as a real provider's might, while an object of
// this class lives.

#include <cstdint>

#include "crypt_failure_injection.h"

namespace protect {

class CryptFailureInjection {
public:
    CryptFailureInjection(CryptOperation operation, std::uint32_t code);
    ~CryptFailureInjection();
    CryptFailureInjection(const CryptFailureInjection&) = delete;
    CryptFailureInjection& operator=(const CryptFailureInjection&) = delete;
};

}  // namespace protect
