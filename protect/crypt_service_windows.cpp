// The cryptographic service on Windows: SHA-1, the key's derivation and RC4
// come from the platform's CryptoAPI (advapi32), under the provider the
// format was first written against; MD5 stays our own. It keeps the
// contract of crypt_service.h, which is not included here because its
// names are macros in <wincrypt.h>: the declarations below match it.

#include <windows.h>

#include <wincrypt.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crypt_failure_injection.h"
#include "md5.h"

namespace protect {
namespace {

// As numbered by CryptOperation.
enum Operation {
    zqAcquireContext,
    zqCreateHash,
    zqHashData,
    zqDeriveKey,
    zqGetHashParam,
    zqDestroyHash,
    zqEncrypt,
    zqDecrypt
};

struct Provider;

// A hash of the platform (SHA-1, for deriving a key) or our own MD5.
struct Hash {
    Provider* owner;
    HCRYPTHASH platform = 0;
    std::optional<Md5> md5;
    bool finished = false;
};

// The provider owns every hash and key made in it, so releasing it frees
// them all on every path, as the platform does not.
struct Provider {
    HCRYPTPROV platform = 0;
    // A verifying context shared by every provider (see SharedContext).
    bool shared = false;
    std::vector<std::unique_ptr<Hash>> hashes;
    std::vector<HCRYPTKEY> keys;

    ~Provider()
    {
        for (const auto& hash : hashes) {
            if (hash->platform != 0) {
                ::CryptDestroyHash(hash->platform);
            }
        }
        for (HCRYPTKEY key : keys) {
            ::CryptDestroyKey(key);
        }
        if (platform != 0 && !shared) {
            ::CryptReleaseContext(platform, 0);
        }
    }
};

int Fail(DWORD code)
{
    ::SetLastError(code);
    return FALSE;
}

bool Injected(Operation operation)
{
    std::uint32_t code = 0;
    if (!crypt_detail::InjectedFailure(operation, code)) {
        return false;
    }
    ::SetLastError(code);
    return true;
}

Provider* ProviderOf(std::uintptr_t handle)
{
    return reinterpret_cast<Provider*>(handle);
}
Hash* HashOf(std::uintptr_t handle)
{
    return reinterpret_cast<Hash*>(handle);
}

// Adds data to a hash, ours or the platform's; refused once it is finished.
bool HashPlaintext(Hash* hash, const std::uint8_t* data, std::uint32_t length)
{
    if (hash->finished) {
        return Fail(DWORD(NTE_BAD_HASH));
    }
    if (hash->md5) {
        hash->md5->Update(data, length);
        return true;
    }
    return ::CryptHashData(hash->platform, data, length, 0);
}

// Acquiring the platform's provider costs more than deciphering a small log
// (it reads its names from resources and its settings from the registry),
// so a verifying context, which holds no key container, is acquired once
// per provider and kept for the process: the platform's providers take one
// context from several threads, each with hashes and keys of its own.
bool SharedContext(HCRYPTPROV& context, const char* provider, DWORD type)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, DWORD>, HCRYPTPROV> contexts;
    const std::lock_guard lock(mutex);
    const auto key = std::make_pair(std::string(provider != nullptr ? provider : ""), type);
    if (const auto found = contexts.find(key); found != contexts.end()) {
        context = found->second;
        return true;
    }
    if (!::CryptAcquireContextA(&context, nullptr, provider, type, CRYPT_VERIFYCONTEXT)) {
        return false;
    }
    contexts.emplace(key, context);
    return true;
}

}  // namespace

int CryptAcquireContextA(std::uintptr_t* phProv, const char* szContainer, const char* szProvider,
                         std::uint32_t dwProvType, std::uint32_t dwFlags)
{
    if (Injected(zqAcquireContext)) {
        return FALSE;
    }
    auto provider = std::make_unique<Provider>();
    provider->shared = szContainer == nullptr && dwFlags == CRYPT_VERIFYCONTEXT;
    const bool acquired = provider->shared ? SharedContext(provider->platform, szProvider, dwProvType)
                                           : ::CryptAcquireContextA(&provider->platform, szContainer,
                                                                    szProvider, dwProvType, dwFlags);
    if (!acquired) {
        provider->platform = 0;
        return FALSE;
    }
    *phProv = reinterpret_cast<std::uintptr_t>(provider.release());
    return TRUE;
}

int CryptCreateHash(std::uintptr_t hProv, std::uint32_t Algid, std::uintptr_t hKey, std::uint32_t dwFlags,
                    std::uintptr_t* phHash)
{
    if (Injected(zqCreateHash)) {
        return FALSE;
    }
    Provider* provider = ProviderOf(hProv);
    auto hash = std::make_unique<Hash>();
    hash->owner = provider;
    if (Algid == CALG_MD5) {
        hash->md5.emplace();
    } else if (!::CryptCreateHash(provider->platform, Algid, hKey, dwFlags, &hash->platform)) {
        return FALSE;
    }
    provider->hashes.push_back(std::move(hash));
    *phHash = reinterpret_cast<std::uintptr_t>(provider->hashes.back().get());
    return TRUE;
}

int CryptHashData(std::uintptr_t hHash, const std::uint8_t* pbData, std::uint32_t dwDataLen,
                  std::uint32_t dwFlags)
{
    if (Injected(zqHashData)) {
        return FALSE;
    }
    if (dwFlags != 0) {
        return Fail(DWORD(NTE_BAD_FLAGS));
    }
    return HashPlaintext(HashOf(hHash), pbData, dwDataLen);
}

int CryptDeriveKey(std::uintptr_t hProv, std::uint32_t Algid, std::uintptr_t hBaseData, std::uint32_t dwFlags,
                   std::uintptr_t* phKey)
{
    if (Injected(zqDeriveKey)) {
        return FALSE;
    }
    Provider* provider = ProviderOf(hProv);
    HCRYPTKEY key = 0;
    if (!::CryptDeriveKey(provider->platform, Algid, HashOf(hBaseData)->platform, dwFlags, &key)) {
        return FALSE;
    }
    provider->keys.push_back(key);
    *phKey = std::uintptr_t(key);
    return TRUE;
}

int CryptGetHashParam(std::uintptr_t hHash, std::uint32_t dwParam, std::uint8_t* pbData,
                      std::uint32_t* pdwDataLen, std::uint32_t dwFlags)
{
    if (Injected(zqGetHashParam)) {
        return FALSE;
    }
    Hash* hash = HashOf(hHash);
    if (!hash->md5) {
        DWORD length = *pdwDataLen;
        const BOOL done = ::CryptGetHashParam(hash->platform, dwParam, pbData, &length, dwFlags);
        *pdwDataLen = length;
        hash->finished = done && pbData != nullptr;
        return done;
    }
    if (hash->finished || dwParam != HP_HASHVAL || dwFlags != 0) {
        return Fail(DWORD(NTE_BAD_HASH));
    }
    const std::uint32_t available = *pdwDataLen;
    *pdwDataLen = std::uint32_t(Md5::Digest().size());
    if (pbData == nullptr) {
        return TRUE;
    }
    if (available < *pdwDataLen) {
        return Fail(ERROR_MORE_DATA);
    }
    const Md5::Digest digest = hash->md5->Final();
    hash->finished = true;
    std::copy(digest.begin(), digest.end(), pbData);
    return TRUE;
}

int CryptDestroyHash(std::uintptr_t hHash)
{
    if (Injected(zqDestroyHash)) {
        return FALSE;
    }
    Hash* hash = HashOf(hHash);
    if (hash->platform != 0 && !::CryptDestroyHash(hash->platform)) {
        return FALSE;
    }
    hash->platform = 0;
    std::erase_if(hash->owner->hashes, [hash](const auto& owned) { return owned.get() == hash; });
    return TRUE;
}

// With our MD5 the plaintext is hashed before enciphering, or after
// deciphering, as the platform would.
int CryptEncrypt(std::uintptr_t hKey, std::uintptr_t hHash, int Final, std::uint32_t dwFlags,
                 std::uint8_t* pbData, std::uint32_t* pdwDataLen, std::uint32_t dwBufLen)
{
    if (Injected(zqEncrypt)) {
        return FALSE;
    }
    if (hHash != 0 && !HashPlaintext(HashOf(hHash), pbData, *pdwDataLen)) {
        return FALSE;
    }
    DWORD length = *pdwDataLen;
    const BOOL done = ::CryptEncrypt(HCRYPTKEY(hKey), 0, Final, dwFlags, pbData, &length, dwBufLen);
    *pdwDataLen = length;
    return done;
}

int CryptDecrypt(std::uintptr_t hKey, std::uintptr_t hHash, int Final, std::uint32_t dwFlags,
                 std::uint8_t* pbData, std::uint32_t* pdwDataLen)
{
    if (Injected(zqDecrypt)) {
        return FALSE;
    }
    if (hHash != 0 && HashOf(hHash)->finished) {
        return Fail(DWORD(NTE_BAD_HASH));
    }
    DWORD length = *pdwDataLen;
    if (!::CryptDecrypt(HCRYPTKEY(hKey), 0, Final, dwFlags, pbData, &length)) {
        return FALSE;
    }
    *pdwDataLen = length;
    return hHash == 0 || HashPlaintext(HashOf(hHash), pbData, length);
}

// The platform deciphers, then our MD5 hashes: one after the other.
bool DecryptHashesAlongside()
{
    return false;
}

int CryptReleaseContext(std::uintptr_t hProv, std::uint32_t dwFlags)
{
    if (dwFlags != 0) {
        return Fail(DWORD(NTE_BAD_FLAGS));
    }
    delete ProviderOf(hProv);
    return TRUE;
}

std::uint32_t GetLastError()
{
    return ::GetLastError();
}

// The system's text for the code, in UTF-8 like every message.
const char* CryptErrorText(std::uint32_t code)
{
    thread_local std::string text;
    wchar_t* wide = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
    if (length == 0) {
        text = "Unknown error.";
        return text.c_str();
    }
    std::wstring message(wide, length);
    LocalFree(wide);
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    text.assign(std::size_t(WideCharToMultiByte(CP_UTF8, 0, message.data(), int(message.size()), nullptr, 0,
                                                nullptr, nullptr)),
                '\0');
    WideCharToMultiByte(CP_UTF8, 0, message.data(), int(message.size()), text.data(), int(text.size()),
                        nullptr, nullptr);
    return text.c_str();
}

}  // namespace protect
