// Our own cryptographic service, behind the format where the platform's
// CryptoAPI is not: what it refuses, as the platform's provider would.

#include <gtest/gtest.h>

#include "crypt_service.h"

namespace {

TEST(CryptService, RejectsCallsOutsideItsContract)
{
    using namespace protect;
    HCRYPTPROV provider = 0;
    EXPECT_FALSE(
        CryptAcquireContextA(&provider, nullptr, "Other provider", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(GetLastError(), NTE_PROV_TYPE_NOT_DEF);
    ASSERT_TRUE(
        CryptAcquireContextA(&provider, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    HCRYPTHASH hash = 0;
    EXPECT_FALSE(CryptCreateHash(provider, CALG_RC4, 0, 0, &hash));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA, 0, 0, &hash));
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptDeriveKey(provider, CALG_RC4, hash, 0, &key));
    EXPECT_FALSE(CryptHashData(hash, reinterpret_cast<const BYTE*>("x"), 1, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
    BYTE data[4] = {};
    DWORD length = 4;
    EXPECT_FALSE(CryptEncrypt(key, 0, FALSE, 0, data, &length, 2));
    EXPECT_EQ(GetLastError(), NTE_BAD_LEN);
    EXPECT_FALSE(CryptDecrypt(hash, 0, FALSE, 0, data, &length));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
    // The hash is left for the context to release.
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
}

}  // namespace
