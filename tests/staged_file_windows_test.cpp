// The temporary file of a text being written, on Windows: no one but its
// user may open it, whatever the folder would give a new file.

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <vector>

#include "file_system.h"
#include "staged_file.h"
#include "test_support.h"
#include "utf8_path.h"

namespace {

using namespace testing_support;

std::vector<char> CurrentUser()
{
    HANDLE token = nullptr;
    DWORD size = 0;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    return user;
}

TEST(StagedFileWindows, TemporaryFileLetsItsUserAloneIn)
{
    TempDir dir;
    sys::StagedFile staged(dir / "a.txt");
    const std::vector<std::string> names = dir.Names();
    ASSERT_EQ(names.size(), 1u);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW((dir / names[0]).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &dacl, nullptr, &descriptor),
              DWORD(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    // Only allowances for the user (and the system itself, which may read
    // anything): none for everyone, users or a group.
    const std::vector<char> user = CurrentUser();
    const PSID self = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    PSID system = nullptr;
    ConvertStringSidToSidW(L"S-1-5-18", &system);
    for (DWORD n = 0; n < dacl->AceCount; ++n) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, n, &ace));
        const auto allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) {
            wchar_t* text = nullptr;
            ConvertSidToStringSidW(&allowed->SidStart, &text);
            EXPECT_TRUE(EqualSid(&allowed->SidStart, self) || EqualSid(&allowed->SidStart, system))
                << sys::Utf8Path(text);
            LocalFree(text);
        }
    }
    LocalFree(system);
    LocalFree(descriptor);
}

// A read-only output is not replaced, and the reason is Windows' own text
// (in the user's language), not an English one.
// "Access is denied.", in the user's language.
std::wstring AccessDenied()
{
    wchar_t text[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        ERROR_ACCESS_DENIED, 0, text, 512, nullptr);
    std::wstring reason(text, length);
    while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n' || reason.back() == L' ')) {
        reason.pop_back();
    }
    return reason;
}

TEST(StagedFileWindows, AReadOnlyOutputIsRefusedInWindowsWords)
{
    TempDir dir;
    WriteFile(dir / "a.txt", "old");
    SetFileAttributesW((dir / "a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::wstring reason = AccessDenied();
    try {
        sys::StagedFile staged(dir / "a.txt");
        ADD_FAILURE() << "replaced a read-only file";
    } catch (const sys::FileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + sys::Utf8Path(dir / "a.txt") + "\". " + sys::Utf8Path(reason));
    }
    SetFileAttributesW((dir / "a.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "old");
}

// A folder read as a log, or in an output's place, is refused as Windows
// itself refuses it ("type folder"), never in another system's words.
TEST(StagedFileWindows, AFolderIsRefusedInWindowsWords)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.zqs");
    char byte = 0;
    try {
        sys::File::OpenForReading(dir / "folder.zqs")->Read(&byte, 1);
        ADD_FAILURE() << "read a folder";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().message(), sys::Utf8Path(AccessDenied()));
    }
    std::filesystem::create_directory(dir / "a.txt");
    try {
        sys::StagedFile staged(dir / "a.txt");
        staged.Commit();
        ADD_FAILURE() << "replaced a folder";
    } catch (const sys::FileError& error) {
        EXPECT_TRUE(std::string(error.what()).ends_with(sys::Utf8Path(AccessDenied()))) << error.what();
    }
}

}  // namespace
