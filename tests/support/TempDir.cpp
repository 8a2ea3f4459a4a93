/*
 * Creates a uniquely named folder under the system temporary folder with mkdtemp, and removes it
 * with everything inside when the object is destroyed.
 */
#include "support/TempDir.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace tessaloom::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tessaloom-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so afterwards the pattern buffer holds the
    // created folder's name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Cannot create a temporary folder");
    FPath = pattern;
}

TempDir::~TempDir() {
    // Tests take permissions away; give them back so that everything goes.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(FPath, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        // Each folder gets owner access when it is visited, before increment() descends into it.
        // Links are skipped, so nothing outside the tree changes.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(FPath, ec);
}

} // namespace tessaloom::test
