/*
 * Tests for the styles port and the restart helper. StyleSheetText accepts only bytes that read as
 * a complete style sheet. TStylesPort lists either its built-in style or the .qss files of a given
 * folder, applies a style by name in any case or a file under its stem, and keeps the current
 * sheet when applying fails. Restart passes its arguments to the function the port was built with,
 * and TRestartOnExit starts a program and ends the event loop only once that program has started.
 */
#include "shell/StylesPort.h"

#include "common/DebugOutput.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tessaloom {
namespace {

// Qt reports a style sheet it cannot parse only as a warning, when a widget is styled.
QStringList gWarnings;
// Collects warnings only while it is installed, which is just around one apply-and-polish step.
void KeepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Other message types are dropped and are not passed on to the previous handler.
    if (type == QtWarningMsg) gWarnings.push_back(message);
}

using namespace std::string_view_literals;

TEST(StyleSheetTextTest, RefusesWhatIsNoStyleSheet) {
    const struct {
        std::string_view bytes;
        // Braces inside comments and quoted strings do not count. Empty or blank text, unbalanced
        // braces, an unterminated comment or string, an embedded NUL byte, invalid UTF-8 and
        // binary bytes are all refused. The sv literals keep their NUL bytes as part of the
        // length.
        bool sheet;
    } cases[] = {
        {"QWidget { color: red; }", true},
        {"/* a } in a comment */ QLabel { font-family: \"A } B\"; }", true},
        {"", false},
        {" \r\n\t", false},
        {"QWidget { color: red; ", false},
        {"QWidget color: red; }", false},
        {"QWidget { color: red; } /* unterminated", false},
        {"QWidget { color: \"red; }", false},
        {"QWidget { color: red; }\0"sv, false},
        {"QLabel { qproperty-text: \"\xff\xfe\"; }", false},
        {"\x89PNG\r\n\x1a\n"sv, false},
    };
    // Streaming the bytes names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(StyleSheetText(c.bytes).has_value(), c.sheet) << c.bytes;
}

class StylesPortTest : public testing::Test {
protected:
    // Read before any test applies a sheet, so tests can check that ActiveStyle is left unchanged.
    StylesPortTest() : FStartStyle(QApplication::style()->name().toStdString()) {}
    // Clears the application sheet so that a style applied by one test does not carry into the
    // next.
    ~StylesPortTest() override { qApp->setStyleSheet({}); }

    void Write(const std::string& name, std::string_view bytes) {
        // Binary mode writes the bytes unchanged, and the temporary stream closes at the end of
        // the statement, so the file is complete before it is read.
        std::ofstream(FFolder / name, std::ios::binary) << bytes;
    }

    test::TempDir FFolder;
    std::vector<QStringList> FRestarts;
    // The restart function only records its arguments, so nothing is started.
    TStylesPort FPort{*qApp, [this](const QStringList& arguments) { FRestarts.push_back(arguments); }};
    std::string FStartStyle;
};

TEST_F(StylesPortTest, TheHostCarriesGlossyAndAppliesItWhateverTheCase) {
    EXPECT_EQ(FPort.StyleNames(), std::vector<std::string>{"GLOSSY"});
    EXPECT_EQ(FPort.ActiveStyle(), FStartStyle);

    // An unknown name and an empty name both fail and change nothing.
    EXPECT_FALSE(FPort.ApplyStyleResource("CHARCOAL DARK SLATE"));
    EXPECT_FALSE(FPort.ApplyStyleResource(""));
    EXPECT_EQ(FPort.ActiveStyle(), FStartStyle);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());

    gWarnings.clear();
    // Qt warns about a bad sheet only when a widget is polished, so the handler stays in place
    // through ensurePolished. The previous handler is restored before the checks.
    const QtMessageHandler previous = qInstallMessageHandler(KeepWarning);
    EXPECT_TRUE(FPort.ApplyStyleResource("glossy"));
    QPushButton button("OK");
    button.ensurePolished();
    qInstallMessageHandler(previous);
    EXPECT_EQ(FPort.ActiveStyle(), "GLOSSY");
    EXPECT_TRUE(qApp->styleSheet().contains("QPushButton"));
    EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join('\n').toStdString();
}

// The active name is the file's stem, "Night Blue". A file of binary bytes and a missing file both
// return false and keep the sheet.
TEST_F(StylesPortTest, AStyleFileIsAppliedUnderItsNameAndABrokenOneLeavesTheCurrentStyle) {
    Write("Night Blue.qss", "QWidget { background: #102040; }");
    Write("picture.qss", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv);

    EXPECT_TRUE(FPort.ApplyStyleFile(FFolder / "Night Blue.qss"));
    EXPECT_EQ(FPort.ActiveStyle(), "Night Blue");
    EXPECT_EQ(qApp->styleSheet(), "QWidget { background: #102040; }");

    EXPECT_FALSE(FPort.ApplyStyleFile(FFolder / "picture.qss"));
    EXPECT_FALSE(FPort.ApplyStyleFile(FFolder / "missing.qss"));
    EXPECT_EQ(FPort.ActiveStyle(), "Night Blue");
    EXPECT_EQ(qApp->styleSheet(), "QWidget { background: #102040; }");
}

TEST_F(StylesPortTest, StyleResourcesComeFromTheirFolderInNameOrder) {
    Write("b.qss", "QWidget { color: blue; }");
    Write("A.qss", "QWidget { color: red; }");
    Write("notes.txt", "not a style");
    // The third argument is the folder to list. Only its .qss files count, so notes.txt is left
    // out.
    TStylesPort port(
        *qApp, [](const QStringList&) {}, QString::fromStdString(FFolder.Path().string()));
    EXPECT_EQ(port.StyleNames(), (std::vector<std::string>{"A", "b"}));
    // "B" finds "b", and ActiveStyle reports the stored name with its own case.
    EXPECT_TRUE(port.ApplyStyleResource("B"));
    EXPECT_EQ(port.ActiveStyle(), "b");
}

TEST_F(StylesPortTest, RestartGoesThroughTheGivenFunctionWithEachArgumentWhole) {
    // Quotes, spaces and an empty argument each stay a separate, unchanged element.
    FPort.Restart({"--STYLE-FILE", "/home/me/my \"best\" style.qss", "--URL", ""});
    ASSERT_EQ(FRestarts.size(), 1U);
    EXPECT_EQ(FRestarts[0], (QStringList{"--STYLE-FILE", "/home/me/my \"best\" style.qss", "--URL", ""}));
}

TEST(RestartOnExitTest, StartsTheNewInstanceAtOnceAndEndsTheLoopOnlyWhenItStarted) {
    test::TempDir folder;
    const std::filesystem::path mark = folder / "started";
    TRestartOnExit restart("/bin/sh");
    EXPECT_FALSE(restart.Requested());

    // The request ends the running event loop, as it ends the host's (ended
    // outside one, it would end the next loop of this program at once).
    QTimer::singleShot(0, [&] {
        // With sh -c, $0 is the mark path and "$@" is the rest, so printf writes "--URL|" and then
        // the address followed by "|".
        restart.Request({"-c", "printf '%s|' \"$@\" > \"$0\"", QString::fromStdString(mark.string()), "--URL",
                         "file:///a \"b\".html"});
    });
    // The successful request ends the loop with code 0.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(restart.Requested());
    // The shell writes the file in one go; its content proves the arguments arrived whole.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string written;
    // The new process runs on its own, so the test polls for up to 30 seconds and treats an empty
    // line as not yet written.
    while (written.empty() && std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(mark);
        std::getline(file, written);
        if (written.empty()) std::this_thread::yield();
    }
    EXPECT_EQ(written, "--URL|file:///a \"b\".html|");

    // A program that does not start leaves this instance running.
    TRestartOnExit missing((folder / "no such program").string());
    ScopedDebugSink lines;
    QTimer::singleShot(0, [&] {
        missing.Request({"--STYLE", "GLOSSY"});
        // This second timer ends the loop with 7. Any other result would mean the failed request
        // ended the loop itself.
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    });
    EXPECT_EQ(QCoreApplication::exec(), 7) << "the loop ran on until asked to end";
    // Requested stays false when the program did not start.
    EXPECT_FALSE(missing.Requested());
    EXPECT_TRUE(std::any_of(lines.Lines().begin(), lines.Lines().end(), [](const std::string& line) {
        return line.starts_with("The new instance did not start: ");
    }));
}

} // namespace
} // namespace tessaloom
