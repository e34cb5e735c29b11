#include "text_stages.h"

#include <utility>

#include "RSALib.h"
#include "crypt_calls.h"
#include "hex.h"

namespace protect {
namespace {

// The digest and tag in front of a deciphered text, as each stage sees it.
class ProtectedHeader {
public:
    ProtectedHeader() = default;
    explicit ProtectedHeader(std::string_view header) : header_(header.substr(0, zqProtectedHeaderLength)) {}

    std::size_t Missing() const { return zqProtectedHeaderLength - header_.size(); }
    // Takes the header's bytes from the front of a block; returns how many.
    std::size_t Take(std::span<const BYTE> block)
    {
        const std::size_t take = std::min(block.size(), Missing());
        header_.append(reinterpret_cast<const char*>(block.data()), take);
        return take;
    }
    // Complete and tagged: the payload is to be checked.
    bool Tagged() const
    {
        return Missing() == 0 && std::string_view(header_).substr(MD5Length) == zqMD5VerificationTag;
    }
    // The part of a block to pass on as payload, after taken header bytes:
    // a tagged text's payload follows its header; an untagged text is
    // passed on whole; a text shorter than a header is its own payload, at
    // the end.
    std::span<BYTE> Payload(std::span<BYTE> block, std::size_t taken) const
    {
        if (Missing() != 0) {
            return {};
        }
        return Tagged() ? block.subspan(taken) : block;
    }
    std::string_view Digest() const { return std::string_view(header_).substr(0, MD5Length); }
    std::string_view Bytes() const { return header_; }

private:
    std::string header_;
};

// Turns count hexadecimal characters into count / 2 bytes in place.
std::size_t FromHex(BYTE* buf, std::size_t count)
{
    const std::size_t pairs = count / 2;
    if (!DecodeHexPairs(buf, pairs, buf)) {
        throw HexDigitError();
    }
    return pairs;
}

}  // namespace

// A text as it is (the empty password) has no context at all.
struct TextDeciphering::State {
    State(std::string_view password, Stored stored, std::size_t largestBlock, bool hashAlongside)
        : stored(stored), schedule(largestBlock)
    {
        if (stored == Stored::AsItIs) {
            return;
        }
        context.emplace();
        key = DeriveRc4Key(*context, password);
        if (hashAlongside) {
            alongside = CreateMd5(*context);
        }
    }

    Stored stored;
    BlockSchedule schedule;
    std::optional<ProviderContext> context;
    HCRYPTKEY key = 0;
    HCRYPTHASH alongside = 0;
    ProtectedHeader header;
    std::optional<BYTE> pendingDigit;
    // Pushed bytes, until the header is whole.
    std::string start;
    bool started = false;
    bool headerGiven = false;
};

TextDeciphering::TextDeciphering(std::string_view password, Stored stored, std::size_t largestBlock,
                                 bool hashAlongside)
    : state_(std::make_unique<State>(password, stored, largestBlock, hashAlongside))
{
}

TextDeciphering::~TextDeciphering() = default;

std::size_t TextDeciphering::NextBlockCharacters()
{
    // The armour holds two characters a byte.
    return (state_->stored == Stored::EncipheredInHex ? 2 : 1) * state_->schedule.Next();
}

std::span<std::uint8_t> TextDeciphering::Unarmour(std::span<std::uint8_t> text)
{
    State& state = *state_;
    if (state.stored != Stored::EncipheredInHex || text.empty()) {
        return text;
    }
    // A digit left from the last characters pairs with these' first; the
    // pair's byte takes that first digit's place.
    std::size_t kept = 0;
    if (state.pendingDigit) {
        BYTE pair[2] = {*state.pendingDigit, text[0]};
        state.pendingDigit.reset();
        FromHex(pair, 2);
        text[0] = pair[0];
        kept = 1;
    }
    const std::span<std::uint8_t> rest = text.subspan(kept);
    if (rest.size() % 2 != 0) {
        state.pendingDigit = rest.back();
    }
    const std::size_t pairs = FromHex(rest.data(), rest.size() - rest.size() % 2);
    return text.first(kept + pairs);
}

void TextDeciphering::Keystream(std::span<std::uint8_t> bytes)
{
    if (state_->stored != Stored::AsItIs) {
        protect::Decipher(state_->key, bytes);
    }
}

// The header is deciphered alone; the payload after it is hashed alongside
// only when the tag asks for a check.
std::span<std::uint8_t> TextDeciphering::Decipher(std::span<std::uint8_t> block)
{
    State& state = *state_;
    const std::span<BYTE> head = block.first(std::min(block.size(), state.header.Missing()));
    Keystream(head);
    const std::size_t taken = state.header.Take(head);
    if (state.stored != Stored::AsItIs) {
        const HCRYPTHASH hash = state.header.Tagged() ? state.alongside : 0;
        protect::Decipher(state.key, block.subspan(taken), hash);
    }
    return state.header.Payload(block, taken);
}

std::string_view TextDeciphering::Header() const
{
    return state_->header.Bytes();
}

std::optional<Md5::Digest> TextDeciphering::DigestAlongside() const
{
    if (state_->alongside == 0) {
        return std::nullopt;
    }
    return HashValue(state_->alongside);
}

// The first block deciphered holds the whole header, unless the text is
// shorter, as Decipher needs: pushed bytes wait until it is there.
void TextDeciphering::Push(std::span<std::uint8_t> text, DecipheredSink& sink)
{
    State& state = *state_;
    std::span<std::uint8_t> bytes = Unarmour(text);
    if (!state.started) {
        state.start.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (state.start.size() < zqProtectedHeaderLength) {
            return;
        }
        state.started = true;
        bytes = std::span(reinterpret_cast<BYTE*>(state.start.data()), state.start.size());
    }
    const std::span<const std::uint8_t> payload = Decipher(bytes);
    if (!std::exchange(state.headerGiven, true)) {
        sink.Header(Header());
    }
    sink.Payload(payload);
    state.start.clear();
}

void TextDeciphering::Finish(DecipheredSink& sink)
{
    State& state = *state_;
    if (!state.started && !state.start.empty()) {
        state.started = true;
        Decipher(std::span(reinterpret_cast<BYTE*>(state.start.data()), state.start.size()));
    }
    if (!std::exchange(state.headerGiven, true)) {
        sink.Header(Header());
    }
}

// The hash is made when the first part comes, so that a verdict on a
// digest made alongside never makes one.
struct TextChecking::State {
    explicit State(std::string_view header) : header(header) {}

    HCRYPTHASH Hash()
    {
        if (!context) {
            context.emplace();
            hash = CreateMd5(*context);
        }
        return hash;
    }

    ProtectedHeader header;
    std::optional<ProviderContext> context;
    HCRYPTHASH hash = 0;
};

TextChecking::TextChecking(std::string_view header) : state_(std::make_unique<State>(header)) {}

TextChecking::~TextChecking() = default;

bool TextChecking::Tagged() const
{
    return state_->header.Tagged();
}

void TextChecking::Digest(std::span<const std::uint8_t> payload)
{
    if (Tagged()) {
        Hash(state_->Hash(), payload);
    }
}

bool TextChecking::Finish(ByteStream& payload, std::optional<Md5::Digest> madeAlongside)
{
    State& state = *state_;
    if (state.header.Missing() != 0) {
        payload.Write(state.header.Bytes());
        return true;
    }
    if (!Tagged()) {
        return true;
    }
    const Md5::Digest digest = madeAlongside ? *madeAlongside : HashValue(state.Hash());
    return DigestToHex(digest) == state.header.Digest();
}

// What the deciphering stage hands on goes through the checking stage, made
// from the header, to the payload stream of the push at hand.
class ProtectedTextReader::Checked final : public DecipheredSink {
public:
    void Header(std::string_view header) override { checking.emplace(header); }
    void Payload(std::span<const std::uint8_t> part) override
    {
        checking->Digest(part);
        out->WriteBuffer(part.data(), part.size());
    }

    std::optional<TextChecking> checking;
    ByteStream* out = nullptr;
};

ProtectedTextReader::ProtectedTextReader(std::string_view Password)
    : checked_(std::make_unique<Checked>()), deciphering_(Password, StoredUnder(Password))
{
}

ProtectedTextReader::~ProtectedTextReader() = default;

bool ProtectedTextReader::Push(std::span<std::uint8_t> Text, ByteStream& Payload)
{
    if (failed_ || Text.empty()) {
        return !failed_;
    }
    checked_->out = &Payload;
    failed_ = !TextHolds([&] {
        deciphering_.Push(Text, *checked_);
        return true;
    });
    return !failed_;
}

bool ProtectedTextReader::Finish(ByteStream& Payload)
{
    if (failed_) {
        return false;
    }
    checked_->out = &Payload;
    return TextHolds([&] {
        deciphering_.Finish(*checked_);
        return checked_->checking->Finish(Payload);
    });
}

bool ProtectedTextReader::Tagged() const
{
    return checked_->checking && checked_->checking->Tagged();
}

}  // namespace protect
