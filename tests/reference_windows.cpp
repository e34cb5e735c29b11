// The independent references on Windows: the platform's own CryptoAPI,
// called directly, and its own code page 1250.

#include <windows.h>

#include <wincrypt.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "test_support.h"

namespace testing_support {
namespace {

// Owns a CryptoAPI context of the Enhanced provider. CRYPT_VERIFYCONTEXT asks for one without a
// key container, which is enough to hash and to import session keys.
class Provider {
public:
    Provider()
    {
        if (!CryptAcquireContextW(&handle_, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL,
                                  CRYPT_VERIFYCONTEXT)) {
            throw std::runtime_error("no Enhanced provider");
        }
    }
    // Releasing in the destructor frees the context on every path out of Digest and ReferenceRc4,
    // the throwing ones included.
    ~Provider() { CryptReleaseContext(handle_, 0); }
    HCRYPTPROV Handle() const { return handle_; }

private:
    HCRYPTPROV handle_ = 0;
};

// Opens a fresh provider, creates a hash object, feeds all the data in one CryptHashData call and
// reads the value back. The result is upper-case hex, the same form as the Linux reference.
std::string Digest(ALG_ID algorithm, std::string_view data)
{
    Provider provider;
    HCRYPTHASH hash = 0;
    // 32 bytes covers MD5 (16) and SHA-1 (20). length goes in as the buffer's size and comes back
    // as the digest's size.
    BYTE value[32];
    DWORD length = sizeof value;
    const bool done =
        CryptCreateHash(provider.Handle(), algorithm, 0, 0, &hash) &&
        CryptHashData(hash, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()), 0) &&
        CryptGetHashParam(hash, HP_HASHVAL, value, &length, 0);
    // The hash is destroyed before done is checked, so the failing path frees it as well.
    CryptDestroyHash(hash);
    if (!done) {
        throw std::runtime_error("CryptoAPI hashing failed");
    }
    return BytesToHex(std::string_view(reinterpret_cast<const char*>(value), length));
}

}  // namespace

std::string ReferenceMd5(std::string_view data)
{
    return Digest(CALG_MD5, data);
}

std::string ReferenceSha1(std::string_view data)
{
    return Digest(CALG_SHA1, data);
}

// The raw key goes in as a plain-text key blob.
std::string ReferenceRc4(std::string_view key, std::string_view data)
{
    // The blob is laid out as a BLOBHEADER, then the key length as a DWORD, then the raw key
    // bytes. A 5-byte key gives sizeof(BLOBHEADER) + 4 + 5 bytes.
    Provider provider;
    std::vector<BYTE> blob(sizeof(BLOBHEADER) + sizeof(DWORD) + key.size());
    auto header = reinterpret_cast<BLOBHEADER*>(blob.data());
    header->bType = PLAINTEXTKEYBLOB;
    header->bVersion = CUR_BLOB_VERSION;
    header->aiKeyAlg = CALG_RC4;
    const DWORD keyLength = DWORD(key.size());
    std::memcpy(blob.data() + sizeof(BLOBHEADER), &keyLength, sizeof keyLength);
    std::memcpy(blob.data() + sizeof(BLOBHEADER) + sizeof(DWORD), key.data(), key.size());
    HCRYPTKEY handle = 0;
    // CryptEncrypt works in place, so the output starts as a copy of the data. RC4 keeps the
    // length unchanged, so the buffer size passed equals the data length.
    std::string out(data);
    DWORD length = DWORD(out.size());
    // Final is FALSE and no hash is attached, so the call only encrypts the bytes.
    const bool done = CryptImportKey(provider.Handle(), blob.data(), DWORD(blob.size()), 0, 0, &handle) &&
                      CryptEncrypt(handle, 0, FALSE, 0, reinterpret_cast<BYTE*>(out.data()), &length, length);
    CryptDestroyKey(handle);
    if (!done) {
        throw std::runtime_error("CryptoAPI RC4 failed");
    }
    return out;
}

std::optional<std::string> ReferenceCodePageToUtf8(std::string_view text)
{
    // MultiByteToWideChar also returns 0 for empty input, which the check below would read as a
    // failure, so empty text is answered first.
    if (text.empty()) {
        return std::string();
    }
    // A single-byte code page yields one UTF-16 unit per byte, so text.size() units are always
    // enough.
    std::wstring wide(text.size(), L'\0');
    // With MB_ERR_INVALID_CHARS, a byte that has no character in code page 1250 makes the call
    // return 0, which becomes nullopt.
    const int length = MultiByteToWideChar(1250, MB_ERR_INVALID_CHARS, text.data(), int(text.size()),
                                           wide.data(), int(wide.size()));
    if (length == 0) {
        return std::nullopt;
    }
    // A UTF-16 unit needs at most 3 UTF-8 bytes. The string is then cut to the count
    // WideCharToMultiByte reports.
    std::string utf8(std::size_t(length) * 3, '\0');
    utf8.resize(std::size_t(WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(),
                                                int(utf8.size()), nullptr, nullptr)));
    return utf8;
}

std::string ReferenceMissingFileText()
{
    // Language 0 lets FormatMessageW choose the user's language. The system text ends in a line
    // break, which is trimmed below.
    wchar_t text[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        ERROR_FILE_NOT_FOUND, 0, text, 512, nullptr);
    std::wstring wide(text, length);
    // Trailing CR, LF and spaces are dropped so the text matches the way a file error quotes it.
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
        wide.pop_back();
    }
    // The first call, given no buffer, returns the byte count needed; the second fills a string of
    // exactly that size.
    std::string utf8(std::size_t(WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                                     nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), int(utf8.size()), nullptr,
                        nullptr);
    return utf8;
}

}  // namespace testing_support
