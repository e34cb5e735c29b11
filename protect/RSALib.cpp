#include "RSALib.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "codepage.h"
#include "crypt_service.h"
#include "errors.h"
#include "hex.h"
#include "md5.h"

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
    constexpr std::size_t zqMaxPiece = 1u << 30;
    do {
        const std::size_t piece = std::min(password.size(), zqMaxPiece);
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
constexpr std::size_t zqStreamingBlockLength = 256 * 1024;
constexpr std::size_t zqFirstBlockLength = 4 * 1024;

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

// The digest and tag in front of a deciphered text. They always lie in its
// first block: blocks are read full, so one ends early only where the text does.
class ProtectedHeader {
public:
    std::size_t Missing() const { return zqProtectedHeaderLength - header_.size(); }
    // Takes the header's bytes from the front of a block; returns how many.
    std::size_t Take(std::span<const BYTE> block)
    {
        // Once whole, the header is only read, on any thread.
        const std::size_t take = std::min(block.size(), Missing());
        if (take != 0) {
            header_.append(reinterpret_cast<const char*>(block.data()), take);
        }
        return take;
    }
    // Complete and tagged: the payload is to be checked.
    bool Tagged() const
    {
        return Missing() == 0 && std::string_view(header_).substr(MD5Length) == zqMD5VerificationTag;
    }
    // The part of a block to pass on as payload, after taken header bytes:
    // a tagged text's payload follows its header; an untagged text is
    // passed on whole; a text shorter than a header waits for Finish.
    std::span<BYTE> Payload(std::span<BYTE> block, std::size_t taken) const
    {
        if (Missing() != 0) {
            return {};
        }
        return Tagged() ? block.subspan(taken) : block;
    }
    // True unless a tagged text's digest differs from digest(), the
    // payload's. A text shorter than a header is its own payload.
    template <typename Digest>
    bool Finish(ByteStream& payload, Digest digest) const
    {
        if (Missing() != 0) {
            payload.Write(header_);
            return true;
        }
        return !Tagged() || DigestToHex(digest()) == std::string_view(header_).substr(0, MD5Length);
    }
    std::string_view Bytes() const { return header_; }
    void Adopt(std::string_view header) { header_ = header.substr(0, zqProtectedHeaderLength); }

private:
    std::string header_;
};

// The service takes lengths of 32 bits: longer spans go in pieces.
constexpr std::size_t zqMaxServicePiece = std::size_t(1) << 30;

// With a hash, the deciphered bytes are hashed too.
void Decipher(HCRYPTKEY key, std::span<BYTE> bytes, HCRYPTHASH hash = 0)
{
    for (std::size_t at = 0; at < bytes.size(); at += zqMaxServicePiece) {
        DWORD length = DWORD(std::min(bytes.size() - at, zqMaxServicePiece));
        Check(CryptDecrypt(key, hash, FALSE, 0, bytes.data() + at, &length));
    }
}

void Hash(HCRYPTHASH hash, std::span<const BYTE> bytes)
{
    for (std::size_t at = 0; at < bytes.size(); at += zqMaxServicePiece) {
        Check(CryptHashData(hash, bytes.data() + at, DWORD(std::min(bytes.size() - at, zqMaxServicePiece)), 0));
    }
}

}  // namespace

// The header is deciphered alone; the payload after it is hashed, when the
// tag asks for a check: as it is deciphered, where the service does both
// together at little more than the cost of deciphering, or else apart, so
// that the two can run on two threads. A text under the empty password is
// stored as it is, and hashed by our own MD5.
// A reader of one part of a decode hashes in Digest, if at all: the
// deciphering part never, the checking part always.
struct ProtectedTextReader::State {
    State(std::string_view password, Part part)
        : plain(password.empty()),
          hashWhileDeciphering(!plain && part == Part::Whole && DecryptHashesAlongside()),
          hashInDigest(part == Part::Checking || (part == Part::Whole && !hashWhileDeciphering))
    {
        if (!plain) {
            context.emplace();
            key = DeriveRc4Key(*context, password);
            Check(CryptCreateHash(context->Handle(), CALG_MD5, 0, 0, &payloadHash));
        }
    }

    bool plain;
    bool hashWhileDeciphering;
    bool hashInDigest;
    std::optional<ProviderContext> context;
    HCRYPTKEY key = 0;
    HCRYPTHASH payloadHash = 0;
    Md5 plainHash;
    ProtectedHeader header;
    // Pushed text before the header is whole, and a digit waiting for its pair.
    std::string start;
    bool started = false;
    std::optional<BYTE> pendingDigit;
    bool failed = false;
};

ProtectedTextReader::ProtectedTextReader(std::string_view Password, Part part)
    : state_(std::make_unique<State>(Password, part))
{
}

ProtectedTextReader::~ProtectedTextReader() = default;

std::span<std::uint8_t> ProtectedTextReader::Decipher(std::span<std::uint8_t> Block)
{
    State& state = *state_;
    const std::span<BYTE> head = Block.first(std::min(Block.size(), state.header.Missing()));
    if (!state.plain) {
        protect::Decipher(state.key, head);
    }
    const std::size_t taken = state.header.Take(head);
    if (!state.plain) {
        const bool hashNow = state.hashWhileDeciphering && state.header.Tagged();
        protect::Decipher(state.key, Block.subspan(taken), hashNow ? state.payloadHash : 0);
    }
    return state.header.Payload(Block, taken);
}

void ProtectedTextReader::Digest(std::span<const std::uint8_t> Payload)
{
    State& state = *state_;
    if (!state.header.Tagged() || !state.hashInDigest) {
        return;
    }
    if (state.plain) {
        state.plainHash.Update(Payload.data(), Payload.size());
    } else {
        Hash(state.payloadHash, Payload);
    }
}

std::span<std::uint8_t> ProtectedTextReader::Unarmour(std::span<std::uint8_t> Text)
{
    State& state = *state_;
    if (state.plain || Text.empty()) {
        return Text;
    }
    // A digit left from the last piece pairs with this one's first; the
    // pair's byte takes that first digit's place.
    std::size_t kept = 0;
    if (state.pendingDigit) {
        BYTE pair[2] = {*state.pendingDigit, Text[0]};
        state.pendingDigit.reset();
        FromHex(pair, 2);
        Text[0] = pair[0];
        kept = 1;
    }
    const std::span<std::uint8_t> rest = Text.subspan(kept);
    if (rest.size() % 2 != 0) {
        state.pendingDigit = rest.back();
    }
    // The rest's pairs become bytes in place, right after that first one.
    const std::size_t pairs = FromHex(rest.data(), rest.size() - rest.size() % 2);
    return Text.first(kept + pairs);
}

bool ProtectedTextReader::Push(std::span<std::uint8_t> Text, ByteStream& Payload)
{
    State& state = *state_;
    if (state.failed || Text.empty()) {
        return !state.failed;
    }
    try {
        PushCipher(Unarmour(Text), Payload);
    } catch (const HexDigitError&) {
        state.failed = true;
    } catch (const SystemError&) {
        state.failed = true;
    }
    return !state.failed;
}

// The first block deciphered holds the whole header, unless the text is
// shorter, as Decipher needs: pushed bytes wait until it is there.
void ProtectedTextReader::PushCipher(std::span<std::uint8_t> Bytes, ByteStream& Payload)
{
    State& state = *state_;
    if (!state.started) {
        state.start.append(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
        if (state.start.size() < zqProtectedHeaderLength) {
            return;
        }
        state.started = true;
        Bytes = std::span(reinterpret_cast<BYTE*>(state.start.data()), state.start.size());
    }
    const std::span<BYTE> payload = Decipher(Bytes);
    Digest(payload);
    Payload.WriteBuffer(payload.data(), payload.size());
    state.start.clear();
}

bool ProtectedTextReader::FinishDeciphering()
{
    State& state = *state_;
    if (state.failed) {
        return false;
    }
    try {
        if (!state.started && !state.start.empty()) {
            state.started = true;
            Decipher(std::span(reinterpret_cast<BYTE*>(state.start.data()), state.start.size()));
        }
    } catch (const SystemError&) {
        state.failed = true;
    }
    return !state.failed;
}

std::string_view ProtectedTextReader::Header() const
{
    return state_->header.Bytes();
}

void ProtectedTextReader::AdoptHeader(std::string_view Header)
{
    state_->header.Adopt(Header);
    state_->started = true;
}

bool ProtectedTextReader::Finish(ByteStream& Payload)
{
    State& state = *state_;
    if (!FinishDeciphering()) {
        return false;
    }
    try {
        if (state.plain) {
            return state.header.Finish(Payload, [&state] { return state.plainHash.Final(); });
        }
        return state.header.Finish(Payload, [&state] {
            Md5::Digest digest;
            DWORD length = DWORD(digest.size());
            Check(CryptGetHashParam(state.payloadHash, HP_HASHVAL, digest.data(), &length, 0));
            return digest;
        });
    } catch (const SystemError&) {
        return false;
    }
}

bool ProtectedTextReader::Tagged() const
{
    return state_->header.Tagged();
}

namespace {

// A few bytes in front of the rest of a stream.
class PrefixedStream final : public ByteStream {
public:
    PrefixedStream(std::string prefix, ByteStream& rest) : prefix_(std::move(prefix)), rest_(rest) {}
    std::size_t Read(void* buffer, std::size_t count) override
    {
        const std::size_t fromPrefix = prefix_.Read(buffer, count);
        return fromPrefix != 0 ? fromPrefix : rest_.Read(buffer, count);
    }

private:
    MemoryStream prefix_;
    ByteStream& rest_;
};

}  // namespace

void EncryptData(ByteStream& InStream, ByteStream& OutStream, std::string_view Password, bool Encrypt,
                 bool EncryptedHex, std::size_t BlockLength)
{
    ProviderContext context;
    const HCRYPTKEY key = DeriveRc4Key(context, Password);
    // Blocks start small and double up to BlockLength, so that short texts
    // never pay for a large buffer.
    std::vector<BYTE> buf;
    for (std::size_t block = std::min(BlockLength, zqFirstBlockLength);;
         block = std::min(2 * block, BlockLength)) {
        buf.resize(EncryptedHex ? 2 * block : block);
        if (!Encrypt) {
            const std::size_t got = ReadFully(InStream, buf.data(), buf.size());
            const std::span<BYTE> bytes(buf.data(), EncryptedHex ? FromHex(buf.data(), got) : got);
            Decipher(key, bytes);
            OutStream.WriteBuffer(bytes.data(), bytes.size());
            if (got < buf.size()) {
                break;
            }
            continue;
        }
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

void WriteProtectedText(ByteStream& Payload, std::string_view Digest, ByteStream& OutStream,
                        std::string_view Password)
{
    PrefixedStream tagged(std::string(Digest) + zqMD5VerificationTag, Payload);
    if (Password.empty()) {
        CopyStream(tagged, OutStream);
    } else {
        EncryptData(tagged, OutStream, Password, true, true, zqStreamingBlockLength);
    }
}

bool EncryptText(std::string_view Text, std::string_view Password, std::string& ResultText, bool Encrypt)
{
    ResultText.clear();
    if (Encrypt) {
        MemoryStream payload{std::string(Text)};
        MemoryStream result;
        WriteProtectedText(payload, StrMD5(Text), result, Password);
        ResultText = result.TakeData();
        return true;
    }
    try {
        std::string armour(Text);
        ProtectedTextReader reader(Password);
        MemoryStream payload;
        reader.Push({reinterpret_cast<std::uint8_t*>(armour.data()), armour.size()}, payload);
        if (!reader.Finish(payload)) {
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
