/*
 * Wraps the service's calls for the engine. Every result passes through Check, the provider
 * context is held by an object, and lengths wider than a DWORD are split into pieces of
 * zqMaxServicePiece bytes.
 */
#include "crypt_calls.h"

#include <algorithm>

#include "errors.h"

namespace protect {
namespace {

// The service takes lengths of 32 bits: longer spans go in pieces.
constexpr std::size_t zqMaxServicePiece = std::size_t(1) << 30;

}  // namespace

void Check(BOOL succeeded)
{
    if (!succeeded) {
        throw SystemError(GetLastError());
    }
}

ProviderContext::ProviderContext()
{
    // Asks for no key container (a null name with CRYPT_VERIFYCONTEXT). A failure raises from the
    // constructor, so no object is left holding an unacquired handle.
    Check(CryptAcquireContextA(&handle_, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
}

ProviderContext::~ProviderContext()
{
    // The result is ignored because a destructor has nowhere to raise it.
    CryptReleaseContext(handle_, 0);
}

// The context releases the hash should a step fail before it is destroyed.
HCRYPTKEY DeriveRc4Key(const ProviderContext& context, std::string_view password)
{
    HCRYPTHASH hash = 0;
    Check(CryptCreateHash(context.Handle(), CALG_SHA, 0, 0, &hash));
    // The do-while hashes at least once, so an empty password still gets one zero-length call.
    // Example: 2.5 × 2^30 bytes go in pieces of 2^30, 2^30 and 2^29.
    do {
        const std::size_t piece = std::min(password.size(), zqMaxServicePiece);
        Check(CryptHashData(hash, reinterpret_cast<const BYTE*>(password.data()), DWORD(piece), 0));
        password.remove_prefix(piece);
    } while (!password.empty());
    HCRYPTKEY key = 0;
    Check(CryptDeriveKey(context.Handle(), CALG_RC4, hash, 0, &key));
    Check(CryptDestroyHash(hash));
    return key;
}

HCRYPTHASH CreateMd5(const ProviderContext& context)
{
    HCRYPTHASH hash = 0;
    Check(CryptCreateHash(context.Handle(), CALG_MD5, 0, 0, &hash));
    return hash;
}

void Decipher(HCRYPTKEY key, std::span<BYTE> bytes, HCRYPTHASH hash)
{
    // Each piece is at most 2^30 bytes, and an empty span makes no call.
    for (std::size_t at = 0; at < bytes.size(); at += zqMaxServicePiece) {
        DWORD length = DWORD(std::min(bytes.size() - at, zqMaxServicePiece));
        Check(CryptDecrypt(key, hash, FALSE, 0, bytes.data() + at, &length));
    }
}

void Hash(HCRYPTHASH hash, std::span<const BYTE> bytes)
{
    for (std::size_t at = 0; at < bytes.size(); at += zqMaxServicePiece) {
        Check(
            CryptHashData(hash, bytes.data() + at, DWORD(std::min(bytes.size() - at, zqMaxServicePiece)), 0));
    }
}

Md5::Digest HashValue(HCRYPTHASH hash)
{
    Md5::Digest digest;
    // length tells the service how much room digest has; a hash whose value is longer fails
    // through Check.
    DWORD length = DWORD(digest.size());
    Check(CryptGetHashParam(hash, HP_HASHVAL, digest.data(), &length, 0));
    return digest;
}

}  // namespace protect
