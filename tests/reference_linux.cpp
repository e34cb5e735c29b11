// The independent references on Linux: OpenSSL, and the C library's iconv
// and error texts.

#include <iconv.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "test_support.h"

namespace testing_support {

namespace {

// Hashes data in a single EVP_Digest call with the given algorithm and returns upper-case hex
// through BytesToHex. A failed call throws, so a caller never compares against a partial digest.
std::string Digest(const EVP_MD* md, std::string_view data)
{
    // EVP_MAX_MD_SIZE fits any digest OpenSSL offers, so the buffer holds both MD5 (16 bytes) and
    // SHA-1 (20 bytes).
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out, &length, md, nullptr) != 1) {
        throw std::runtime_error("EVP_Digest failed");
    }
    return BytesToHex(std::string_view(reinterpret_cast<char*>(out), length));
}

}  // namespace

std::string ReferenceMd5(std::string_view data)
{
    return Digest(EVP_md5(), data);
}

std::string ReferenceSha1(std::string_view data)
{
    return Digest(EVP_sha1(), data);
}

std::string ReferenceRc4(std::string_view key, std::string_view data)
{
    // RC4 lives in OpenSSL's legacy provider.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Once a provider is loaded explicitly, OpenSSL no longer loads the default provider by
    // itself, so it is loaded here too. Being statics, the providers and the fetched cipher are
    // set up once per process, and a failure there makes every later call throw.
    static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    static EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    if (legacy == nullptr || standard == nullptr || rc4 == nullptr) {
        throw std::runtime_error("OpenSSL has no RC4");
    }
    // The context is freed before ok is checked, so a failing step does not leave it allocated.
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // RC4 is a stream cipher, so the output is exactly as long as the input and no final call is
    // needed.
    std::string out(data.size(), '\0');
    int length = 0;
    // Initialisation runs in two steps: the cipher first, then the key length, then the key. RC4
    // takes keys of any length, and without set_key_length the cipher's default length would apply
    // to the given key. The && chain stops at the first step that fails.
    bool ok = EVP_CipherInit_ex2(context, rc4, nullptr, nullptr, 1, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_key_length(context, int(key.size())) == 1 &&
              EVP_CipherInit_ex2(context, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 nullptr, 1, nullptr) == 1 &&
              EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &length,
                               reinterpret_cast<const unsigned char*>(data.data()), int(data.size())) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok) {
        throw std::runtime_error("OpenSSL RC4 failed");
    }
    return out;
}

std::optional<std::string> ReferenceCodePageToUtf8(std::string_view text)
{
    iconv_t converter = iconv_open("UTF-8", "WINDOWS-1250");
    if (converter == iconv_t(-1)) {
        throw std::runtime_error("iconv has no WINDOWS-1250");
    }
    // iconv takes non-const char pointers, so the input is copied into a string it may advance
    // through.
    std::string in(text);
    // Each Windows-1250 character becomes at most 3 UTF-8 bytes, and 8 bytes are spare; 17 input
    // bytes get a 59-byte buffer.
    std::string out(text.size() * 3 + 8, '\0');
    char* inPointer = in.data();
    char* outPointer = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    // iconv returns size_t(-1) when a byte has no character in the source set. The caller then
    // gets nullopt instead of a partial conversion.
    const bool converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != std::size_t(-1);
    iconv_close(converter);
    if (!converted) {
        return std::nullopt;
    }
    // outLeft is the room iconv left unused, so subtracting it keeps only the bytes written.
    out.resize(out.size() - outLeft);
    return out;
}

std::string ReferenceMissingFileText()
{
    // strerror gives the C library's text for ENOENT, the errno of a missing file, in the current
    // locale.
    return std::strerror(ENOENT);
}

}  // namespace testing_support
