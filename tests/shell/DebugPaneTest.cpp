// The developer log's pane: lines in order, and a double-click puts it away.

#include "shell/DebugPane.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tessaloom {
namespace {

TEST(DebugPaneTest, KeepsItsLinesAndADoubleClickHidesIt) {
    QWidget window;
    window.resize(400, 300);
    TDebugPane pane(&window);
    EXPECT_FALSE(pane.isVisibleTo(&window)) << "hidden until the window shows it";
    EXPECT_EQ(pane.height(), 65);
    pane.AppendLine(QStringLiteral("first"));
    pane.AppendLine(QStringLiteral("a line far wider than the pane, which scrolls rather than wraps"));
    EXPECT_EQ(pane.toPlainText(),
              QStringLiteral("first\na line far wider than the pane, which scrolls rather than wraps"));

    window.show();
    pane.show();
    QTest::mouseDClick(pane.viewport(), Qt::LeftButton);
    EXPECT_FALSE(pane.isVisible());
}

} // namespace
} // namespace tessaloom
