#include "RSALib.h"

#include <algorithm>
#include <vector>

#include "codepage.h"
#include "crypt_service.h"
#include "errors.h"
#include "hex.h"
#include "md5.h"
#include "pipeline.h"

namespace protect {
namespace {

void Check(BOOL succeeded)
{
    if (!succeeded) {
        throw SystemError(GetLastError());
    }
}

class ProviderContext {
public:
    ProviderContext()
    {
        Check(
            CryptAcquireContextA(&handle_, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    }
    ~ProviderContext() { CryptReleaseContext(handle_, 0); }
    ProviderContext(const ProviderContext&) = delete;
    ProviderContext& operator=(const ProviderContext&) = delete;
    HCRYPTPROV Handle() const { return handle_; }

private:
    HCRYPTPROV handle_ = 0;
};

// The key lives in the provider context, which releases it (and the hash,
// should a step fail before it is destroyed).
HCRYPTKEY DeriveRc4Key(const ProviderContext& context, std::string_view password)
{
    HCRYPTHASH hash = 0;
    Check(CryptCreateHash(context.Handle(), CALG_SHA, 0, 0, &hash));
    constexpr std::size_t kMaxPiece = 1u << 30;
    do {
        const std::size_t piece = std::min(password.size(), kMaxPiece);
        Check(CryptHashData(hash, reinterpret_cast<const BYTE*>(password.data()), DWORD(piece), 0));
        password.remove_prefix(piece);
    } while (!password.empty());
    HCRYPTKEY key = 0;
    Check(CryptDeriveKey(context.Handle(), CALG_RC4, hash, 0, &key));
    Check(CryptDestroyHash(hash));
    return key;
}

// Writes the two digits of each of the count bytes in place, last byte
// first, so that every byte is read before lower digits overwrite it.
std::size_t ToHex(BYTE* buf, std::size_t count)
{
    for (std::size_t i = count; i-- > 0;) {
        const BYTE b = buf[i];
        buf[2 * i] = BYTE(ConvertToHex[b >> 4]);
        buf[2 * i + 1] = BYTE(ConvertToHex[b & 15]);
    }
    return 2 * count;
}

// Turns count hexadecimal characters into count / 2 bytes in place; a final
// odd character is ignored.
std::size_t FromHex(BYTE* buf, std::size_t count)
{
    const std::size_t pairs = count / 2;
    if (!DecodeHexPairs(buf, pairs, buf)) {
        throw HexDigitError();
    }
    return pairs;
}

// Splits off the digest and tag in front of a deciphered text, checks the
// digest against the payload, and passes the payload on.
class VerifyingStream final : public ByteStream {
public:
    explicit VerifyingStream(ByteStream& payload) : payload_(payload) {}

    void WriteBuffer(const void* buffer, std::size_t count) override
    {
        auto bytes = static_cast<const char*>(buffer);
        if (header_.size() < kProtectedHeaderLength) {
            const std::size_t take = std::min(count, kProtectedHeaderLength - header_.size());
            header_.append(bytes, take);
            bytes += take;
            count -= take;
            if (header_.size() < kProtectedHeaderLength) {
                return;
            }
            if (!HasTag()) {
                payload_.Write(header_);
            }
        }
        if (count == 0) {
            return;
        }
        if (HasTag()) {
            md5_.Update(bytes, count);
        }
        payload_.WriteBuffer(bytes, count);
    }

    // True unless a tagged text's digest differs from its payload's.
    bool Finish()
    {
        if (header_.size() < kProtectedHeaderLength) {
            payload_.Write(header_);
            return true;
        }
        return !HasTag() || DigestToHex(md5_.Final()) == std::string_view(header_).substr(0, MD5Length);
    }

private:
    bool HasTag() const { return std::string_view(header_).substr(MD5Length) == zqMD5VerificationTag; }

    ByteStream& payload_;
    std::string header_;
    Md5 md5_;
};

// The keystream runs on across blocks, so their size is not seen in the
// result; large ones spare the decode a call chain per 512 bytes.
constexpr std::size_t kStreamingBlockLength = 256 * 1024;
constexpr std::size_t kFirstBlockLength = 4 * 1024;

}  // namespace

void EncryptData(ByteStream& InStream, ByteStream& OutStream, std::string_view Password, bool Encrypt,
                 bool EncryptedHex, std::size_t BlockLength)
{
    ProviderContext context;
    const HCRYPTKEY key = DeriveRc4Key(context, Password);
    // Blocks start small and double up to BlockLength, so that short texts
    // never pay for a large buffer.
    std::size_t block = std::min(BlockLength, kFirstBlockLength);
    std::vector<BYTE> buf;
    for (;; block = std::min(2 * block, BlockLength)) {
        buf.resize(EncryptedHex ? 2 * block : block);
        DWORD len = 0;
        if (Encrypt) {
            len = DWORD(InStream.Read(buf.data(), block));
            if (len == 0) {
                break;
            }
            Check(CryptEncrypt(key, 0, FALSE, 0, buf.data(), &len, len));
            if (EncryptedHex) {
                len = DWORD(ToHex(buf.data(), len));
            }
        } else {
            const std::size_t got = InStream.Read(buf.data(), buf.size());
            if (got == 0) {
                break;
            }
            len = DWORD(EncryptedHex ? FromHex(buf.data(), got) : got);
            Check(CryptDecrypt(key, 0, FALSE, 0, buf.data(), &len));
        }
        OutStream.WriteBuffer(buf.data(), len);
    }
}

std::string EncryptTextInternal(std::string_view Text, std::string_view Password, bool Encrypt)
{
    if (Password.empty()) {
        return std::string(Text);
    }
    MemoryStream ss{std::string(Text)};
    MemoryStream ds;
    EncryptData(ss, ds, Password, Encrypt, true);
    return ds.TakeData();
}

bool ReadProtectedText(ByteStream& InStream, ByteStream& Payload, std::string_view Password)
{
    VerifyingStream verifier(Payload);
    // Deciphering on this thread, checking and writing on another.
    PipelineStream deciphered(verifier);
    try {
        if (Password.empty()) {
            CopyStream(InStream, deciphered);
        } else {
            EncryptData(InStream, deciphered, Password, false, true, kStreamingBlockLength);
        }
    } catch (const HexDigitError&) {
        return false;
    } catch (const SystemError&) {
        return false;
    }
    deciphered.Finish();
    return verifier.Finish();
}

bool EncryptText(std::string_view Text, std::string_view Password, std::string& ResultText, bool Encrypt)
{
    ResultText.clear();
    if (Encrypt) {
        std::string tagged = StrMD5(Text);
        tagged += zqMD5VerificationTag;
        tagged += Text;
        ResultText = EncryptTextInternal(tagged, Password, true);
        return true;
    }
    try {
        MemoryStream in{std::string(Text)};
        MemoryStream payload;
        if (!ReadProtectedText(in, payload, Password)) {
            return false;
        }
        ResultText = payload.TakeData();
        return true;
    } catch (...) {
        // Reading reports every failure, memory exhaustion included, as false.
        return false;
    }
}

std::string DecryptText(std::string_view Text, std::string_view Password)
{
    std::string result;
    if (!EncryptText(Text, Password, result, false)) {
        throw IntegrityError();
    }
    return result;
}

std::u16string DecryptText(std::u16string_view Text, std::u16string_view Password)
{
    return AnsiToWide(DecryptText(WideToAnsi(Text), WideToAnsi(Password)));
}

}  // namespace protect
