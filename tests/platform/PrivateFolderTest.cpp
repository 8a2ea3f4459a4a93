// Folders of the current user alone: what is made, what is refused, and that
// nothing owned by someone else is used or deleted.

#include "platform/PrivateFolder.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr uid_t kOtherUser = 65534; // nobody

// Sets or clears an environment variable until the object goes.
class ScopedEnvironment {
public:
    // An unset variable is recorded as no value, so the destructor unsets it again rather than
    // setting it to an empty string.
    ScopedEnvironment(const char* name, const char* value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }
    // Copying is deleted so that only one object restores the variable.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept; the name must outlive the object, as string literals do here.
    const char* FName;
    std::optional<std::string> FOld;
};

// Uses lstat, so a link reports itself rather than its target. On failure the test fails and the
// zeroed status is returned.
struct stat StatusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

bool IsPrivateFolderOfMine(const fs::path& path) {
    const struct stat status = StatusOf(path);
    // The mask keeps the setuid, setgid and sticky bits, so only exactly 0700 passes. For example,
    // 0755 and 01700 both fail.
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0700;
}

// Another local user's folder: only root can make one for a test.
#define GIVE_AWAY(path)                                                                  \
    do {                                                                                 \
        if (::geteuid() != 0) GTEST_SKIP() << "making another user's folder needs root"; \
        ASSERT_EQ(::chown((path).c_str(), kOtherUser, kOtherUser), 0);                   \
    } while (false)

std::string Uid() { return std::to_string(::geteuid()); }

// A missing folder is made 0700 and an existing 0777 one is narrowed to 0700. A link, a plain
// file, an empty path and a path with a missing parent are all refused.
TEST(PrivateFolderTest, MakePrivateFolderCreatesOrClosesOnlyARealFolderOfMine) {
    TempDir dir;
    EXPECT_TRUE(MakePrivateFolder(dir / "new"));
    EXPECT_TRUE(IsPrivateFolderOfMine(dir / "new"));

    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    EXPECT_TRUE(MakePrivateFolder(dir / "open"));
    EXPECT_TRUE(IsPrivateFolderOfMine(dir / "open")) << "others lose their access";

    fs::create_directory(dir / "target");
    fs::permissions(dir / "target", fs::perms::all);
    fs::create_directory_symlink(dir / "target", dir / "link");
    WriteFile(dir / "file", "f");
    // Refused even though the link leads to a folder of this user.
    EXPECT_FALSE(MakePrivateFolder(dir / "link"));
    EXPECT_FALSE(MakePrivateFolder(dir / "file"));
    EXPECT_FALSE(MakePrivateFolder(""));
    EXPECT_FALSE(MakePrivateFolder(dir / "missing/child"));
    // The target keeps 0777, so no permission change went through the link.
    EXPECT_EQ(fs::status(dir / "target").permissions(), fs::perms::all) << "a link is not followed";
}

TEST(PrivateFolderTest, MakePrivateFolderRefusesAnotherUsersFolder) {
    TempDir dir;
    fs::create_directory(dir / "theirs");
    fs::permissions(dir / "theirs", fs::perms::all);
    // Skips the test unless it runs as root.
    GIVE_AWAY(dir / "theirs");
    EXPECT_FALSE(MakePrivateFolder(dir / "theirs"));
    EXPECT_EQ(fs::status(dir / "theirs").permissions(), fs::perms::all);
}

TEST(PrivateFolderTest, RemoveOwnFolderDeletesOnlyARealFolderOfMine) {
    TempDir dir;
    WriteFile(dir / "outside/keep.txt", "keep");
    WriteFile(dir / "mine/sub/file.txt", "x");
    // The link inside the folder must be removed as a link; the files it leads to stay.
    fs::create_directory_symlink(dir / "outside", dir / "mine/link-out");
    EXPECT_TRUE(RemoveOwnFolder(dir / "mine"));
    EXPECT_FALSE(fs::exists(dir / "mine"));
    EXPECT_EQ(ReadFile(dir / "outside/keep.txt"), "keep");

    fs::create_directory_symlink(dir / "outside", dir / "link");
    EXPECT_FALSE(RemoveOwnFolder(dir / "link"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    WriteFile(dir / "file", "f");
    EXPECT_FALSE(RemoveOwnFolder(dir / "file"));
    // A name that does not end in a folder of its own: the folder it
    // resolves to is not the one meant.
    fs::create_directories(dir / "a/b");
    // "a/b/.." and "a/." both resolve to "a", while "/" and "" have no final name. All must be
    // refused, and a/b must survive.
    for (const fs::path& odd : {dir / "a/b/..", dir / "a/.", fs::path("/"), fs::path("")})
        EXPECT_FALSE(RemoveOwnFolder(odd)) << odd;
    EXPECT_TRUE(fs::is_directory(dir / "a/b"));
    EXPECT_EQ(ReadFile(dir / "outside/keep.txt"), "keep");
}

TEST(PrivateFolderTest, RemoveOwnFolderLeavesAnotherUsersFolder) {
    TempDir dir;
    WriteFile(dir / "theirs/data.txt", "theirs");
    GIVE_AWAY(dir / "theirs");
    EXPECT_FALSE(RemoveOwnFolder(dir / "theirs"));
    EXPECT_EQ(ReadFile(dir / "theirs/data.txt"), "theirs");
}

// When TMPDIR is set, it is returned with a trailing slash. Without it, the folder
// "tessaloom-<uid>" under the shared folder is made private and returned.
TEST(PrivateFolderTest, TempFolderIsTmpdirOrAPrivateFolderOfTheUser) {
    TempDir shared;
    {
        const ScopedEnvironment tmpdir("TMPDIR", "/var/tmp");
        EXPECT_EQ(UserTempFolder(shared.Path()), "/var/tmp/");
    }
    const ScopedEnvironment tmpdir("TMPDIR", nullptr);
    const fs::path own = shared / ("tessaloom-" + Uid());
    EXPECT_EQ(UserTempFolder(shared.Path()), own.string() + "/");
    EXPECT_TRUE(IsPrivateFolderOfMine(own));
    // A folder this user already owns with 0700 is taken as it is on a later call.
    EXPECT_EQ(UserTempFolder(shared.Path()), own.string() + "/") << "the same folder on the next start";
}

TEST(PrivateFolderTest, TempFolderTakenBySomeoneElseIsNeitherUsedNorFollowed) {
    const ScopedEnvironment tmpdir("TMPDIR", nullptr);
    const std::string name = "tessaloom-" + Uid();
    // Because of the trailing slash, the first parent_path only drops the slash. For example,
    // "shared/x/" gives "shared/x" and then "shared", so the chosen folder must lie directly in
    // the shared folder and be private.
    const auto expectFreshFolder = [&](const TempDir& shared) {
        const std::string chosen = UserTempFolder(shared.Path());
        ASSERT_FALSE(chosen.empty());
        EXPECT_NE(chosen, (shared / name).string() + "/");
        EXPECT_EQ(fs::path(chosen).parent_path().parent_path(), shared.Path());
        EXPECT_TRUE(IsPrivateFolderOfMine(fs::path(chosen).parent_path()));
    };
    {
        // A link planted under the name, to a folder the planter can read.
        TempDir shared;
        fs::create_directory(shared / "planted");
        fs::create_directory_symlink(shared / "planted", shared / name);
        expectFreshFolder(shared);
        // The planted link is left in place, neither followed nor removed.
        EXPECT_TRUE(fs::is_symlink(shared / name));
    }
    TempDir shared;
    WriteFile(shared / name / "theirs.txt", "theirs");
    GIVE_AWAY(shared / name);
    expectFreshFolder(shared);
    // The other user's folder keeps its owner and its file.
    EXPECT_EQ(StatusOf(shared / name).st_uid, kOtherUser);
    EXPECT_EQ(ReadFile(shared / name / "theirs.txt"), "theirs");
}

TEST(PrivateFolderTest, RuntimeFolderIsXdgRuntimeDirOrAPrivateFolderOfTheUser) {
    TempDir shared;
    {
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", "/run/user/1000");
        EXPECT_EQ(UserRuntimeFolder(shared.Path()), "/run/user/1000/");
    }
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", nullptr);
    const fs::path own = shared / ("tessaloom-runtime-" + Uid());
    EXPECT_EQ(UserRuntimeFolder(shared.Path()), own.string() + "/");
    EXPECT_TRUE(IsPrivateFolderOfMine(own));

    TempDir squatted;
    fs::create_directory(squatted / ("tessaloom-runtime-" + Uid()));
    GIVE_AWAY(squatted / ("tessaloom-runtime-" + Uid()));
    // Unlike the temporary folder, a taken runtime folder gives an empty result and no fresh
    // folder.
    EXPECT_EQ(UserRuntimeFolder(squatted.Path()), "");
}

} // namespace
} // namespace tessaloom
