#include "test_support.h"

#include "encode_command.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <sys/wait.h>
#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "logivorn-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteLog(const std::filesystem::path& path, std::size_t payloadSize)
{
    std::string payload;
    for (std::size_t n = 0; payload.size() < payloadSize; ++n) {
        payload += "2026-12-01 08:14:02 [INFO ] wiersz " + std::to_string(n) + "\n";
    }
    payload.resize(payloadSize);
    protect::MemoryStream log;
    logivorn::EncodeLog(payload, log);
    WriteFile(path, log.Data());
}

std::string HexToBytes(std::string_view hex)
{
    std::string bytes;
    for (std::size_t n = 0; n + 1 < hex.size(); n += 2) {
        bytes += char(std::stoi(std::string(hex.substr(n, 2)), nullptr, 16));
    }
    return bytes;
}

std::string BytesToHex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

std::string RandomBytes(std::size_t size, std::mt19937& random)
{
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = char(random());
    }
    return bytes;
}

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

CommandResult RunShell(const std::string& script)
{
    TempDir capture;
    const std::string command = "{ " + script + "\n} </dev/null >" + ShellQuoted((capture / "out").string()) +
                                " 2>" + ShellQuoted((capture / "err").string());
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(capture / "out"), ReadFile(capture / "err")};
}

namespace {

std::string Digest(const EVP_MD* md, std::string_view data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out, &length, md, nullptr) != 1) {
        throw std::runtime_error("EVP_Digest failed");
    }
    return BytesToHex(std::string_view(reinterpret_cast<char*>(out), length));
}

}  // namespace

std::string OpenSslMd5(std::string_view data)
{
    return Digest(EVP_md5(), data);
}

std::string OpenSslSha1(std::string_view data)
{
    return Digest(EVP_sha1(), data);
}

std::string OpenSslRc4(std::string_view key, std::string_view data)
{
    // RC4 lives in OpenSSL's legacy provider.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    static EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    if (legacy == nullptr || standard == nullptr || rc4 == nullptr) {
        throw std::runtime_error("OpenSSL has no RC4");
    }
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    std::string out(data.size(), '\0');
    int length = 0;
    bool ok = EVP_CipherInit_ex2(context, rc4, nullptr, nullptr, 1, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_key_length(context, int(key.size())) == 1 &&
              EVP_CipherInit_ex2(context, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 nullptr, 1, nullptr) == 1 &&
              EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &length,
                               reinterpret_cast<const unsigned char*>(data.data()), int(data.size())) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok) {
        throw std::runtime_error("OpenSSL RC4 failed");
    }
    return out;
}

}  // namespace testing_support
