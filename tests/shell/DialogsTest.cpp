// The page's filter lists as Qt's name filters.

#include "shell/Dialogs.h"

#include <gtest/gtest.h>

namespace tessaloom {
namespace {

// Each "caption|pattern" pair becomes "caption (patterns)", with semicolons turned into spaces and
// "*.*" into "*". A caption with no pattern, or with a blank pattern, is dropped, and an empty
// string gives no filters.
TEST(NameFiltersTest, PairsBecomeQtFiltersAndEveryFileMeansEveryFile) {
    struct Case {
        std::string filter;
        QStringList expected;
    };
    const Case cases[] = {
        {"All Files|*.*", {"All Files (*)"}},
        {"Images|*.png;*.jpg|All Files|*.*", {"Images (*.png *.jpg)", "All Files (*)"}},
        {"Text|*.txt|Dangling", {"Text (*.txt)"}},
        {"Nothing| ; |Logs|*.log", {"Logs (*.log)"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(NameFilters(c.filter), c.expected) << c.filter;
}

} // namespace
} // namespace tessaloom
