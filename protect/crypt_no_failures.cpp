/*
 * The failure check with no hook: every operation proceeds.
 */
#include "crypt_failure_injection.h"

namespace protect {

bool crypt_detail::InjectedFailure(int, std::uint32_t&)
{
    return false;
}

}  // namespace protect
