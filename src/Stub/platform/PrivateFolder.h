#pragma once
// Folders that belong to the current user alone. The shared temporary folder
// is writable by every local user, so a name the host makes there may already
// be taken by someone else, as a folder or as a link to one; the host neither
// uses nor deletes what it does not own.

#include <filesystem>
#include <string>
#include <string_view>

namespace tessaloom {

// True when `name` is one ordinary path component that stays where it is put:
// not empty, not "." or "..", at most 255 bytes, and without "/", "\" (the
// separator of the system pages are written for) or NUL.
bool IsPlainFolderName(std::string_view name);

// Makes `folder` a folder of the current user that no one else can enter:
// created with mode 0700 when missing (its parent must exist); an existing one
// must be a real folder, not a link, owned by the user, and is closed to
// others. False, with nothing changed, for anything else and for an empty path.
bool MakePrivateFolder(const std::filesystem::path& folder);

// Deletes `folder` with everything in it, but only a real folder (not a link)
// owned by the current user whose own name is plain; links inside go as
// links. False when nothing was deleted.
bool RemoveOwnFolder(const std::filesystem::path& folder);

// The user's temporary folder, with a trailing "/": TMPDIR when set, else the
// private folder "<shared>/tessaloom-<uid>". When that name is taken by
// someone else, a fresh private folder beside it. Empty when none can be made.
std::string UserTempFolder(const std::filesystem::path& shared = "/tmp");

// The user's runtime folder, with a trailing "/": XDG_RUNTIME_DIR when set,
// else the private folder "<shared>/tessaloom-runtime-<uid>". Empty when that
// name is taken by someone else: a fresh folder would differ on every start
// and could not be found by the next one.
std::string UserRuntimeFolder(const std::filesystem::path& shared = "/tmp");

} // namespace tessaloom
