#pragma once

// The cryptographic service's calls as the engine makes them: failures
// raised as SystemError, handles owned, lengths of any size.

#include <cstddef>
#include <span>
#include <string_view>

#include "crypt_service.h"
#include "md5.h"

namespace protect {

// Raises the service's last error when a call failed.
void Check(BOOL succeeded);

// A context of the platform's enhanced provider, released with every hash
// and key made in it.
class ProviderContext {
public:
    ProviderContext();
    ~ProviderContext();
    ProviderContext(const ProviderContext&) = delete;
    ProviderContext& operator=(const ProviderContext&) = delete;
    HCRYPTPROV Handle() const { return handle_; }

private:
    HCRYPTPROV handle_ = 0;
};

// The RC4 key of a password (the first 16 bytes of its SHA-1), held by context.
HCRYPTKEY DeriveRc4Key(const ProviderContext& context, std::string_view password);
// An MD5 hash, held by context.
HCRYPTHASH CreateMd5(const ProviderContext& context);

// Runs bytes through the key's stream in place, the one operation RC4 has
// both ways; with a hash, the deciphered bytes are hashed too.
void Decipher(HCRYPTKEY key, std::span<BYTE> bytes, HCRYPTHASH hash = 0);
void Hash(HCRYPTHASH hash, std::span<const BYTE> bytes);
Md5::Digest HashValue(HCRYPTHASH hash);

}  // namespace protect
