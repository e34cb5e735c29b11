#include "text_reading.h"

#include <algorithm>
#include <utility>

#include "RSALib.h"
#include "block_relay.h"
#include "errors.h"

namespace sys {
namespace {

// Blocks start small and double up to the largest, so that short texts
// never pay for a large buffer; large ones spare the decode a call chain
// per block.
constexpr std::size_t kFirstBlockLength = 4 * 1024;
constexpr std::size_t kLargestBlockLength = 256 * 1024;

// Reads the next block of a text's characters into block and takes off
// their armour: full, unless the text ends. Returns whether it was full, so
// that more may follow.
bool FetchBlock(protect::ByteStream& in, protect::ProtectedTextReader& reader, std::size_t characters,
                BlockRelay::Block& block)
{
    block.resize(characters);
    const std::size_t got = protect::ReadFully(in, block.data(), characters);
    block.resize(reader.Unarmour({block.data(), got}).size());
    return got == characters;
}

}  // namespace

bool ReadProtectedText(protect::ByteStream& in, protect::ByteStream& payload, std::string_view password,
                       bool* tagged)
{
    try {
        protect::ProtectedTextReader reader(password);
        // The armour holds two characters a byte.
        const std::size_t perByte = password.empty() ? 1 : 2;
        std::size_t next = kFirstBlockLength;
        BlockRelay relay(
            [&](BlockRelay::Block& block) {
                const std::size_t length = std::exchange(next, std::min(2 * next, kLargestBlockLength));
                return FetchBlock(in, reader, perByte * length, block);
            },
            [&reader](std::span<std::uint8_t> block) { return reader.Decipher(block); },
            [&reader](std::span<const std::uint8_t> part) { reader.Digest(part); }, payload);
        relay.Run();
        const bool read = reader.Finish(payload);
        if (tagged != nullptr) {
            *tagged = reader.Tagged();
        }
        return read;
    } catch (const protect::HexDigitError&) {
        return false;
    } catch (const protect::SystemError&) {
        return false;
    }
}

}  // namespace sys
