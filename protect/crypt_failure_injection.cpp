/*
 * Holds the test hook in an atomic, so any thread can set it or consult it while the service runs.
 */
#include "crypt_failure_injection.h"

#include <atomic>

namespace protect {
namespace {

std::atomic<CryptFailureHook> g_hook{nullptr};

}  // namespace

void SetCryptFailureHook(CryptFailureHook hook)
{
    g_hook.store(hook);
}

bool crypt_detail::InjectedFailure(int operation, std::uint32_t& code)
{
    const CryptFailureHook hook = g_hook.load(std::memory_order_relaxed);
    return hook != nullptr && hook(CryptOperation(operation), code);
}

}  // namespace protect
