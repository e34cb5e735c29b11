/*
 * Reads the member list of a ZIP archive from random-access bytes, and checks each member before
 * and after its data is inflated. The constructor reads the central directory found through the
 * end record, with its ZIP64 forms and any bytes placed before the archive. When that fails, it
 * walks the local headers from the start instead, and keeps the directory's error as damage_ if
 * the walk finds members. Both paths give each member a limit that its data must not pass, and
 * Locate checks that limit with the sizes, method and ratio before returning where the data
 * begins. CheckInflated and CheckEnded then hold the inflated output to the recorded size and
 * checksum.
 */
#include "zip_archive.h"

#include <algorithm>
#include <array>
#include <climits>
#include <numeric>
#include <optional>
#include <string_view>

#include "byte_order.h"
#include "codepage.h"
#include "messages.h"
#include "zip_detail.h"

namespace archive {
namespace {

using namespace detail;
using namespace messages;

// Cursor reads the directory in pieces of at least this many bytes, so its small entries don't
// each cost a read.
constexpr std::size_t kDirectoryPiece = 64 * 1024;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDataDescriptorSignature = 0x08074b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kEndSize = 22;
// The end record's comment length is 16 bits wide, so the record starts within the last kEndSize +
// kLongestComment bytes.
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::uint16_t kDataDescriptorFlag = 1 << 3;
constexpr std::uint16_t kUtf8Flag = 1 << 11;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kUnicodePathExtraId = 0x7075;
// A 32-bit size, offset or disk field that holds this value means its real value is in the ZIP64
// extra field.
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr std::uint8_t kMadeOnUnix = 3;
// These are Unix mode bits as they stand in the high 16 bits of a member's external attributes;
// the file-type bits are masked and compared with the link type.
constexpr std::uint32_t kUnixFileType = 0170000;
constexpr std::uint32_t kUnixLink = 0120000;

// Unicode of the bytes 0x80-0xFF of code page 852; below 0x80 it is ASCII.
constexpr std::array<char16_t, 128> kCp852UpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7, 0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE,
    0x0179, 0x00C4, 0x0106, 0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A, 0x015B, 0x00D6,
    0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D,
    0x017E, 0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x011A, 0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE, 0x011B, 0x2518, 0x250C,
    0x2588, 0x2584, 0x0162, 0x016E, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4, 0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,
};

std::uint16_t Load16(const char* at)
{
    return std::uint16_t(std::uint8_t(at[0]) | std::uint8_t(at[1]) << 8);
}

std::uint32_t Load32(const char* at)
{
    return protect::LoadLittleEndian32(at);
}

std::uint64_t Load64(const char* at)
{
    return protect::LoadLittleEndian64(at);
}

// Exactly count bytes at offset; false when the archive ends before.
bool ReadExactly(const RandomAccess& bytes, std::uint64_t offset, void* buffer, std::size_t count)
{
    auto at = static_cast<char*>(buffer);
    // ReadAt may return fewer bytes than asked, so it is called until count is met; a zero return
    // means the archive ended first.
    while (count > 0) {
        const std::size_t got = bytes.ReadAt(offset, at, count);
        if (got == 0) {
            return false;
        }
        at += got;
        offset += got;
        count -= got;
    }
    return true;
}

std::string ReadOrThrow(const RandomAccess& bytes, std::uint64_t offset, std::size_t count,
                        const char* failure)
{
    std::string read(count, '\0');
    if (!ReadExactly(bytes, offset, read.data(), count)) {
        throw ZipError(failure);
    }
    return read;
}

// The bytes of [offset, end) of an archive, taken in order, a little at a
// time.
class Cursor {
public:
    Cursor(const RandomAccess& bytes, std::uint64_t offset, std::uint64_t end)
        : bytes_(bytes), offset_(offset), end_(end)
    {
    }

    // Whether bytes are left to take.
    bool AtEnd() const { return used_ == buffer_.size() && offset_ == end_; }

    // The next count bytes, valid until the next call.
    std::string_view Take(std::size_t count)
    {
        // A refill drops what was already taken and moves the untaken rest to the front, so the
        // returned view stays contiguous.
        if (buffer_.size() - used_ < count) {
            buffer_.erase(0, used_);
            used_ = 0;
            // Reads at least kDirectoryPiece bytes but never past end_. With 10 bytes kept, 20
            // left before end_ and count 46, 10 + 20 = 30 is less than 46, so the entry would run
            // past the directory and the call throws.
            const std::size_t wanted =
                std::size_t(std::min<std::uint64_t>(std::max(count, kDirectoryPiece), end_ - offset_));
            const std::size_t kept = buffer_.size();
            if (kept + wanted < count) {
                throw ZipError(kDamagedDirectory);
            }
            buffer_.resize(kept + wanted);
            if (!ReadExactly(bytes_, offset_, buffer_.data() + kept, wanted)) {
                throw ZipError(kDamagedDirectory);
            }
            offset_ += wanted;
        }
        const std::string_view taken(buffer_.data() + used_, count);
        used_ += count;
        return taken;
    }

private:
    const RandomAccess& bytes_;
    std::uint64_t offset_;
    std::uint64_t end_;
    std::string buffer_;
    std::size_t used_ = 0;
};

// The data of an extra field with the given id, if the extra fields hold one.
std::optional<std::string_view> ExtraField(std::string_view extra, std::uint16_t id)
{
    // Each extra field is a 16-bit id, a 16-bit length and that many data bytes; a length that
    // runs past the rest stops the search with nothing found.
    while (extra.size() >= 4) {
        const std::uint16_t fieldId = Load16(extra.data());
        const std::size_t length = Load16(extra.data() + 2);
        if (length > extra.size() - 4) {
            break;
        }
        if (fieldId == id) {
            return extra.substr(4, length);
        }
        extra.remove_prefix(4 + length);
    }
    return std::nullopt;
}

// Takes the next 64-bit value of a ZIP64 extra field into a field whose
// 32-bit form was the marker.
void TakeZip64(std::uint64_t& field, std::string_view& zip64)
{
    // The ZIP64 field holds only the values whose fields were marked, in a fixed order, so callers
    // must take them in that order. With only compressedSize marked, its value is the field's
    // first 8 bytes.
    if (field != kZip64Marker) {
        return;
    }
    if (zip64.size() < 8) {
        throw ZipError(kDamagedDirectory);
    }
    field = Load64(zip64.data());
    zip64.remove_prefix(8);
}

// A member's name in UTF-8: as flagged, as an Info-ZIP Unicode path field
// gives it for this very name, as it stands when it is UTF-8 anyway, or
// else in the DOS code page.
std::string NameOf(std::string_view raw, std::uint16_t flags, std::string_view extra)
{
    // The UTF-8 flag is believed only when the bytes really are UTF-8.
    if ((flags & kUtf8Flag) != 0 && protect::IsValidUtf8(raw)) {
        return std::string(raw);
    }
    if (const auto unicode = ExtraField(extra, kUnicodePathExtraId);
        unicode && unicode->size() > 5 && (*unicode)[0] == 1) {
        const std::string_view name = unicode->substr(5);
        const std::uint32_t crc = Crc32(raw);
        if (Load32(unicode->data() + 1) == crc && protect::IsValidUtf8(name)) {
            return std::string(name);
        }
    }
    // Unflagged names that are valid UTF-8 anyway stay as they are; only the rest are read as code
    // page 852.
    return protect::IsValidUtf8(raw) ? std::string(raw) : Cp852ToUtf8(raw);
}

// Whether the bytes at offset begin with signature.
bool SignatureAt(const RandomAccess& bytes, std::uint64_t offset, std::uint32_t signature)
{
    char read[4];
    return ReadExactly(bytes, offset, read, 4) && Load32(read) == signature;
}

// Where the ZIP64 end record is: where the locator at locatorOffset says,
// or else just before the locator, where it is when bytes before the
// archive shift all its offsets. Nothing when neither place holds one.
std::optional<std::uint64_t> Zip64EndOffset(const RandomAccess& bytes, std::uint64_t declared,
                                            std::uint64_t locatorOffset)
{
    // Declared is tried first. Either place counts only if its 56-byte record would end no later
    // than where the locator begins.
    if (locatorOffset < kZip64EndSize) {
        return std::nullopt;
    }
    const std::uint64_t beside = locatorOffset - kZip64EndSize;
    for (const std::uint64_t offset : {declared, beside}) {
        if (offset <= beside && SignatureAt(bytes, offset, kZip64EndSignature)) {
            return offset;
        }
    }
    return std::nullopt;
}

void CheckRatio(std::uint64_t inflated, std::uint64_t compressed)
{
    if (InflatesBeyondReason(inflated, compressed)) {
        throw ZipError(kMemberRatio);
    }
}

}  // namespace

std::string Cp852ToUtf8(std::string_view name)
{
    std::string utf8;
    for (const char c : name) {
        const auto byte = std::uint8_t(c);
        // Each byte from 0x80 up is looked up at byte - 0x80 in the table and appended as UTF-8.
        protect::AppendUtf8(utf8, byte < 0x80 ? char16_t(byte) : kCp852UpperHalf[byte - 0x80]);
    }
    return utf8;
}

ZipArchive::ZipArchive(const RandomAccess& bytes) : bytes_(bytes)
{
    // A directory that fails part-way leaves nothing behind: members_ is cleared and rebuilt from
    // the local headers.
    try {
        ReadDirectory();
    } catch (const ZipError& error) {
        members_.clear();
        ReadFromStart();
        // The error stands only when the walk finds no member; otherwise the archive opens and
        // damage_ keeps the directory's message.
        if (members_.empty()) {
            // Without an end record or a first member, it is no archive.
            if (std::string_view(error.what()) == kNoDirectory) {
                throw ZipError(kNotAnArchive);
            }
            throw;
        }
        damage_ = error.what();
    }
}

void ZipArchive::ReadDirectory()
{
    const std::uint64_t size = bytes_.Size();
    if (size < kEndSize) {
        throw ZipError(kNotAnArchive);
    }
    const auto tailSize = std::size_t(std::min<std::uint64_t>(size, kEndSize + kLongestComment));
    const std::uint64_t tailOffset = size - tailSize;
    const std::string tail = ReadOrThrow(bytes_, tailOffset, tailSize, kNotAnArchive);
    std::optional<std::size_t> end;
    // The search runs backward from the last place a record can start. A signature is taken only
    // when the comment length at byte 20 makes the record end exactly at the archive's end, so a
    // signature inside a comment is passed over. With tailSize 100 and no comment, the record at
    // 78 ends at 78 + 22 + 0 = 100.
    for (std::size_t at = tailSize - kEndSize + 1; at-- > 0;) {
        if (Load32(tail.data() + at) == kEndSignature &&
            at + kEndSize + Load16(tail.data() + at + 20) == tailSize) {
            end = at;
            break;
        }
    }
    if (!end) {
        throw ZipError(kNoDirectory);
    }
    const char* record = tail.data() + *end;
    const std::uint64_t endOffset = tailOffset + *end;
    std::uint64_t disk = Load16(record + 4);
    std::uint64_t directoryDisk = Load16(record + 6);
    std::uint64_t directorySize = Load32(record + 12);
    std::uint64_t directoryOffset = Load32(record + 16);
    std::uint64_t directoryEnd = endOffset;
    char locator[kZip64LocatorSize];
    // A ZIP64 locator, when there is one, stands just before the end record.
    if (endOffset >= kZip64LocatorSize &&
        ReadExactly(bytes_, endOffset - kZip64LocatorSize, locator, kZip64LocatorSize) &&
        Load32(locator) == kZip64LocatorSignature) {
        if (const auto zip64EndOffset =
                Zip64EndOffset(bytes_, Load64(locator + 8), endOffset - kZip64LocatorSize)) {
            const std::string zip64End =
                ReadOrThrow(bytes_, *zip64EndOffset, kZip64EndSize, kDamagedDirectory);
            disk = Load32(zip64End.data() + 16);
            directoryDisk = Load32(zip64End.data() + 20);
            directorySize = Load64(zip64End.data() + 40);
            directoryOffset = Load64(zip64End.data() + 48);
            directoryEnd = *zip64EndOffset;
        } else if (disk == 0xFFFF || directoryDisk == 0xFFFF || directorySize == kZip64Marker ||
                   directoryOffset == kZip64Marker) {
            throw ZipError(kDamagedDirectory);
        }
        // Else the locator's signature was only bytes of the last member's
        // name or comment, and the end record holds all.
    }
    if (disk != 0 || directoryDisk != 0) {
        throw ZipError(kSplitArchive);
    }
    // The directory must end by directoryEnd; the second test subtracts instead of adding so that
    // large values cannot wrap.
    if (directoryOffset > directoryEnd || directorySize > directoryEnd - directoryOffset) {
        throw ZipError(kDamagedDirectory);
    }
    // Bytes before the archive (a self-extracting program, a mail gateway's
    // header) shift everything from where the archive says it is: by as
    // many as lie between the directory's end and the record after it.
    std::uint64_t shift = directoryEnd - directorySize - directoryOffset;
    // The shift is taken only when the declared offset holds no entry and the shifted one does. A
    // directory declared at 1000, of size 200, that ends at 1300 has a shift of 100, so reading
    // starts at 1100.
    if (shift != 0 && !SignatureAt(bytes_, directoryOffset, kDirectoryEntrySignature) &&
        SignatureAt(bytes_, directoryOffset + shift, kDirectoryEntrySignature)) {
        directoryOffset += shift;
    } else {
        shift = 0;
    }
    // The directory's entries, as many as its size holds: the count beside
    // it is only 16 bits wide where many writers leave no ZIP64 record, and
    // a count that no entry backs must reserve nothing.
    Cursor cursor(bytes_, directoryOffset, directoryOffset + directorySize);
    while (!cursor.AtEnd()) {
        // Each entry is a fixed 46-byte part followed by its name, its extra fields and its
        // comment; the comment is taken only to skip it.
        const std::string_view entry = cursor.Take(kDirectoryEntrySize);
        if (Load32(entry.data()) != kDirectoryEntrySignature) {
            throw ZipError(kDamagedDirectory);
        }
        ZipMember member;
        const std::uint16_t madeBy = Load16(entry.data() + 4);
        member.flags = Load16(entry.data() + 8);
        member.method = Load16(entry.data() + 10);
        member.crc = Load32(entry.data() + 16);
        member.compressedSize = Load32(entry.data() + 20);
        member.size = Load32(entry.data() + 24);
        const std::size_t nameLength = Load16(entry.data() + 28);
        const std::size_t extraLength = Load16(entry.data() + 30);
        const std::size_t commentLength = Load16(entry.data() + 32);
        std::uint64_t memberDisk = Load16(entry.data() + 34);
        const std::uint32_t external = Load32(entry.data() + 38);
        member.headerOffset = Load32(entry.data() + 42);
        const std::string name(cursor.Take(nameLength));
        const std::string extra(cursor.Take(extraLength));
        cursor.Take(commentLength);
        std::string_view zip64 = ExtraField(extra, kZip64ExtraId).value_or(std::string_view());
        // Order matters here: size, compressed size and header offset are consumed in this order
        // from the ZIP64 field.
        TakeZip64(member.size, zip64);
        TakeZip64(member.compressedSize, zip64);
        TakeZip64(member.headerOffset, zip64);
        // The shift is added but clamped, so the offset cannot wrap past UINT64_MAX.
        member.headerOffset += std::min(shift, UINT64_MAX - member.headerOffset);
        // The disk number follows the 8-byte values already consumed, so what is left of the field
        // starts with it.
        if (memberDisk == 0xFFFF && zip64.size() >= 4) {
            memberDisk = Load32(zip64.data());
        }
        if (memberDisk != 0) {
            throw ZipError(kSplitArchive);
        }
        member.name = NameOf(name, member.flags, extra);
        // The high byte of madeBy names the system that wrote the entry; only for Unix are the
        // external attributes read as a mode.
        member.link = (madeBy >> 8) == kMadeOnUnix && ((external >> 16) & kUnixFileType) == kUnixLink;
        member.folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
        members_.push_back(std::move(member));
    }
    // Each member's data ends before the next member begins, so that no
    // two members share their bytes, which is how the worst zip bombs grow.
    std::vector<std::size_t> byOffset(members_.size());
    // The indices are sorted by header offset. Each member's limit is the next header, and the
    // last member's limit is the directory. When two entries share one offset, one of them gets a
    // limit equal to its own header, so Locate rejects it as overlapping.
    std::iota(byOffset.begin(), byOffset.end(), std::size_t(0));
    std::sort(byOffset.begin(), byOffset.end(), [this](std::size_t a, std::size_t b) {
        return members_[a].headerOffset < members_[b].headerOffset;
    });
    for (std::size_t n = 0; n < byOffset.size(); ++n) {
        members_[byOffset[n]].limit =
            n + 1 < byOffset.size() ? members_[byOffset[n + 1]].headerOffset : directoryOffset;
    }
}

void ZipArchive::ReadFromStart()
{
    // Local headers are walked back to back from offset 0. The first one that can't be read or
    // checked ends the walk silently, and the members already found are kept.
    const std::uint64_t size = bytes_.Size();
    std::uint64_t offset = 0;
    char header[kLocalHeaderSize];
    while (size - offset >= kLocalHeaderSize && ReadExactly(bytes_, offset, header, kLocalHeaderSize) &&
           Load32(header) == kLocalHeaderSignature) {
        ZipMember member;
        member.headerOffset = offset;
        member.flags = Load16(header + 6);
        member.method = Load16(header + 8);
        member.crc = Load32(header + 14);
        member.compressedSize = Load32(header + 18);
        member.size = Load32(header + 22);
        const std::size_t nameLength = Load16(header + 26);
        const std::size_t extraLength = Load16(header + 28);
        // The name and the extra fields are read in one call and split afterwards.
        std::string name(nameLength + extraLength, '\0');
        if (!ReadExactly(bytes_, offset + kLocalHeaderSize, name.data(), name.size())) {
            return;
        }
        const std::string extra = name.substr(nameLength);
        name.resize(nameLength);
        const auto zip64Field = ExtraField(extra, kZip64ExtraId);
        std::string_view zip64 = zip64Field.value_or(std::string_view());
        // A marked size with too short a ZIP64 field ends the walk rather than failing the
        // archive.
        try {
            TakeZip64(member.size, zip64);
            TakeZip64(member.compressedSize, zip64);
        } catch (const ZipError&) {
            return;
        }
        const std::uint64_t dataOffset = offset + kLocalHeaderSize + nameLength + extraLength;
        std::uint64_t next = 0;
        if ((member.flags & kDataDescriptorFlag) != 0) {
            // Sizes and checksum follow the data; only deflated data shows
            // where it ends.
            if (member.method != kDeflated || member.Encrypted()) {
                return;
            }
            // The length of the deflated stream places the descriptor; when no length is found,
            // the walk ends.
            const auto length = DeflatedLength(bytes_, dataOffset);
            if (!length) {
                return;
            }
            // The descriptor: its signature, where written, the checksum and
            // both sizes.
            const std::size_t sizeBytes = zip64Field ? 8 : 4;
            const std::uint64_t descriptorOffset = dataOffset + *length;
            char descriptor[4 + 8 + 8];
            if (!ReadExactly(bytes_, descriptorOffset, descriptor, 4)) {
                return;
            }
            // The descriptor's signature is optional: the fields start 4 bytes later only when it
            // is there.
            const std::size_t signature = Load32(descriptor) == kDataDescriptorSignature ? 4 : 0;
            const std::size_t fieldsSize = 4 + 2 * sizeBytes;
            if (!ReadExactly(bytes_, descriptorOffset + signature, descriptor, fieldsSize)) {
                return;
            }
            member.crc = Load32(descriptor);
            member.compressedSize = sizeBytes == 8 ? Load64(descriptor + 4) : Load32(descriptor + 4);
            member.size = sizeBytes == 8 ? Load64(descriptor + 12) : Load32(descriptor + 8);
            // A descriptor whose compressed size disagrees with the measured stream was misread,
            // so the walk stops here.
            if (member.compressedSize != *length) {
                return;
            }
            next = descriptorOffset + signature + fieldsSize;
        } else {
            // Written as a subtraction, with dataOffset clamped to size, so the check cannot wrap.
            if (member.compressedSize > size - std::min(size, dataOffset)) {
                return;
            }
            next = dataOffset + member.compressedSize;
        }
        // The limit is the end of the member's own data, since no directory names where the next
        // member begins.
        member.limit = dataOffset + member.compressedSize;
        member.name = NameOf(name, member.flags, extra);
        member.folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
        members_.push_back(std::move(member));
        offset = next;
    }
}

std::uint64_t ZipArchive::Locate(const ZipMember& member) const
{
    // These checks all run before any data is read: encryption and method first, then the local
    // header.
    if (member.Encrypted()) {
        throw ZipError(kEncryptedMember);
    }
    if (member.method != kStored && member.method != kDeflated) {
        throw ZipError(messages::UnsupportedMethodMessage(member.method));
    }
    char header[kLocalHeaderSize];
    if (!ReadExactly(bytes_, member.headerOffset, header, kLocalHeaderSize)) {
        throw ZipError(kMemberCutShort);
    }
    if (Load32(header) != kLocalHeaderSignature) {
        throw ZipError(kMemberBadHeader);
    }
    // The local header's own name and extra lengths place the data; they need not match the
    // directory's.
    const std::uint64_t dataOffset =
        member.headerOffset + kLocalHeaderSize + Load16(header + 26) + Load16(header + 28);
    // The data must fit in the archive and then within the member's limit; both tests compare by
    // subtraction so nothing wraps.
    if (dataOffset > bytes_.Size() || member.compressedSize > bytes_.Size() - dataOffset) {
        throw ZipError(kMemberCutShort);
    }
    if (dataOffset > member.limit || member.compressedSize > member.limit - dataOffset) {
        throw ZipError(kMemberOverlaps);
    }
    if (member.method == kStored && member.compressedSize != member.size) {
        throw ZipError(kMemberWrongSize);
    }
    // A ratio beyond reason between the declared size and the compressed size is refused before
    // any inflating.
    CheckRatio(member.size, member.compressedSize);
    return dataOffset;
}

void CheckInflated(const ZipMember& member, std::uint64_t produced, std::uint64_t consumed)
{
    // Output past the declared size fails at once, without waiting for the end.
    if (produced > member.size) {
        throw ZipError(kMemberTooLarge);
    }
    CheckRatio(produced, consumed);
}

void CheckEnded(const ZipMember& member, std::uint64_t produced, std::uint32_t crc)
{
    // At the end, the output must have the declared size, and its checksum must equal the recorded
    // one.
    if (produced != member.size) {
        throw ZipError(kMemberWrongSize);
    }
    if (crc != member.crc) {
        throw ZipError(kMemberBadChecksum);
    }
}

bool IsSystemLitter(std::string_view name)
{
    // Each part between slashes of either kind is checked: __MACOSX counts anywhere, "._" only in
    // the last part. So "a/__MACOSX/b" and "d/._f" are litter, but "._d/f" is not. The loop runs
    // until start passes size, so a name ending in a slash still yields its empty last part.
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part == "__MACOSX" || (end == name.size() && part.starts_with("._"))) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace archive
