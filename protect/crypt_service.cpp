/*
 * Implements the cryptographic service's calls in process. A provider object owns its SHA-1 or MD5
 * hash objects and its RC4 key objects, and each handle is the address of one of them, checked by
 * its tag. Every call but release first consults the failure hook and then validates its
 * arguments, storing any error code in a per-thread last error that GetLastError reports. Deriving
 * a key, or reading a hash value into a buffer, finishes the hash; after that, only destroying it
 * is accepted. Releasing the provider frees all its hashes and keys at once.
 */
#include "crypt_service.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <variant>
#include <vector>

#include "crypt_failure_injection.h"
#include "md5.h"
#include "rc4.h"
#include "rc4_md5.h"
#include "sha1.h"

namespace protect {
namespace {

// Handles are addresses of these objects; the tag catches a handle of the
// wrong kind.
enum class Tag : std::uint32_t { Provider = 0x50524F56, Hash = 0x48415348, Key = 0x4B455920 };

struct ProviderObject;

struct HashObject {
    Tag tag = Tag::Hash;
    // The provider whose hashes vector holds this object; CryptDestroyHash erases it from there.
    ProviderObject* owner;
    std::variant<Sha1, Md5> algorithm;
    bool finished = false;

    void Update(const BYTE* data, std::size_t size)
    {
        // Forwards to whichever of Sha1 or Md5 the variant holds.
        std::visit([&](auto& hash) { hash.Update(data, size); }, algorithm);
    }
    // The hash value; the hash is finished.
    std::vector<BYTE> Final()
    {
        finished = true;
        return std::visit(
            [](auto& hash) {
                const auto digest = hash.Final();
                return std::vector<BYTE>(digest.begin(), digest.end());
            },
            algorithm);
    }
    // Takes the digest size from the held algorithm's Digest type without finishing the hash, so
    // CryptGetHashParam can report the length first.
    DWORD Length() const
    {
        return std::visit(
            [](const auto& hash) { return DWORD(typename std::decay_t<decltype(hash)>::Digest().size()); },
            algorithm);
    }
};

struct KeyObject {
    Tag tag = Tag::Key;
    // One Rc4 state for the key's whole life: every Encrypt or Decrypt through it continues the
    // same keystream.
    Rc4 rc4;
};

// The provider owns every hash and key made in it, so releasing it frees
// them all on every path.
struct ProviderObject {
    Tag tag = Tag::Provider;
    std::vector<std::unique_ptr<HashObject>> hashes;
    std::vector<std::unique_ptr<KeyObject>> keys;
};

// Keys take this many leading bytes of the base hash's digest, whatever its algorithm.
constexpr std::size_t zqDerivedKeyLength = 16;

// Kept per thread, like the platform's last error, so a failure on one thread never changes what
// GetLastError shows on another.
thread_local DWORD t_lastError = 0;

// Records code and returns FALSE, so each check can end with return Fail(code).
BOOL Fail(DWORD code)
{
    t_lastError = code;
    return FALSE;
}

// On an injected failure, the hook's code becomes the last error, and the operation returns FALSE
// before it looks at its arguments.
bool InjectedFailure(CryptOperation operation)
{
    DWORD code = 0;
    if (!crypt_detail::InjectedFailure(int(operation), code)) {
        return false;
    }
    t_lastError = code;
    return true;
}

template <typename Object>
Object* FromHandle(std::uintptr_t handle, Tag tag)
{
    // A zero handle yields nullptr. Any other handle is taken as an address and accepted only when
    // its tag matches, so a hash handle passed as a key is refused.
    auto object = reinterpret_cast<Object*>(handle);
    return object != nullptr && object->tag == tag ? object : nullptr;
}

ProviderObject* ProviderOf(HCRYPTPROV handle)
{
    return FromHandle<ProviderObject>(handle, Tag::Provider);
}
HashObject* HashOf(HCRYPTHASH handle)
{
    return FromHandle<HashObject>(handle, Tag::Hash);
}
KeyObject* KeyOf(HCRYPTKEY handle)
{
    return FromHandle<KeyObject>(handle, Tag::Key);
}

// Shared by Encrypt and Decrypt: checks the key, the optional hash, the flags and the buffer, then
// runs the keystream over the data in place.
BOOL Crypt(bool encrypt, HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
           DWORD* pdwDataLen)
{
    KeyObject* key = KeyOf(hKey);
    if (key == nullptr) {
        return Fail(NTE_BAD_KEY);
    }
    HashObject* hash = nullptr;
    if (hHash != 0) {
        hash = HashOf(hHash);
        if (hash == nullptr || hash->finished) {
            return Fail(NTE_BAD_HASH);
        }
    }
    // One keystream per key: a final block would restart it, which no
    // caller of this service wants.
    if (Final != FALSE || dwFlags != 0) {
        return Fail(NTE_BAD_FLAGS);
    }
    // A null buffer is accepted only with length 0, which processes nothing.
    if (pdwDataLen == nullptr || (pbData == nullptr && *pdwDataLen != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // The hash sees plaintext in both directions: encrypting hashes before the keystream is
    // applied, and decrypting hashes after it.
    if (hash == nullptr) {
        key->rc4.Process(pbData, *pdwDataLen);
    } else if (encrypt) {
        hash->Update(pbData, *pdwDataLen);
        key->rc4.Process(pbData, *pdwDataLen);
    } else if (auto md5 = std::get_if<Md5>(&hash->algorithm)) {
        // An MD5 hash goes through DecipherAndHash, which is given both the key's state and the
        // hash, instead of the two calls of the last branch.
        DecipherAndHash(key->rc4, *md5, pbData, *pdwDataLen);
    } else {
        key->rc4.Process(pbData, *pdwDataLen);
        hash->Update(pbData, *pdwDataLen);
    }
    return TRUE;
}

}  // namespace

BOOL CryptAcquireContextA(HCRYPTPROV* phProv, const char* szContainer, const char* szProvider,
                          DWORD dwProvType, DWORD dwFlags)
{
    if (InjectedFailure(CryptOperation::AcquireContext)) {
        return FALSE;
    }
    if (phProv == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // A null provider name is taken as the enhanced provider.
    if (dwProvType != PROV_RSA_FULL ||
        (szProvider != nullptr && std::strcmp(szProvider, MS_ENHANCED_PROV_A) != 0)) {
        return Fail(NTE_PROV_TYPE_NOT_DEF);
    }
    // Without stored keys there is no key container to name or open.
    if (szContainer != nullptr || dwFlags != CRYPT_VERIFYCONTEXT) {
        return Fail(NTE_KEYSET_NOT_DEF);
    }
    // Uses nothrow so that running out of memory becomes NTE_NO_MEMORY rather than an exception
    // leaving the call.
    auto provider = new (std::nothrow) ProviderObject;
    if (provider == nullptr) {
        return Fail(NTE_NO_MEMORY);
    }
    *phProv = reinterpret_cast<HCRYPTPROV>(provider);
    return TRUE;
}

BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash)
{
    if (InjectedFailure(CryptOperation::CreateHash)) {
        return FALSE;
    }
    ProviderObject* provider = ProviderOf(hProv);
    if (provider == nullptr) {
        return Fail(NTE_BAD_UID);
    }
    if (Algid != CALG_SHA && Algid != CALG_MD5) {
        return Fail(NTE_BAD_ALGID);
    }
    if (hKey != 0) {
        return Fail(NTE_BAD_KEY);
    }
    if (dwFlags != 0) {
        return Fail(NTE_BAD_FLAGS);
    }
    if (phHash == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    using Algorithm = decltype(HashObject::algorithm);
    // The provider keeps ownership. The vector holds pointers, so growing it never moves the
    // object whose address becomes the handle.
    provider->hashes.push_back(std::make_unique<HashObject>(
        HashObject{Tag::Hash, provider, Algid == CALG_MD5 ? Algorithm(Md5()) : Algorithm(Sha1())}));
    *phHash = reinterpret_cast<HCRYPTHASH>(provider->hashes.back().get());
    return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags)
{
    if (InjectedFailure(CryptOperation::HashData)) {
        return FALSE;
    }
    HashObject* hash = HashOf(hHash);
    if (hash == nullptr || hash->finished) {
        return Fail(NTE_BAD_HASH);
    }
    if (dwFlags != 0) {
        return Fail(NTE_BAD_FLAGS);
    }
    if (pbData == nullptr && dwDataLen != 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    hash->Update(pbData, dwDataLen);
    return TRUE;
}

BOOL CryptDeriveKey(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTHASH hBaseData, DWORD dwFlags, HCRYPTKEY* phKey)
{
    if (InjectedFailure(CryptOperation::DeriveKey)) {
        return FALSE;
    }
    ProviderObject* provider = ProviderOf(hProv);
    if (provider == nullptr) {
        return Fail(NTE_BAD_UID);
    }
    HashObject* hash = HashOf(hBaseData);
    if (hash == nullptr || hash->finished) {
        return Fail(NTE_BAD_HASH);
    }
    if (Algid != CALG_RC4) {
        return Fail(NTE_BAD_ALGID);
    }
    // Flags 0 ask for the default 128-bit key, the only length offered.
    if (dwFlags != 0) {
        return Fail(NTE_BAD_FLAGS);
    }
    if (phKey == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Finishing the base hash means it cannot be hashed into or read afterwards; its first
    // zqDerivedKeyLength bytes key the RC4 state.
    const std::vector<BYTE> digest = hash->Final();
    provider->keys.push_back(
        std::make_unique<KeyObject>(KeyObject{Tag::Key, Rc4(digest.data(), zqDerivedKeyLength)}));
    *phKey = reinterpret_cast<HCRYPTKEY>(provider->keys.back().get());
    return TRUE;
}

BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags)
{
    if (InjectedFailure(CryptOperation::GetHashParam)) {
        return FALSE;
    }
    HashObject* hash = HashOf(hHash);
    if (hash == nullptr || hash->finished) {
        return Fail(NTE_BAD_HASH);
    }
    if (dwParam != HP_HASHVAL || dwFlags != 0) {
        return Fail(NTE_BAD_FLAGS);
    }
    if (pdwDataLen == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const DWORD available = *pdwDataLen;
    *pdwDataLen = hash->Length();
    if (pbData == nullptr) {
        return TRUE;
    }
    // Example: with a SHA-1 hash and 16 bytes of room, the length becomes the digest's and the
    // call fails with ERROR_MORE_DATA, leaving the hash unfinished.
    if (available < hash->Length()) {
        return Fail(ERROR_MORE_DATA);
    }
    // Only a successful read finishes the hash.
    const std::vector<BYTE> value = hash->Final();
    std::copy(value.begin(), value.end(), pbData);
    return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hHash)
{
    if (InjectedFailure(CryptOperation::DestroyHash)) {
        return FALSE;
    }
    HashObject* hash = HashOf(hHash);
    if (hash == nullptr) {
        return Fail(NTE_BAD_HASH);
    }
    ProviderObject* provider = hash->owner;
    // Erasing the owning unique_ptr frees the object. A finished hash is accepted here, so one
    // that was used for a key can still be destroyed.
    std::erase_if(provider->hashes, [hash](const auto& owned) { return owned.get() == hash; });
    return TRUE;
}

BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
                  DWORD* pdwDataLen, DWORD dwBufLen)
{
    if (InjectedFailure(CryptOperation::Encrypt)) {
        return FALSE;
    }
    // RC4 output is as long as its input, so the buffer needs room only for the data; a null
    // pdwDataLen is left for Crypt to refuse.
    if (pdwDataLen != nullptr && dwBufLen < *pdwDataLen) {
        return Fail(NTE_BAD_LEN);
    }
    return Crypt(true, hKey, hHash, Final, dwFlags, pbData, pdwDataLen);
}

BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
                  DWORD* pdwDataLen)
{
    if (InjectedFailure(CryptOperation::Decrypt)) {
        return FALSE;
    }
    return Crypt(false, hKey, hHash, Final, dwFlags, pbData, pdwDataLen);
}

// Always true here, since Crypt hashes the data of a decrypt call whenever a hash handle comes
// with it.
bool DecryptHashesAlongside()
{
    return true;
}

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags)
{
    // No failure hook is consulted, so releasing works even while injected failures are set.
    // Deleting the provider frees every hash and key it owns, and their handles must not be used
    // afterwards.
    ProviderObject* provider = ProviderOf(hProv);
    if (provider == nullptr) {
        return Fail(NTE_BAD_UID);
    }
    if (dwFlags != 0) {
        return Fail(NTE_BAD_FLAGS);
    }
    delete provider;
    return TRUE;
}

DWORD GetLastError()
{
    return t_lastError;
}

// A message for each code this service sets; any other code gets a generic text.
const char* CryptErrorText(DWORD code)
{
    switch (code) {
    case ERROR_INVALID_PARAMETER: return "An argument is not valid.";
    case ERROR_MORE_DATA: return "The buffer is too small for the value.";
    case NTE_BAD_UID: return "The provider handle is not valid.";
    case NTE_BAD_HASH: return "The hash handle is not valid or the hash is finished.";
    case NTE_BAD_KEY: return "The key handle is not valid.";
    case NTE_BAD_LEN: return "The buffer is too small for the data.";
    case NTE_BAD_FLAGS: return "The flags are not valid for this operation.";
    case NTE_BAD_ALGID: return "The algorithm is not supported.";
    case NTE_NO_MEMORY: return "The provider ran out of memory.";
    case NTE_PROV_TYPE_NOT_DEF: return "The cryptographic provider is not available.";
    case NTE_KEYSET_NOT_DEF: return "The key container is not available.";
    default: return "Unknown error.";
    }
}

}  // namespace protect
