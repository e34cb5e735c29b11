#pragma once

// Reading zip archives: the list of members, and each member's bytes as a
// stream, inflated as they are read, never the whole member in memory. An
// archive is taken as hostile: every size it declares is checked against
// what its bytes hold, and a member that would inflate beyond reason is
// refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "errors.h"

namespace archive {

// Bytes read from any place of a whole of known size, from several threads
// at once.
class RandomAccess {
public:
    virtual ~RandomAccess() = default;
    virtual std::uint64_t Size() const = 0;
    // Up to count bytes from offset; fewer only at the end.
    virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const = 0;
};

// What is wrong with an archive or one of its members, in words for the
// user.
class ZipError : public protect::Error {
public:
    using protect::Error::Error;
};

// A member as the archive lists it.
struct ZipMember {
    // In UTF-8, whichever encoding the archive used, with "/" as written.
    std::string name;
    std::uint64_t headerOffset = 0;
    // The member's data may not reach past this: where the next member or
    // the archive's directory begins.
    std::uint64_t limit = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    bool link = false;
    bool folder = false;

    bool Encrypted() const { return (flags & 1) != 0; }
};

// The members of an archive, in the order of its directory. An archive
// whose directory is missing or damaged (cut short, say) is read from its
// start, member by member, as far as its members are whole; Damage() then
// says what is wrong. Raises ZipError when nothing of it can be read.
class ZipArchive {
public:
    explicit ZipArchive(const RandomAccess& bytes);
    const std::vector<ZipMember>& Members() const { return members_; }
    // Empty for an archive read whole.
    const std::string& Damage() const { return damage_; }
    // A member's bytes, inflated as they are read. Raises ZipError when the
    // member is encrypted, stored in a way not known here, lies outside its
    // place in the archive, would inflate beyond reason, or does not match
    // its size and checksum.
    std::unique_ptr<protect::ByteStream> Open(const ZipMember& member) const;
    // Where a member's data begins, once what the archive says of it is
    // found sound; raises ZipError as Open does. For a reader that inflates
    // a member in its own way and checks the bytes with CheckInflated and
    // CheckEnded.
    std::uint64_t Locate(const ZipMember& member) const;

private:
    void ReadDirectory();
    void ReadFromStart();

    const RandomAccess& bytes_;
    std::vector<ZipMember> members_;
    std::string damage_;
};

// Members that inflate more than this many times their compressed size,
// beyond the first kZipRatioFreeBytes, are refused: logs never do.
inline constexpr std::uint64_t kZipMaxRatio = 100;
inline constexpr std::uint64_t kZipRatioFreeBytes = 1 << 20;

// Raises ZipError once the bytes inflated of a member so far (produced,
// from consumed of its compressed ones) are more than the archive says or
// beyond reason, or at their end (crc being their CRC-32) not what it says.
void CheckInflated(const ZipMember& member, std::uint64_t produced, std::uint64_t consumed);
void CheckEnded(const ZipMember& member, std::uint64_t produced, std::uint32_t crc);

// The Unicode of a name in code page 852, the DOS code page of Polish
// archives made without the UTF-8 flag.
std::string Cp852ToUtf8(std::string_view name);

// Whether a member is what a system adds beside the files it packs, never a
// log: the AppleDouble companions ("._a.zqs") and everything in the
// "__MACOSX" folder that macOS's Archive Utility writes.
bool IsSystemLitter(std::string_view name);

}  // namespace archive
