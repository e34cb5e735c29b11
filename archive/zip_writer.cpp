/*
 * Writes a zip archive member by member. Add puts a local header whose CRC and sizes are zero
 * (flag bit 3). It then deflates the content as it is read, counting its CRC-32, size and
 * compressed size, follows it with a data descriptor, and records an Entry. Finish writes the
 * central directory from those entries, then ZIP64 end records where needed, then the classic end
 * record. Every byte goes through Put, whose count written_ gives member offsets and the
 * directory's place. Add may be called any number of times, then Finish once.
 */
#include "zip_writer.h"

#include <zlib.h>

#include <array>
#include <stdexcept>

#include "zip_detail.h"

namespace archive {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kDescriptor = 0x08074b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEnd = 0x06054b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint16_t kZip64Extra = 0x0001;
// Bit 3: sizes and CRC follow the data; bit 11: the name is UTF-8.
constexpr std::uint16_t kFlags = 0x0008 | 0x0800;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint32_t kMost32 = 0xFFFFFFFF;
constexpr std::uint16_t kMost16 = 0xFFFF;
// Deflate may grow what does not compress by a few bytes a block: a member
// this large is marked ZIP64 from its start.
constexpr std::uint64_t kZip64FromSize = 0xFF000000;

// Little-endian fields, appended in order.
class Fields {
public:
    Fields& U16(std::uint16_t value) { return Put(value); }
    Fields& U32(std::uint32_t value) { return Put(value); }
    Fields& U64(std::uint64_t value) { return Put(value); }
    Fields& Bytes(std::string_view bytes)
    {
        text_.append(bytes);
        return *this;
    }
    const std::string& Text() const { return text_; }

private:
    // Example: U16(0x1234) appends 0x34 then 0x12. The cast back to T keeps the shift within the
    // field's width after integer promotion.
    template <typename T>
    Fields& Put(T value)
    {
        for (std::size_t n = 0; n < sizeof value; ++n, value = T(value >> 8)) {
            text_.push_back(char(value & 0xFF));
        }
        return *this;
    }
    std::string text_;
};

// Values from 0xFFFFFFFF up become 0xFFFFFFFF, the mark that the real value sits in the ZIP64
// extra. Finish uses the same bound (>=) to decide what goes there.
std::uint32_t Capped(std::uint64_t value)
{
    return value >= kMost32 ? kMost32 : std::uint32_t(value);
}

// Raw deflate, as zip members hold it, owned for its whole use.
class Deflater {
public:
    Deflater()
    {
        if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    z_stream* operator->() { return &stream_; }
    z_stream* get() { return &stream_; }

private:
    z_stream stream_{};
};

}  // namespace

void ZipWriter::Put(std::string_view bytes)
{
    out_.Write(bytes);
    written_ += bytes.size();
}

void ZipWriter::Add(std::string_view name, protect::ByteStream& content, std::uint64_t size)
{
    // offset is taken before the header is put, so it points at the header's signature. ZIP64 is
    // chosen from the declared size alone, because the header is written before any content is
    // read.
    Entry entry{.name = std::string(name), .offset = written_, .zip64 = size >= kZip64FromSize};
    Fields header;
    // In a ZIP64 header both sizes read 0xFFFFFFFF, pointing to the extra. The 20-byte extra is a
    // 4-byte id and length plus two 8-byte sizes, left zero because the descriptor carries the
    // real ones.
    header.U32(kLocalHeader)
        .U16(entry.zip64 ? kVersionZip64 : kVersion)
        .U16(kFlags)
        .U16(detail::kDeflated)
        .U16(0)
        .U16(0x21)  // 1980-01-01, the earliest a zip tells
        .U32(0)
        .U32(entry.zip64 ? kMost32 : 0)
        .U32(entry.zip64 ? kMost32 : 0)
        .U16(std::uint16_t(entry.name.size()))
        .U16(entry.zip64 ? 20 : 0)
        .Bytes(entry.name);
    if (entry.zip64) {
        header.U16(kZip64Extra).U16(16).U64(0).U64(0);
    }
    Put(header.Text());

    Deflater deflater;
    std::array<unsigned char, 1 << 16> input;
    std::array<unsigned char, 1 << 16> output;
    int flush = Z_NO_FLUSH;
    // Reads until content returns 0, which selects Z_FINISH; crc32 over 0 bytes leaves the CRC as
    // it was.
    while (flush != Z_FINISH) {
        const std::size_t got = content.Read(input.data(), input.size());
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        entry.crc = std::uint32_t(crc32(entry.crc, input.data(), uInt(got)));
        entry.size += got;
        deflater->next_in = input.data();
        deflater->avail_in = uInt(got);
        // Drains deflate until a call leaves output room. zlib has then taken all of next_in, so
        // the input buffer may be refilled; with Z_FINISH, the stream is complete.
        do {
            deflater->next_out = output.data();
            deflater->avail_out = uInt(output.size());
            deflate(deflater.get(), flush);
            const std::size_t made = output.size() - deflater->avail_out;
            Put({reinterpret_cast<const char*>(output.data()), made});
            entry.compressed += made;
        } while (deflater->avail_out == 0);
    }
    // A member not marked ZIP64 promised 32-bit sizes in its local header, and its descriptor
    // would hold them in 4 bytes each, so counts reaching 0xFFFFFFFF cannot be written.
    if (!entry.zip64 && (entry.size >= kMost32 || entry.compressed >= kMost32)) {
        throw std::length_error("a member grew beyond the size it was added with");
    }
    Fields descriptor;
    descriptor.U32(kDescriptor).U32(entry.crc);
    if (entry.zip64) {
        descriptor.U64(entry.compressed).U64(entry.size);
    } else {
        descriptor.U32(std::uint32_t(entry.compressed)).U32(std::uint32_t(entry.size));
    }
    Put(descriptor.Text());
    entries_.push_back(std::move(entry));
}

void ZipWriter::Finish()
{
    const std::uint64_t directoryStart = written_;
    for (const Entry& entry : entries_) {
        // What does not fit its classic field goes in the ZIP64 extra, in
        // this order.
        Fields extra;
        if (entry.size >= kMost32) {
            extra.U64(entry.size);
        }
        if (entry.compressed >= kMost32) {
            extra.U64(entry.compressed);
        }
        if (entry.offset >= kMost32) {
            extra.U64(entry.offset);
        }
        // A member marked ZIP64 at Add keeps version 45 even when every value fits and no extra
        // follows. Example: size 5000000000 and compressed 4900000000 at offset 1000 give a
        // 16-byte extra with length field 20, while the offset stays in its classic field.
        const bool zip64 = entry.zip64 || !extra.Text().empty();
        Fields central;
        central.U32(kCentralHeader)
            .U16(zip64 ? kVersionZip64 : kVersion)
            .U16(zip64 ? kVersionZip64 : kVersion)
            .U16(kFlags)
            .U16(detail::kDeflated)
            .U16(0)
            .U16(0x21)
            .U32(entry.crc)
            .U32(Capped(entry.compressed))
            .U32(Capped(entry.size))
            .U16(std::uint16_t(entry.name.size()))
            .U16(extra.Text().empty() ? 0 : std::uint16_t(4 + extra.Text().size()))
            .U16(0)
            .U16(0)
            .U16(0)
            .U32(0)
            .U32(Capped(entry.offset))
            .Bytes(entry.name);
        if (!extra.Text().empty()) {
            central.U16(kZip64Extra).U16(std::uint16_t(extra.Text().size())).Bytes(extra.Text());
        }
        Put(central.Text());
    }
    const std::uint64_t directoryEnd = written_;
    const std::uint64_t directorySize = directoryEnd - directoryStart;
    const std::uint64_t count = entries_.size();
    Fields end;
    // The ZIP64 end record and its locator come when the count reaches 65535, or the directory's
    // size or start reaches 0xFFFFFFFF. 44 is the record's length after its own size field. The
    // locator points at directoryEnd, where that record begins, and counts one disk.
    if (count >= kMost16 || directorySize >= kMost32 || directoryStart >= kMost32) {
        end.U32(kZip64End)
            .U64(44)
            .U16(kVersionZip64)
            .U16(kVersionZip64)
            .U32(0)
            .U32(0)
            .U64(count)
            .U64(count)
            .U64(directorySize)
            .U64(directoryStart);
        end.U32(kZip64Locator).U32(0).U64(directoryEnd).U32(1);
    }
    // Always written last; its capped counts and offsets send readers to the ZIP64 records before
    // it.
    end.U32(kEnd)
        .U16(0)
        .U16(0)
        .U16(count >= kMost16 ? kMost16 : std::uint16_t(count))
        .U16(count >= kMost16 ? kMost16 : std::uint16_t(count))
        .U32(Capped(directorySize))
        .U32(Capped(directoryStart))
        .U16(0);
    Put(end.Text());
}

}  // namespace archive
