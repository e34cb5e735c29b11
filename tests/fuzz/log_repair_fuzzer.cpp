// The lenient reading of mangled logs, from both sides: any bytes as a log
// (hostile input: the decode ends, with a verdict or its failure), and any
// bytes as the payload of a log mangled in one of the ways logs are on their
// way, which must come back repaired, byte for byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RSALib.h"
#include "codepage.h"
#include "errors.h"
#include "log_reading.h"
#include "md5.h"

namespace {

std::string LogOf(const std::string& payload)
{
    protect::Md5 digest;
    digest.Update(payload.data(), payload.size());
    protect::MemoryStream in(payload);
    protect::MemoryStream out;
    protect::WriteProtectedText(in, protect::DigestToHex(digest.Final()), out, logivorn::BuiltInPassphrase());
    return out.TakeData();
}

std::string Utf16(const std::string& ascii, bool littleEndian, bool mark)
{
    std::string wide = mark ? (littleEndian ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (char c : ascii) {
        wide += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return wide;
}

// The line broken every width characters, with the line end given, each
// line ended by suffix ("=" for quoted-printable's soft breaks).
std::string Wrapped(const std::string& line, std::size_t width, const std::string& end,
                    const std::string& suffix)
{
    std::string wrapped;
    for (std::size_t at = 0; at < line.size(); at += width) {
        const bool last = at + width >= line.size();
        wrapped += line.substr(at, width) + (last ? "" : suffix) + end;
    }
    return wrapped;
}

std::string Mangled(const std::string& line, std::uint8_t how)
{
    const std::size_t width = 2 + how % 97;
    switch (how % 6) {
    case 0: return Utf16(line + "\r\n", how & 8, how & 16);
    case 1: return Wrapped(line, width, how & 8 ? "\r\n" : "\n", "");
    case 2: return Wrapped(line, width, "\r\n", "=");
    case 3: return std::string(how % 4, '\n') + " \t" + line + " \r\n";
    case 4: return Utf16(Wrapped(line, width, "\r\n", ""), how & 8, true);
    default: return "\r\n\r\n" + Wrapped(line, width, "\n", "") + "\n\n-- \nsignature\n";
    }
}

std::string Decoded(const std::string& log, logivorn::LogVerdict& verdict)
{
    protect::MemoryStream in(log);
    protect::MemoryStream out;
    verdict = logivorn::DecodeLog(in, 0, out);
    return out.TakeData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    logivorn::LogVerdict verdict;
    try {
        const std::string text = Decoded(bytes, verdict);
        if (text.substr(0, 3) != "\xEF\xBB\xBF") {
            std::abort();
        }
    } catch (const protect::IntegrityError&) {
    }
    if (size == 0) {
        return 0;
    }
    const std::string payload = bytes.substr(1);
    const std::string expected = "\xEF\xBB\xBF" + protect::AnsiToUtf8(payload);
    const std::string mangled = Mangled(LogOf(payload), data[0]);
    try {
        if (Decoded(mangled, verdict) != expected || !verdict.Verified()) {
            std::abort();
        }
    } catch (const protect::IntegrityError&) {
        std::abort();
    }
    return 0;
}
