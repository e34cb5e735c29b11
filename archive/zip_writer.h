#pragma once

// Writes a zip archive as its members come, to any stream: each member
// deflated by zlib, its CRC and sizes in a descriptor after it, its name in
// UTF-8; ZIP64 records where a member, the archive or the count of members
// passes what the classic records hold. Memory stays that of one buffer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_stream.h"

namespace archive {

class ZipWriter {
public:
    explicit ZipWriter(protect::ByteStream& out) : out_(out) {}

    // Adds a member named name (UTF-8, "/" between folders) holding what
    // content reads to its end; size is what it is expected to hold, so
    // that a member of 4 GiB and more is marked as one from its start.
    void Add(std::string_view name, protect::ByteStream& content, std::uint64_t size);
    // Writes the directory and the end records; nothing may be added after.
    void Finish();

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
        bool zip64 = false;
    };

    void Put(std::string_view bytes);

    protect::ByteStream& out_;
    std::uint64_t written_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace archive
