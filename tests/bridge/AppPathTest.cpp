/*
 * Checks ResolveAppPath, which joins a page's path to the application folder as text alone,
 * without touching the disk. Backslashes in the page's path become slashes, "." and ".." segments
 * and doubled separators fold away, and rooted paths ignore the folder. Blank paths, or paths
 * holding a NUL, throw TBridgeError.
 */
#include "bridge/AppPath.h"
#include "bridge/BridgeError.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaloom {
namespace {

using namespace std::string_literals;

TEST(AppPathTest, ResolvesAgainstTheApplicationFolderWithoutTheDisk) {
    // Each row holds the page's path, the folder and the expected result. The ".." rows show that
    // climbing stops at the root: "/a/../../.." ends at "/" rather than failing.
    const struct {
        std::string path;
        std::string folder;
        std::string resolved;
    } cases[] = {
        {"data/notes.txt", "/opt/app/", "/opt/app/data/notes.txt"},
        {R"(data\sub\notes.txt)", "/opt/app/", "/opt/app/data/sub/notes.txt"},
        {R"(..\shared\x.txt)", "/opt/app/", "/opt/shared/x.txt"},
        {"./a/./b/../c", "/opt/app/", "/opt/app/a/c"},
        {"a//b", "/opt/app/", "/opt/app/a/b"},
        {"sub/", "/opt/app/", "/opt/app/sub/"},
        {".", "/opt/app/", "/opt/app"},
        {"x", "/opt/app", "/opt/app/x"},
        {"/etc/hosts", "/opt/app/", "/etc/hosts"},
        {R"(\tmp\x)", "/opt/app/", "/tmp/x"},
        {"/a/../../..", "/opt/app/", "/"},
        {"../../../../x", "/opt/app/", "/x"},
        // A drive letter means nothing here: the path is relative.
        {R"(C:\new\table)", "/opt/app/", "/opt/app/C:/new/table"},
        // Only the page's path is converted; the native folder keeps its "\".
        {"x", R"(/opt/we\ird/)", R"(/opt/we\ird/x)"},
        {" lead and trail ", "/opt/app/", "/opt/app/ lead and trail "},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveAppPath(c.path, c.folder), c.resolved) << c.path;
}

TEST(AppPathTest, BlankOrNulPathIsRejected) {
    // The "s literals keep the embedded NUL, so "a\0b" is three characters long; a plain character
    // pointer would end at the NUL.
    for (const std::string& path : {""s, "   "s, "\t\r\n"s, "a\0b"s, "\0"s}) {
        try {
            ResolveAppPath(path, "/opt/app/");
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "accepted: " << path;
        } catch (const TBridgeError& error) {
            EXPECT_STREQ(error.what(), "Invalid characters in path");
        }
    }
}

} // namespace
} // namespace tessaloom
