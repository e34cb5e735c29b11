// Where outputs lead, for the check that no two texts of a command share a
// file: the places of many paths at once are those each path has alone,
// however the path reaches its file.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "file_system.h"
#include "test_support.h"

using testing_support::TempDir;
using testing_support::WriteFile;

TEST(PlacesOf, AgreeWithEachPathsOwnPlace)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "d");
    WriteFile(dir / "d" / "a.txt", "a");
    std::vector<std::filesystem::path> paths = {
        dir / "d" / "a.txt",                                       // there
        dir / "d" / "b.txt",                                       // missing, its folder there
        dir / "d" / ".." / "d" / "b.txt",                          // the same by another way
        std::filesystem::path(dir.Path().string() + "/d//b.txt"),  // and with a doubled separator
        dir / "missing" / "b.txt",                                 // its folder missing
        dir / "missing" / "deeper" / "b.txt",
        dir / "d" / "a.txt" / "x.txt",  // below a file
    };
    // Through a link to the folder, where the system lets one be made.
    std::error_code error;
    std::filesystem::create_directory_symlink(dir / "d", dir / "e", error);
    if (!error) {
        paths.push_back(dir / "e" / "b.txt");
    }
    const std::vector<std::optional<sys::FilePlace>> places = sys::PlacesOf(paths);
    ASSERT_EQ(places.size(), paths.size());
    for (std::size_t n = 0; n < paths.size(); ++n) {
        EXPECT_EQ(places[n], sys::PlaceOf(paths[n])) << paths[n];
    }
    EXPECT_EQ(places[1], places[2]);
    EXPECT_EQ(places[1], places[3]);
    EXPECT_NE(places[1], places[4]);
    if (!error) {
        EXPECT_EQ(places[1], places.back());
    }
}
