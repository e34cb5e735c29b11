#!/usr/bin/env python3
"""Makes a zip archive for the tests with Python's own zipfile, then bends
it where a test needs an archive no honest writer makes.

    make_archive.py OUT.zip RECIPE.json

RECIPE: {"members": [MEMBER...], "streamed": bool, "filler": N,
         "wrapped_count": bool, "claimed_count": N, "comment": str,
         "prefix": N}
MEMBER: {"name": str, "file": path | "text": str | "zeros": n,
         "deflated": bool, "cp852": bool, "zip64": bool, "link": bool,
         "encrypted": bool, "understated": bool, "same_data_as": index}
- streamed: written to a stream that cannot seek, so that every member
  has a data descriptor after its data;
- filler: that many empty text members before the rest (ZIP64 by count);
- wrapped_count: no ZIP64 records, the count in the end record taken
  modulo 65,536, as many writers leave it;
- claimed_count: a ZIP64 end record that claims this many members, with a
  directory as large as they would need, the archive grown (sparse) to
  hold it;
- comment: the archive's comment;
- prefix: that many bytes before the archive, its offsets left as they
  were (as a self-extracting program or a mail gateway leaves them);
- cp852: the name in code page 852 without the UTF-8 flag;
- link: a Unix symbolic link whose target is the member's bytes;
- encrypted: the flag of an encrypted member set on plain data;
- understated: the archive claims half the member's real size;
- same_data_as: a directory entry that shares an earlier member's data.
"""
import io
import json
import struct
import sys
import zipfile


class Unseekable(io.RawIOBase):
    def __init__(self, target):
        self.target = target

    def writable(self):
        return True

    def write(self, data):
        self.target.write(data)
        return len(data)


def data_of(member):
    if "file" in member:
        with open(member["file"], "rb") as f:
            return f.read()
    if "zeros" in member:
        return b"0" * member["zeros"]
    return member.get("text", "").encode()


def placeholder(name):
    # One ASCII byte for each byte the name has in code page 852.
    return "".join(c if ord(c) < 128 else "_" for c in name)


def write(recipe):
    out = io.BytesIO()
    target = Unseekable(out) if recipe.get("streamed") else out
    with zipfile.ZipFile(target, "w") as archive:
        archive.comment = recipe.get("comment", "").encode()
        for n in range(recipe.get("filler", 0)):
            archive.writestr(zipfile.ZipInfo(f"filler/{n}.txt", date_time=(2026, 12, 1, 12, 0, 0)), b"")
        for member in recipe["members"]:
            if "same_data_as" in member:
                continue
            name = placeholder(member["name"]) if member.get("cp852") else member["name"]
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED if member.get("deflated") else zipfile.ZIP_STORED
            if member.get("link"):
                info.create_system = 3
                info.external_attr = 0o120777 << 16
            with archive.open(info, "w", force_zip64=member.get("zip64", False)) as stream:
                stream.write(data_of(member))
    return bytearray(out.getvalue())


def directory(data):
    """The end record's offset, and each directory entry's offset."""
    end = data.rindex(b"PK\x05\x06")
    count, size, offset = struct.unpack_from("<HII", data, end + 10)
    if count == 0xFFFF or offset == 0xFFFFFFFF:
        locator = data.rindex(b"PK\x06\x07")
        zip64_end = struct.unpack_from("<Q", data, locator + 8)[0]
        count, size, offset = struct.unpack_from("<QQQ", data, zip64_end + 32)
    entries = []
    at = offset
    for _ in range(count):
        entries.append(at)
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, at + 28)
        at += 46 + name_length + extra_length + comment_length
    return end, offset, entries


def bend(data, recipe):
    end, offset, entries = directory(data)
    written = [m for m in recipe["members"] if "same_data_as" not in m]
    entries = entries[recipe.get("filler", 0):]
    for member, entry in zip(written, entries):
        local = struct.unpack_from("<I", data, entry + 42)[0]
        if member.get("cp852"):
            name = member["name"].encode("cp852")
            data[local + 30:local + 30 + len(name)] = name
            data[entry + 46:entry + 46 + len(name)] = name
        if member.get("encrypted"):
            for flags in (local + 6, entry + 8):
                struct.pack_into("<H", data, flags, struct.unpack_from("<H", data, flags)[0] | 1)
        if member.get("understated"):
            size = struct.unpack_from("<I", data, entry + 24)[0]
            struct.pack_into("<I", data, entry + 24, size // 2)
            struct.pack_into("<I", data, local + 22, size // 2)
    shared = [m for m in recipe["members"] if "same_data_as" in m]
    if not shared:
        return data
    # Further directory entries, each a copy of an earlier one under a new
    # name; the end record counts them.
    added = b""
    for member in shared:
        entry = entries[member["same_data_as"]]
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, entry + 28)
        copy = bytearray(data[entry:entry + 46])
        name = member["name"].encode()
        struct.pack_into("<HHH", copy, 28, len(name), 0, 0)
        added += bytes(copy) + name
    count, size = struct.unpack_from("<HI", data, end + 10)
    tail = bytearray(data[end:])
    struct.pack_into("<HHI", tail, 8, count + len(shared), count + len(shared), size + len(added))
    return data[:end] + added + tail


def wrap_count(data):
    """The plain end record alone, its count modulo 65,536."""
    locator = data.rindex(b"PK\x06\x07")
    zip64_end = struct.unpack_from("<Q", data, locator + 8)[0]
    count, size, offset = struct.unpack_from("<QQQ", data, zip64_end + 32)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count & 0xFFFF, count & 0xFFFF, size, offset, 0)
    return data[:zip64_end] + end


def claim_count(data, count, out):
    """A ZIP64 end record claiming count members in a directory that begins
    where the real one does and is as long as they would need."""
    end, offset, _ = directory(data)
    size = 46 * count
    zip64_end = offset + size
    records = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, size, offset)
    records += struct.pack("<IIQI", 0x07064B50, 0, zip64_end, 1)
    records += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    with open(out, "wb") as f:
        f.write(data[:end])
        f.seek(zip64_end)
        f.write(records)


def main():
    out, recipe_file = sys.argv[1], sys.argv[2]
    with open(recipe_file) as f:
        recipe = json.load(f)
    data = bend(write(recipe), recipe)
    if recipe.get("wrapped_count"):
        data = wrap_count(data)
    if "claimed_count" in recipe:
        claim_count(data, recipe["claimed_count"], out)
        return
    with open(out, "wb") as f:
        f.write(b"MZ" * (recipe.get("prefix", 0) // 2))
        f.write(data)


if __name__ == "__main__":
    main()
