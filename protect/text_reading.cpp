#include "text_reading.h"

#include "block_relay.h"
#include "crypt_service.h"
#include "text_stages.h"

namespace protect {

// The calling thread owns the deciphering stage, the helper (once started)
// the checking stage; reading a block, which falls to either, is the
// relay's to hand from one to the other.
bool ReadProtectedText(ByteStream& in, ByteStream& payload, std::string_view password, bool* tagged)
{
    return TextHolds([&] {
        const Stored stored = StoredUnder(password);
        const bool alongside = stored != Stored::AsItIs && DecryptHashesAlongside();
        TextDeciphering deciphering(password, stored, BlockSchedule::kLargest, alongside);
        const auto fetch = [&](BlockRelay::Block& block) {
            const std::size_t characters = deciphering.NextBlockCharacters();
            block.resize(characters);
            const std::size_t got = ReadFully(in, block.data(), characters);
            block.resize(deciphering.Unarmour({block.data(), got}).size());
            return got == characters;
        };
        // The first block holds the header, or the whole of a shorter text:
        // the checking stage is made from it before any thread starts.
        BlockRelay::Block first;
        const bool more = fetch(first);
        const std::span<const std::uint8_t> firstPart = deciphering.Decipher(first);
        TextChecking checking(deciphering.Header());
        BlockRelay::Digest digest;
        if (!alongside) {
            digest = [&checking](std::span<const std::uint8_t> part) { checking.Digest(part); };
            digest(firstPart);
        }
        payload.WriteBuffer(firstPart.data(), firstPart.size());
        if (more) {
            BlockRelay relay(
                fetch, [&deciphering](std::span<std::uint8_t> block) { return deciphering.Decipher(block); },
                digest, payload);
            relay.Run();
        }
        if (tagged != nullptr) {
            *tagged = checking.Tagged();
        }
        return checking.Finish(payload, deciphering.DigestAlongside());
    });
}

}  // namespace protect
