/*
 * Streams a member's bytes for ZipArchive::Open, and measures deflated data, both on zlib's raw
 * inflate. Open gets the data's offset from Locate and hands it to a MemberStream. That stream
 * fetches the archive in 64 KiB pieces through RandomAccess::ReadAt, then inflates them, or copies
 * a stored member, into the caller's buffer. After each Read it checks the running counts with
 * CheckInflated, and at the member's end the size and CRC-32 with CheckEnded.
 */
#include <zlib.h>

#include <climits>
#include <memory>
#include <new>

#include "messages.h"
#include "zip_detail.h"

// Members' bytes inflated with zlib, as they are read.

namespace archive {

using namespace detail;

namespace {

constexpr std::size_t kInputPiece = 64 * 1024;

// Owns one z_stream for raw deflate: negative window bits mean no zlib header or trailer, as zip
// members hold it. Copying is deleted because each copy's destructor would call inflateEnd on the
// same state.
class Inflater {
public:
    Inflater()
    {
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream& operator*() { return stream_; }
    z_stream* operator->() { return &stream_; }
    const z_stream* operator->() const { return &stream_; }

private:
    z_stream stream_{};
};

// A member's bytes, inflated as they are read and checked against what the
// archive says of them.
class MemberStream final : public protect::ByteStream {
public:
    // Keeps references to bytes and member, so both must outlive the stream. position_ walks
    // forward from dataOffset, and remaining_ counts compressed bytes not yet fetched.
    MemberStream(const RandomAccess& bytes, const ZipMember& member, std::uint64_t dataOffset)
        : bytes_(bytes),
          member_(member),
          position_(dataOffset),
          remaining_(member.compressedSize),
          input_(std::make_unique<char[]>(kInputPiece))
    {
    }

    std::size_t Read(void* buffer, std::size_t count) override
    {
        if (ended_ || count == 0) {
            return 0;
        }
        const std::size_t produced =
            member_.method == kStored ? ReadStored(buffer, count) : Inflate(buffer, count);
        produced_ += produced;
        // Checked before the CRC is updated, so a member that inflates past what the archive says,
        // or beyond reason, is refused as soon as a Read shows it.
        CheckInflated(member_, produced_, Consumed());
        crc_ = std::uint32_t(crc32(crc_, static_cast<const Bytef*>(buffer), uInt(produced)));
        if (ended_) {
            CheckEnded(member_, produced_, crc_);
        }
        return produced;
    }

private:
    // Compressed bytes zlib has really used: those fetched minus those still waiting in avail_in.
    // Example: compressedSize 100000, one 65536-byte piece fetched (remaining_ 34464) and 1000
    // bytes not yet taken by inflate give 64536. For a stored member avail_in stays 0, so this is
    // simply the bytes read.
    std::uint64_t Consumed() const { return member_.compressedSize - remaining_ - inflater_->avail_in; }

    std::size_t ReadStored(void* buffer, std::size_t count)
    {
        const auto wanted = std::size_t(std::min<std::uint64_t>(count, remaining_));
        const std::size_t got = wanted == 0 ? 0 : bytes_.ReadAt(position_, buffer, wanted);
        // ReadAt returning 0 while bytes are still owed means the archive ends inside the member.
        // An empty stored member (compressedSize 0) reads nothing and ends at once.
        if (wanted != 0 && got == 0) {
            throw ZipError(messages::kMemberCutShort);
        }
        position_ += got;
        remaining_ -= got;
        ended_ = remaining_ == 0;
        return got;
    }

    std::size_t Inflate(void* buffer, std::size_t count)
    {
        z_stream& stream = *inflater_;
        stream.next_out = static_cast<Bytef*>(buffer);
        stream.avail_out = uInt(std::min<std::size_t>(count, UINT_MAX));
        const uInt room = stream.avail_out;
        // Loops until some output exists or the stream ends, so Inflate returns 0 only at the
        // member's end, even when a piece of input yields nothing yet.
        while (stream.avail_out == room) {
            if (stream.avail_in == 0 && remaining_ > 0) {
                const auto wanted = std::size_t(std::min<std::uint64_t>(kInputPiece, remaining_));
                const std::size_t got = bytes_.ReadAt(position_, input_.get(), wanted);
                if (got == 0) {
                    throw ZipError(messages::kMemberCutShort);
                }
                position_ += got;
                remaining_ -= got;
                stream.next_in = reinterpret_cast<Bytef*>(input_.get());
                stream.avail_in = uInt(got);
            }
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended_ = true;
                break;
            }
            // No input is left and none remains in the member's compressed share, yet zlib wants
            // more: the deflate stream runs past compressedSize, and looping on would never end.
            if (result == Z_BUF_ERROR && stream.avail_in == 0 && remaining_ == 0) {
                throw ZipError(messages::kMemberBadData);
            }
            if (result != Z_OK && result != Z_BUF_ERROR) {
                if (result == Z_MEM_ERROR) {
                    throw std::bad_alloc();
                }
                throw ZipError(messages::kMemberBadData);
            }
        }
        return room - stream.avail_out;
    }

    const RandomAccess& bytes_;
    const ZipMember& member_;
    std::uint64_t position_;
    std::uint64_t remaining_;
    std::unique_ptr<char[]> input_;
    Inflater inflater_;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
    bool ended_ = false;
};

}  // namespace

// Output goes to a scratch buffer and is dropped; only consumed input is counted, so the length
// excludes bytes fetched past the stream's end. The ratio is checked each round. Example: 2097152
// bytes produced from 20000 consumed is refused, since 2097152 exceeds 1 MiB and 2097152 / 100 =
// 20971 exceeds 20000.
std::optional<std::uint64_t> detail::DeflatedLength(const RandomAccess& bytes, std::uint64_t offset)
{
    Inflater inflater;
    z_stream& stream = *inflater;
    auto input = std::make_unique<char[]>(kInputPiece);
    auto scratch = std::make_unique<char[]>(kInputPiece);
    std::uint64_t position = offset;
    std::uint64_t consumed = 0;
    std::uint64_t produced = 0;
    for (;;) {
        if (stream.avail_in == 0) {
            const std::size_t got = bytes.ReadAt(position, input.get(), kInputPiece);
            if (got == 0) {
                return std::nullopt;
            }
            position += got;
            stream.next_in = reinterpret_cast<Bytef*>(input.get());
            stream.avail_in = uInt(got);
        }
        stream.next_out = reinterpret_cast<Bytef*>(scratch.get());
        stream.avail_out = uInt(kInputPiece);
        const uInt available = stream.avail_in;
        const int result = inflate(&stream, Z_NO_FLUSH);
        consumed += available - stream.avail_in;
        produced += kInputPiece - stream.avail_out;
        if (result == Z_STREAM_END) {
            return consumed;
        }
        // Z_BUF_ERROR while input still waits means inflate cannot progress even with a fresh
        // output buffer. With input used up, the loop fetches more instead, and a read of 0 (the
        // archive's end) gives nothing.
        if ((result != Z_OK && result != Z_BUF_ERROR) || (result == Z_BUF_ERROR && stream.avail_in != 0) ||
            InflatesBeyondReason(produced, consumed)) {
            return std::nullopt;
        }
    }
}

std::uint32_t detail::Crc32(std::string_view bytes)
{
    return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// Locate raises ZipError before any stream exists when the member is unsound. The stream holds
// references to bytes_ and member, so both must outlive it.
std::unique_ptr<protect::ByteStream> ZipArchive::Open(const ZipMember& member) const
{
    const std::uint64_t dataOffset = Locate(member);
    return std::make_unique<MemberStream>(bytes_, member, dataOffset);
}

}  // namespace archive
