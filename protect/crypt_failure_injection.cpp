#include "crypt_failure_injection.h"

#include <atomic>

#include "crypt_service.h"

namespace protect {
namespace {

std::atomic<int> g_failingOperation{-1};
std::atomic<DWORD> g_failureCode{0};

}  // namespace

bool crypt_detail::InjectedFailure(int operation, std::uint32_t& code)
{
    if (g_failingOperation.load(std::memory_order_relaxed) != operation) {
        return false;
    }
    code = g_failureCode.load(std::memory_order_relaxed);
    return true;
}

CryptFailureInjection::CryptFailureInjection(CryptOperation operation, DWORD code)
{
    g_failureCode.store(code);
    g_failingOperation.store(int(operation));
}

CryptFailureInjection::~CryptFailureInjection()
{
    g_failingOperation.store(-1);
}

}  // namespace protect
