/*
 * Implements the protected-text calls over the stream engine. EncryptData enciphers with a
 * provider key in growing blocks, hex-encoding each block in place, and deciphers through
 * TextDeciphering. WriteProtectedText puts the digest and tag in front of the payload and
 * enciphers the whole stream. EncryptText and DecryptText apply this to in-memory strings, and
 * decoding goes through ProtectedTextReader.
 */
#include "RSALib.h"

#include <span>
#include <utility>
#include <vector>

#include "codepage.h"
#include "crypt_calls.h"
#include "errors.h"
#include "hex.h"
#include "md5.h"
#include "text_stages.h"

namespace protect {
namespace {

// Writes the two digits of each of the count bytes in place, last byte
// first, so that every byte is read before lower digits overwrite it.
std::size_t ToHex(BYTE* buf, std::size_t count)
{
    // With count 2, buf[1] goes to positions 2 and 3 first, then buf[0] to 0 and 1, so buf[1] is
    // overwritten only after it was read.
    for (std::size_t i = count; i-- > 0;) {
        const BYTE b = buf[i];
        buf[2 * i] = BYTE(ConvertToHex[b >> 4]);
        buf[2 * i + 1] = BYTE(ConvertToHex[b & 15]);
    }
    return 2 * count;
}

}  // namespace

namespace {

// A few bytes in front of the rest of a stream.
class PrefixedStream final : public ByteStream {
public:
    PrefixedStream(std::string prefix, ByteStream& rest) : prefix_(std::move(prefix)), rest_(rest) {}
    std::size_t Read(void* buffer, std::size_t count) override
    {
        const std::size_t fromPrefix = prefix_.Read(buffer, count);
        // A read that reaches the prefix's end returns only what the prefix had left; the next
        // call goes on to rest.
        return fromPrefix != 0 ? fromPrefix : rest_.Read(buffer, count);
    }

private:
    MemoryStream prefix_;
    ByteStream& rest_;
};

}  // namespace

// Deciphering is the engine's first stage, without the header: the format's
// tag means nothing to a stream that is only run through RC4.
void EncryptData(ByteStream& InStream, ByteStream& OutStream, std::string_view Password, bool Encrypt,
                 bool EncryptedHex, std::size_t BlockLength)
{
    std::vector<BYTE> buf;
    if (!Encrypt) {
        TextDeciphering stage(Password, EncryptedHex ? Stored::EncipheredInHex : Stored::Enciphered,
                              BlockLength);
        for (;;) {
            // The stage sets each block's size; with hex armour it asks for two characters per
            // byte.
            buf.resize(stage.NextBlockCharacters());
            const std::size_t got = ReadFully(InStream, buf.data(), buf.size());
            const std::span<BYTE> bytes = stage.Unarmour({buf.data(), got});
            stage.Keystream(bytes);
            OutStream.WriteBuffer(bytes.data(), bytes.size());
            // A short read marks the input's end; an input that fills its last block exactly ends
            // with one more pass over zero bytes, which writes nothing.
            if (got < buf.size()) {
                return;
            }
        }
    }
    ProviderContext context;
    const HCRYPTKEY key = DeriveRc4Key(context, Password);
    for (BlockSchedule schedule(BlockLength);;) {
        const std::size_t block = schedule.Next();
        // With hex the buffer holds twice the block, since ToHex doubles the bytes in place, but
        // only block bytes are read into it.
        buf.resize(EncryptedHex ? 2 * block : block);
        DWORD len = DWORD(InStream.Read(buf.data(), block));
        if (len == 0) {
            return;
        }
        // Final is FALSE, so the key's RC4 state carries over from block to block and the output
        // is the same whatever the block sizes.
        Check(CryptEncrypt(key, 0, FALSE, 0, buf.data(), &len, len));
        if (EncryptedHex) {
            len = DWORD(ToHex(buf.data(), len));
        }
        OutStream.WriteBuffer(buf.data(), len);
    }
}

std::string EncryptTextInternal(std::string_view Text, std::string_view Password, bool Encrypt)
{
    // Both directions leave the text as it is, as the format stores it without a password.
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
    // The digest and tag are enciphered with the payload as one stream, giving the
    // zqProtectedHeaderLength header.
    PrefixedStream tagged(std::string(Digest) + zqMD5VerificationTag, Payload);
    if (Password.empty()) {
        CopyStream(tagged, OutStream);
    } else {
        EncryptData(tagged, OutStream, Password, true, true, BlockSchedule::kLargest);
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
        // Push takes a mutable span, so the reader works on a copy of Text.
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
