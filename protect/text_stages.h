#pragma once

// The engine behind every read of a protected text, in two stages that may
// run on two threads, or in two processes (the page's two workers):
//   TextDeciphering takes off the armour and deciphers, block by block on
//   the one block schedule, and hands on the header, then the payload;
//   TextChecking, made from that header, digests the payload and gives the
//   verdict.
// ProtectedTextReader joins the two for a text pushed in pieces, and
// ReadProtectedText (text_reading.h) runs them on two threads.
//
// The stages raise HexDigitError for a character of the armour that is not
// hexadecimal and SystemError for a failure of the cryptographic service;
// TextHolds turns either into a failed text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "byte_stream.h"
#include "errors.h"
#include "md5.h"

namespace protect {

// Runs step (which returns whether the text is sound) and returns its
// answer, or false when the text fails in it: a character that is not
// hexadecimal, or a failure of the cryptographic service.
template <typename Step>
bool TextHolds(Step&& step)
{
    try {
        return step();
    } catch (const HexDigitError&) {
        return false;
    } catch (const SystemError&) {
        return false;
    }
}

// The sizes of the blocks a text is read in: small at first and doubling
// up to the largest, so that short texts never pay for a large buffer and
// long ones spare a call chain per block. The result never depends on them.
class BlockSchedule {
public:
    static constexpr std::size_t kFirst = 4 * 1024;
    static constexpr std::size_t kLargest = 256 * 1024;

    explicit BlockSchedule(std::size_t largest = kLargest)
        : largest_(largest), next_(std::min(kFirst, largest))
    {
    }
    // The bytes of the next block.
    std::size_t Next()
    {
        const std::size_t block = next_;
        next_ = std::min(2 * next_, largest_);
        return block;
    }

private:
    std::size_t largest_;
    std::size_t next_;
};

// Where the deciphering stage hands on what it deciphers: the header once,
// before any payload (a text shorter than a header: the whole text, at
// Finish), then each part of the payload in turn.
class DecipheredSink {
public:
    virtual void Header(std::string_view header) = 0;
    virtual void Payload(std::span<const std::uint8_t> part) = 0;

protected:
    ~DecipheredSink() = default;
};

// How the text is stored: under a password as its armour (hexadecimal) of
// its RC4 cipher, or the cipher alone; under the empty password as it is.
enum class Stored { AsItIs, Enciphered, EncipheredInHex };

// How a text under password is stored as a protected text.
inline Stored StoredUnder(std::string_view password)
{
    return password.empty() ? Stored::AsItIs : Stored::EncipheredInHex;
}

class TextDeciphering {
public:
    // With hashAlongside, an enciphered text's payload is hashed as it is
    // deciphered, where the service does both at little more than the cost
    // of deciphering (DecryptHashesAlongside), and DigestAlongside gives it.
    TextDeciphering(std::string_view password, Stored stored,
                    std::size_t largestBlock = BlockSchedule::kLargest, bool hashAlongside = false);
    ~TextDeciphering();
    TextDeciphering(const TextDeciphering&) = delete;
    TextDeciphering& operator=(const TextDeciphering&) = delete;

    // The characters to read for the next block, on the schedule.
    std::size_t NextBlockCharacters();
    // The bytes of the next characters of the armour, in place at the
    // front of text (a lone last digit waits for the next characters'
    // first); text as it is when it has no armour.
    std::span<std::uint8_t> Unarmour(std::span<std::uint8_t> text);
    // Runs bytes through the keystream in place, header or not.
    void Keystream(std::span<std::uint8_t> bytes);
    // Deciphers the next block in place and returns the part of it that is
    // payload. The first block must hold the whole header, unless it is the
    // whole text; blocks read on the schedule do.
    std::span<std::uint8_t> Decipher(std::span<std::uint8_t> block);
    // The deciphered header: whole once the first block is deciphered, or
    // the whole of a shorter text.
    std::string_view Header() const;
    // The payload's digest when it was hashed alongside.
    std::optional<Md5::Digest> DigestAlongside() const;

    // Characters of any number, as they arrive: unarmoured, deciphered once
    // the header is whole, and handed on to sink; then Finish.
    void Push(std::span<std::uint8_t> text, DecipheredSink& sink);
    void Finish(DecipheredSink& sink);

private:
    struct State;
    std::unique_ptr<State> state_;
};

class TextChecking {
public:
    // header: what the deciphering stage handed on.
    explicit TextChecking(std::string_view header);
    ~TextChecking();
    TextChecking(const TextChecking&) = delete;
    TextChecking& operator=(const TextChecking&) = delete;

    // Whether the digest is checked: the header ends in the tag. A text
    // without one is passed on whole, unverified.
    bool Tagged() const;
    // Hashes the next part of the payload, when the digest is checked.
    void Digest(std::span<const std::uint8_t> payload);
    // The verdict: false when a tagged text's digest differs from its
    // payload's (what reached payload is then not to be used). A text
    // shorter than a header is written to payload as its own payload. With
    // madeAlongside, the payload's digest is that one.
    bool Finish(ByteStream& payload, std::optional<Md5::Digest> madeAlongside = std::nullopt);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A protected text pushed in pieces of any size, as they arrive, through
// both stages. Each piece's payload is written to Payload as soon as it is
// deciphered, before the digest at the text's end can be checked.
class ProtectedTextReader {
public:
    explicit ProtectedTextReader(std::string_view Password);
    ~ProtectedTextReader();
    ProtectedTextReader(const ProtectedTextReader&) = delete;
    ProtectedTextReader& operator=(const ProtectedTextReader&) = delete;

    // The next characters of the text, deciphered in place: the piece's
    // bytes are overwritten. Returns whether the text is still sound: a
    // character that is not hexadecimal fails it there, and what follows
    // need not be read.
    bool Push(std::span<std::uint8_t> Text, ByteStream& Payload);
    // The end of the text: false when it failed to decipher or its digest
    // does not match.
    bool Finish(ByteStream& Payload);
    // Known once the header has come: whether the digest is checked.
    bool Tagged() const;

private:
    class Checked;
    std::unique_ptr<Checked> checked_;
    TextDeciphering deciphering_;
    bool failed_ = false;
};

}  // namespace protect
