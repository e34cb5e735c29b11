#include "RSALib.h"

#include <algorithm>
#include <optional>
#include <span>
#include <thread>
#include <utility>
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

// The keystream runs on across blocks, so their size is not seen in the
// result; large ones spare the decode a call chain per 512 bytes.
constexpr std::size_t kStreamingBlockLength = 256 * 1024;
constexpr std::size_t kFirstBlockLength = 4 * 1024;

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

// Splits off the digest and tag in front of a deciphered text, passes the
// payload on, and at the end checks the digest. The payload is hashed here,
// or, when deciphering hashes it on the way, by the caller.
class VerifyingStream final : public ByteStream {
public:
    enum class Hashing { Here, ByCaller };
    VerifyingStream(ByteStream& payload, Hashing hashing) : payload_(payload), hashing_(hashing) {}

    // Bytes of the digest and tag still to come.
    std::size_t HeaderMissing() const { return kProtectedHeaderLength - header_.size(); }
    // The header is complete and tagged: the payload is to be checked.
    bool Checking() const { return HeaderMissing() == 0 && HasTag(); }

    void WriteBuffer(const void* buffer, std::size_t count) override
    {
        auto bytes = static_cast<const char*>(buffer);
        if (HeaderMissing() != 0) {
            const std::size_t take = std::min(count, HeaderMissing());
            header_.append(bytes, take);
            bytes += take;
            count -= take;
            if (HeaderMissing() != 0) {
                return;
            }
            if (!HasTag()) {
                payload_.Write(header_);
            }
        }
        if (count == 0) {
            return;
        }
        if (hashing_ == Hashing::Here && HasTag()) {
            md5_.Update(bytes, count);
        }
        payload_.WriteBuffer(bytes, count);
    }

    // True unless a tagged text's digest differs from its payload's: ours,
    // or the one the caller hashed.
    bool Finish(const Md5::Digest* callersDigest = nullptr)
    {
        if (HeaderMissing() != 0) {
            payload_.Write(header_);
            return true;
        }
        if (!HasTag()) {
            return true;
        }
        const std::string digest = DigestToHex(callersDigest != nullptr ? *callersDigest : md5_.Final());
        return digest == std::string_view(header_).substr(0, MD5Length);
    }

private:
    bool HasTag() const { return std::string_view(header_).substr(MD5Length) == zqMD5VerificationTag; }

    ByteStream& payload_;
    Hashing hashing_;
    std::string header_;
    Md5 md5_;
};

// The enciphered side of a text, block by block, read from a stream and,
// with the armour, decoded in place. Blocks start small and double up to
// the block length, so that short texts never pay for a large buffer. Once
// a text outgrows its first block, the rest is read and decoded ahead on a
// thread of its own, so that reading runs beside deciphering; each block is
// handed over, never copied.
class CipherBlocks {
public:
    CipherBlocks(ByteStream& in, bool hex, std::size_t blockLength)
        : in_(in), hex_(hex), blockLength_(blockLength), nextBlock_(std::min(blockLength, kFirstBlockLength))
    {
    }
    ~CipherBlocks()
    {
        if (reader_.joinable()) {
            queue_.Stop();
            reader_.join();
        }
    }
    CipherBlocks(const CipherBlocks&) = delete;
    CipherBlocks& operator=(const CipherBlocks&) = delete;

    // The next block, empty at the end. A failure to read or decode is
    // raised after the blocks before it.
    std::span<BYTE> Next()
    {
        if (current_) {
            queue_.GiveBack(std::move(*current_));
            current_.reset();
        }
        if (!started_) {
            return First();
        }
        if (reader_.joinable()) {
            current_ = queue_.Pop();
            if (!current_) {
                reader_.join();
                if (failure_) {
                    std::rethrow_exception(std::exchange(failure_, nullptr));
                }
            }
        }
        return current_ ? AsBytes(*current_) : std::span<BYTE>();
    }

private:
    static std::span<BYTE> AsBytes(PieceQueue::Piece& piece)
    {
        return {reinterpret_cast<BYTE*>(piece.data()), piece.size()};
    }

    // The first block is read here; only a text that fills it starts the reader.
    std::span<BYTE> First()
    {
        started_ = true;
        current_ = queue_.Spare();
        const bool full = ReadBlock(*current_);
        if (full) {
            reader_ = std::thread([this] { ReadAhead(); });
        }
        return AsBytes(*current_);
    }

    void ReadAhead()
    {
        try {
            for (bool full = true; full;) {
                PieceQueue::Piece piece = queue_.Spare();
                full = ReadBlock(piece);
                if (!piece.empty() && !queue_.Push(std::move(piece))) {
                    return;
                }
            }
        } catch (...) {
            failure_ = std::current_exception();
        }
        queue_.Close();
    }

    // Reads the next block into piece; true when the stream filled it, so
    // that more may follow.
    bool ReadBlock(PieceQueue::Piece& piece)
    {
        const std::size_t wanted = hex_ ? 2 * nextBlock_ : nextBlock_;
        nextBlock_ = std::min(2 * nextBlock_, blockLength_);
        piece.resize(wanted);
        const std::size_t got = in_.Read(piece.data(), wanted);
        piece.resize(hex_ ? FromHex(reinterpret_cast<BYTE*>(piece.data()), got) : got);
        return got == wanted;
    }

    ByteStream& in_;
    const bool hex_;
    const std::size_t blockLength_;
    std::size_t nextBlock_;
    PieceQueue queue_;
    std::optional<PieceQueue::Piece> current_;
    bool started_ = false;
    std::exception_ptr failure_;
    std::thread reader_;
};

// The digest and tag are deciphered alone; the payload after them is
// hashed as it is deciphered, when the tag asks for a check.
bool ReadEncipheredText(ByteStream& in, ByteStream& payload, std::string_view password)
{
    ProviderContext context;
    const HCRYPTKEY key = DeriveRc4Key(context, password);
    HCRYPTHASH payloadHash = 0;
    Check(CryptCreateHash(context.Handle(), CALG_MD5, 0, 0, &payloadHash));
    VerifyingStream verifier(payload, VerifyingStream::Hashing::ByCaller);
    CipherBlocks blocks(in, true, kStreamingBlockLength);
    for (std::span<BYTE> block = blocks.Next(); !block.empty(); block = blocks.Next()) {
        const std::span<BYTE> header = block.first(std::min(block.size(), verifier.HeaderMissing()));
        DWORD len = DWORD(header.size());
        Check(CryptDecrypt(key, 0, FALSE, 0, header.data(), &len));
        verifier.WriteBuffer(header.data(), len);
        const std::span<BYTE> rest = block.subspan(header.size());
        len = DWORD(rest.size());
        Check(CryptDecrypt(key, verifier.Checking() ? payloadHash : 0, FALSE, 0, rest.data(), &len));
        verifier.WriteBuffer(rest.data(), len);
    }
    if (!verifier.Checking()) {
        return verifier.Finish();
    }
    Md5::Digest digest;
    DWORD length = DWORD(digest.size());
    Check(CryptGetHashParam(payloadHash, HP_HASHVAL, digest.data(), &length, 0));
    return verifier.Finish(&digest);
}

}  // namespace

void EncryptData(ByteStream& InStream, ByteStream& OutStream, std::string_view Password, bool Encrypt,
                 bool EncryptedHex, std::size_t BlockLength)
{
    ProviderContext context;
    const HCRYPTKEY key = DeriveRc4Key(context, Password);
    if (!Encrypt) {
        CipherBlocks blocks(InStream, EncryptedHex, BlockLength);
        for (std::span<BYTE> block = blocks.Next(); !block.empty(); block = blocks.Next()) {
            DWORD len = DWORD(block.size());
            Check(CryptDecrypt(key, 0, FALSE, 0, block.data(), &len));
            OutStream.WriteBuffer(block.data(), len);
        }
        return;
    }
    // Blocks start small and double up to BlockLength, so that short texts
    // never pay for a large buffer.
    std::vector<BYTE> buf;
    for (std::size_t block = std::min(BlockLength, kFirstBlockLength);;
         block = std::min(2 * block, BlockLength)) {
        buf.resize(EncryptedHex ? 2 * block : block);
        DWORD len = DWORD(InStream.Read(buf.data(), block));
        if (len == 0) {
            break;
        }
        Check(CryptEncrypt(key, 0, FALSE, 0, buf.data(), &len, len));
        if (EncryptedHex) {
            len = DWORD(ToHex(buf.data(), len));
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
    if (Password.empty()) {
        VerifyingStream verifier(Payload, VerifyingStream::Hashing::Here);
        CopyStream(InStream, verifier);
        return verifier.Finish();
    }
    try {
        return ReadEncipheredText(InStream, Payload, Password);
    } catch (const HexDigitError&) {
        return false;
    } catch (const SystemError&) {
        return false;
    }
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
