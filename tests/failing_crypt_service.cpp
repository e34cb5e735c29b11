/*
 * Makes one named crypt operation fail while a CryptFailureInjection lives: the constructor
 * records the operation and code, then installs a hook that reports that code for that operation
 * only, and the destructor removes the hook.
 */
#include "failing_crypt_service.h"

#include <atomic>

namespace protect {
namespace {

// -1 matches no operation, so the hook makes nothing fail.
std::atomic<int> g_failingOperation{-1};
std::atomic<std::uint32_t> g_failureCode{0};

bool FailTheNamedOperation(CryptOperation operation, std::uint32_t& code)
{
    if (g_failingOperation.load(std::memory_order_relaxed) != int(operation)) {
        return false;
    }
    code = g_failureCode.load(std::memory_order_relaxed);
    return true;
}

}  // namespace

CryptFailureInjection::CryptFailureInjection(CryptOperation operation, std::uint32_t code)
{
    g_failureCode.store(code);
    g_failingOperation.store(int(operation));
    SetCryptFailureHook(FailTheNamedOperation);
}

CryptFailureInjection::~CryptFailureInjection()
{
    SetCryptFailureHook(nullptr);
    g_failingOperation.store(-1);
}

}  // namespace protect
