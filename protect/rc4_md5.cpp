/*
 * Brings MD5 to a block boundary first. It then deciphers one 64-byte block ahead and deciphers
 * the next eight bytes at a time from the callback that UpdateBlock invokes while hashing.
 */
#include "rc4_md5.h"

#include <algorithm>

namespace protect {

void DecipherAndHash(Rc4& rc4, Md5& md5, std::uint8_t* data, std::size_t size)
{
    const std::size_t head = std::min(size, md5.BytesToBlockEnd());
    rc4.Process(data, head);
    md5.Update(data, head);
    data += head;
    size -= head;
    // Needs two blocks, one being hashed and one to decipher alongside it.
    if (size >= 128) {
        // Each block is hashed while the one after it is deciphered.
        rc4.Process(data, 64);
        for (; size >= 128; data += 64, size -= 64) {
            std::uint8_t* next = data + 64;
            md5.UpdateBlock(data, [&rc4, &next] {
                rc4.Process8(next);
                next += 8;
            });
        }
        rc4.Process(data + 64, size - 64);
    } else {
        rc4.Process(data, size);
    }
    // Hashes the last block already deciphered and the tail, for example 72 bytes when 200
    // remained.
    md5.Update(data, size);
}

}  // namespace protect
