/*
 * Answers the page's style requests, each through Answer with a reply lambda and a failure reply.
 * The two handlers that change the style fill an optional with restart arguments inside the
 * lambda, and only after Answer returns do they hand those to the port's Restart. Style names are
 * upper-cased before the lookup, and file paths are resolved against the application folder. A
 * failed restart is only written to the debug output, so the handler itself never throws from it.
 */
#include "bridge/StylesApi.h"

#include "bridge/AppPath.h"
#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"
#include "common/DebugOutput.h"
#include "common/HostError.h"

#include <optional>
#include <system_error>

namespace tessaloom {

namespace {

// Style resource names are looked up the way the start-up switch names them.
std::string UpperAscii(std::string text) {
    // Only ASCII a to z change; every other byte, including those of multibyte UTF-8, passes
    // through as it is, so "dark" becomes "DARK".
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The list function's failure reply is an empty array; the error message is ignored.
std::string EmptyArrayOnFailure(std::string_view callbackId, std::string_view) { return ArrayReply(callbackId, {}); }

} // namespace

std::vector<std::string> StyleRestartArguments(const std::string& styleSwitch, const std::string& value,
                                               const std::string& address) {
    // Always four entries, for example "--STYLE", "DARK", "--URL", address; an empty address is
    // still passed as the argument after "--URL".
    return {styleSwitch, value, "--URL", address};
}

const TPageHandlers<TStylesApi::Handler>& TStylesApi::Handlers() {
    // Built once, on the first call, and shared by every instance afterwards.
    static const TPageHandlers<Handler> handlers(
        ApiModule::Styles, {
                               {PageFunction("web.styles.getStyle"), &TStylesApi::GetStyle},
                               {PageFunction("web.styles.setStyle"), &TStylesApi::SetStyle},
                               {PageFunction("web.styles.listStyles"), &TStylesApi::ListStyles},
                               {PageFunction("web.styles.loadStyleFromFile"), &TStylesApi::LoadStyleFromFile},
                           });
    return handlers;
}

std::string TStylesApi::CurrentAddress() const {
    try {
        return FBrowser.CurrentAddress();
    } catch (const THostError&) {
        return {}; // not up yet: the new instance starts on its home page
    }
}

void TStylesApi::GetStyle(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader&, const std::string& id) { return TextReply(id, FStyles.ActiveStyle()); },
           {.failure = EmptyTextOnFailure});
}

void TStylesApi::ListStyles(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader&, const std::string& id) {
               std::vector<TScriptLiteral> names;
               for (const std::string& name : FStyles.StyleNames()) names.push_back(TScriptLiteral::Text(name));
               return ReplyScript(id, {ArrayLiteral(names, ",")});
           },
           {.failure = EmptyArrayOnFailure});
}

void TStylesApi::SetStyle(const TPageFunction& fn, const rapidjson::Value& request) {
    // Stays empty unless the style was applied; the lambda fills it through its reference capture.
    std::optional<std::vector<std::string>> restart;
    Answer(fn, request,
           [this, &restart](const TRequestReader& reader, const std::string& id) {
               // Without a styleName the lambda returns an empty string instead of a reply, and
               // nothing is applied.
               if (!reader.Has("styleName")) return std::string();
               const std::string styleName = reader.Text("styleName");
               const std::string resource = UpperAscii(styleName);
               // An unknown or unloadable style gets an empty-text reply and leaves restart unset,
               // so no restart follows.
               if (!FStyles.ApplyStyleResource(resource)) return TextReply(id, "");
               // The switch carries the upper-cased resource name, while the reply echoes the name
               // as the page sent it: "Dark" gives "--STYLE DARK" and the reply "Dark".
               restart = StyleRestartArguments("--STYLE", resource, CurrentAddress());
               return TextReply(id, styleName);
           },
           {.failure = EmptyTextOnFailure});
    // After the reply, so that it is queued in the page before this instance ends.
    if (restart) {
        try {
            FStyles.Restart(*restart);
        } catch (...) {
            DebugOutput::Write("Restart with another style failed: " + CurrentErrorText());
        }
    }
}

void TStylesApi::LoadStyleFromFile(const TPageFunction& fn, const rapidjson::Value& request) {
    std::optional<std::vector<std::string>> restart;
    Answer(fn, request,
           [this, &restart](const TRequestReader& reader, const std::string& id) {
               if (!reader.Has("filePath")) return std::string();
               // Resolved here, so that the new instance finds the same file
               // whatever folder it starts in.
               const std::string path = ResolveAppPath(reader.Text("filePath"), FAppFolder);
               std::error_code ec;
               // Passing ec keeps the check from throwing; a missing path and a folder both give
               // false, with no restart.
               if (!std::filesystem::is_regular_file(path, ec)) return BooleanReply(id, false);
               if (!FStyles.ApplyStyleFile(path)) return BooleanReply(id, false);
               restart = StyleRestartArguments("--STYLE-FILE", path, CurrentAddress());
               return BooleanReply(id, true);
           },
           {.failure = FalseOnFailure});
    // The same order as SetStyle: the true reply goes out first, then the restart.
    if (restart) {
        try {
            FStyles.Restart(*restart);
        } catch (...) {
            DebugOutput::Write("Restart with a style file failed: " + CurrentErrorText());
        }
    }
}

} // namespace tessaloom
