#pragma once

#include <cstddef>
#include <cstdint>

#include "md5.h"
#include "rc4.h"

namespace protect {

// Deciphers data in place and hashes the result, exactly as rc4.Process
// followed by md5.Update would, but with the two interleaved: each waits on
// its own chain of dependent steps, so one core runs both in little more
// time than the slower of them alone.
void DecipherAndHash(Rc4& rc4, Md5& md5, std::uint8_t* data, std::size_t size);

}  // namespace protect
