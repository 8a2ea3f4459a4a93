/*
 * Tests TDialogsApi against ScriptedDialogs, a fake IFileDialogs that records each request as one
 * "|"-joined line and returns the same preset answer every time. The tests check the default title
 * and filter, that members reach the dialog as written, that the chosen path is escaped into the
 * callback, and that cancels and bad members answer an empty string.
 */
#include "bridge/DialogsApi.h"

#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

using test::RecordingHost;

// Answers every dialog with the next scripted answer (nothing: cancelled)
// and keeps what each was asked.
class ScriptedDialogs : public IFileDialogs {
public:
    std::optional<std::string> ChooseFileToOpen(const std::string& title, const std::string& fileName,
                                                const std::string& filter) override {
        return Asked("open|" + title + "|" + fileName + "|" + filter);
    }
    std::optional<std::string> ChooseFileToSave(const std::string& title, const std::string& fileName,
                                                const std::string& filter, bool overwritePrompt) override {
        return Asked("save|" + title + "|" + fileName + "|" + filter + (overwritePrompt ? "|prompt" : "|no prompt"));
    }
    std::optional<std::string> ChooseFolder(const std::string& title) override { return Asked("folder|" + title); }

    std::optional<std::string> answer;
    std::vector<std::string> asked;

private:
    // Records the request, then returns the preset answer; an unset answer stands for a cancelled
    // dialog.
    std::optional<std::string> Asked(std::string what) {
        asked.push_back(std::move(what));
        return answer;
    }
};

class DialogsApiTest : public testing::Test {
protected:
    std::vector<std::string> Send(const std::string& json) { return FHost.Send(FApi, json); }

    RecordingHost FHost;
    ScriptedDialogs FDialogs;
    TDialogsApi FApi{FHost, FDialogs};
};

TEST_F(DialogsApiTest, EachDialogGetsItsDefaultsAndThePathComesBackAsChosen) {
    FDialogs.answer = R"(C:\Users\me\"quoted" file.txt)";
    const std::vector<std::string> expected{R"(window.cb("C:\\Users\\me\\\"quoted\" file.txt");)"};
    EXPECT_EQ(Send(R"({"type":"web.dialogs.openFile","callbackId":"cb"})"), expected);
    // A null title falls back to the default "Save File", the same as an absent one.
    EXPECT_EQ(Send(R"({"type":"web.dialogs.saveFile","callbackId":"cb","title":null})"), expected);
    EXPECT_EQ(Send(R"({"type":"web.dialogs.selectFolder","callbackId":"cb"})"), expected);
    // The defaults are the title per dialog, an empty file name, the filter "All Files|*.*" and an
    // overwrite prompt that is on.
    const std::vector<std::string> asked{"open|Open File||All Files|*.*", "save|Save File||All Files|*.*|prompt",
                                         "folder|Select Folder"};
    EXPECT_EQ(FDialogs.asked, asked);
}

TEST_F(DialogsApiTest, MembersReachTheDialogAsWritten) {
    FDialogs.answer = "/tmp/out.txt";
    Send(R"({"type":"web.dialogs.saveFile","callbackId":"cb","title":"Export","fileName":"report",)"
         R"("fileTypes":"Text|*.txt","overwritePrompt":false})");
    // An empty title stays empty instead of taking the default, and a filter with several pairs
    // passes through unchanged.
    Send(R"({"type":"web.dialogs.openFile","callbackId":"cb","title":"","fileTypes":"Images|*.png;*.jpg|All|*.*"})");
    const std::vector<std::string> asked{"save|Export|report|Text|*.txt|no prompt",
                                         "open|||Images|*.png;*.jpg|All|*.*"};
    EXPECT_EQ(FDialogs.asked, asked);
}

TEST_F(DialogsApiTest, CancelAndUnreadableMembersAnswerEmptyTextAndNoCallbackShowsNothing) {
    const std::vector<std::string> empty{R"(window.cb("");)"};
    EXPECT_EQ(Send(R"({"type":"web.dialogs.openFile","callbackId":"cb"})"), empty);
    // An overwrite prompt that is no boolean fails before any dialog shows.
    EXPECT_EQ(Send(R"({"type":"web.dialogs.saveFile","callbackId":"cb","overwritePrompt":[1]})"), empty);
    // Without a callbackId, or with an empty one, no dialog is shown and nothing is answered.
    EXPECT_TRUE(Send(R"({"type":"web.dialogs.selectFolder"})").empty());
    EXPECT_TRUE(Send(R"({"type":"web.dialogs.selectFolder","callbackId":""})").empty());
    EXPECT_EQ(FDialogs.asked, std::vector<std::string>{"open|Open File||All Files|*.*"});
}

} // namespace
} // namespace tessaloom
