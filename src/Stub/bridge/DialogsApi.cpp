/*
 * Shows the system's file and folder dialogs for the page. Each handler reads its members, falling
 * back to defaults where they are absent, calls the matching IFileDialogs method and replies with
 * the chosen path through Chosen. All three handlers share kRules.
 */
#include "bridge/DialogsApi.h"

#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"

namespace tessaloom {

namespace {

// This is the filter used when the page gives no fileTypes member, for the open and save dialogs
// alike.
constexpr std::string_view kAllFiles = "All Files|*.*";

// A cancelled dialog and a failure read the same to the page: ("").
constexpr TAnswerRules kRules{.failure = EmptyTextOnFailure};

// A dialog returns no path when cancelled, and value_or turns that into the empty text, so the
// page sees "" rather than null.
std::string Chosen(const std::string& callbackId, const std::optional<std::string>& path) {
    return TextReply(callbackId, path.value_or(""));
}

} // namespace

const TPageHandlers<TDialogsApi::Handler>& TDialogsApi::Handlers() {
    static const TPageHandlers<Handler> handlers(
        ApiModule::Dialogs, {
                                {PageFunction("web.dialogs.openFile"), &TDialogsApi::OpenFile},
                                {PageFunction("web.dialogs.saveFile"), &TDialogsApi::SaveFile},
                                {PageFunction("web.dialogs.selectFolder"), &TDialogsApi::SelectFolder},
                            });
    return handlers;
}

void TDialogsApi::OpenFile(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request,
        [this](const TRequestReader& reader, const std::string& id) {
            // A missing title becomes "Open File" and a missing filter becomes kAllFiles.
            const std::string title = reader.ReadText("title", "Open File");
            const std::string fileName = reader.ReadText("fileName");
            const std::string filter = reader.ReadText("fileTypes", kAllFiles);
            return Chosen(id, FDialogs.ChooseFileToOpen(title, fileName, filter));
        },
        kRules);
}

void TDialogsApi::SaveFile(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request,
        [this](const TRequestReader& reader, const std::string& id) {
            // Every member is read before the dialog shows: one that cannot
            // be read answers ("") without a dialog.
            const std::string title = reader.ReadText("title", "Save File");
            const std::string fileName = reader.ReadText("fileName");
            const std::string filter = reader.ReadText("fileTypes", kAllFiles);
            // The overwrite prompt stays on unless the page turns it off with false.
            const bool overwritePrompt = reader.ReadBoolean("overwritePrompt", true);
            return Chosen(id, FDialogs.ChooseFileToSave(title, fileName, filter, overwritePrompt));
        },
        kRules);
}

void TDialogsApi::SelectFolder(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request,
        [this](const TRequestReader& reader, const std::string& id) {
            // The folder dialog takes only a title, defaulting to "Select Folder"; any other
            // member the page sends is not read.
            return Chosen(id, FDialogs.ChooseFolder(reader.ReadText("title", "Select Folder")));
        },
        kRules);
}

} // namespace tessaloom
