/*
 * Maps each page function of the window module to a member that reads its request through
 * TRequestReader, acts on IWindowPort or the full-screen mode, and answers the page's callback
 * with a script reply. Handlers() builds the name-to-member table once; setters go through
 * AnswerDone, which answers true once the action returns, while getters call Answer with their own
 * reply and a failure rule. Names of states, frames and corners go both ways through the same
 * constant tables, so a name the page reads back is one it can send.
 */
#include "bridge/WindowApi.h"

#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"
#include "common/HostError.h"

#include <limits>
#include <string>
#include <utility>

namespace tessaloom {

namespace {

// Each table pairs a page name with an enumerator; Named and NameIn both scan it from the top, so
// a name or value listed twice resolves to its first row.
constexpr std::pair<std::string_view, TWindowState> kStates[] = {
    {"normal", TWindowState::Normal},
    {"minimized", TWindowState::Minimized},
    {"maximized", TWindowState::Maximized},
};

constexpr std::pair<std::string_view, TBorderStyle> kBorders[] = {
    {"none", TBorderStyle::None},
    {"single", TBorderStyle::Single},
    {"sizeable", TBorderStyle::Sizeable},
    {"dialog", TBorderStyle::Dialog},
    {"toolwindow", TBorderStyle::ToolWindow},
    {"sizetoolwindow", TBorderStyle::SizeToolWindow},
};

constexpr std::pair<std::string_view, TCornerPreference> kCorners[] = {
    {"default", TCornerPreference::Default},
    {"off", TCornerPreference::Off},
    {"on", TCornerPreference::On},
    {"small", TCornerPreference::Small},
};

// A linear scan with exact, case-sensitive comparison: "Maximized" or " normal" finds no row and
// yields std::nullopt.
template <typename Value, std::size_t N>
std::optional<Value> Named(const std::pair<std::string_view, Value> (&table)[N], std::string_view name) {
    for (const auto& [text, value] : table)
        if (text == name) return value;
    return std::nullopt;
}

// The name of a value; the table's fallback for one it does not list.
template <typename Value, std::size_t N>
std::string_view NameIn(const std::pair<std::string_view, Value> (&table)[N], Value value, std::string_view fallback) {
    for (const auto& [text, entry] : table)
        if (entry == value) return text;
    // For example, a TWindowState made from the number 7 matches no row, so NameOf gives "normal".
    return fallback;
}

// These functions answer a failure with a fixed value and no message.
std::string NormalReply(std::string_view callbackId, std::string_view) { return TextReply(callbackId, "normal"); }
// Each fixed value is the text the matching NameOf falls back to, so a failed getter and an
// unlisted value read back alike.
std::string SizeableReply(std::string_view callbackId, std::string_view) { return TextReply(callbackId, "sizeable"); }
std::string DefaultReply(std::string_view callbackId, std::string_view) { return TextReply(callbackId, "default"); }

// The "web.window" functions read callbackId with the typed read; the
// "web.app" ones with the text read.
constexpr TAnswerRules WindowRules(std::string (*failure)(std::string_view, std::string_view)) {
    // Only typedCallbackId and failure are named; every other member of TAnswerRules keeps its
    // default, and AppRules below also leaves typedCallbackId at that default.
    return {.typedCallbackId = true, .failure = failure};
}
constexpr TAnswerRules AppRules(std::string (*failure)(std::string_view, std::string_view)) {
    return {.failure = failure};
}

// A whole number of pixels, or the window's current value when absent.
std::int32_t ReadPixels(const TRequestReader& reader, std::string_view name, std::int32_t current) {
    // ReadInteger gives a 64-bit value, the current one when the member is absent, so the check
    // catches what cannot fit the 32-bit fields: a width of 3000000000 exceeds 2147483647 and
    // throws "width is out of range: 3000000000" instead of wrapping in the cast.
    const std::int64_t value = reader.ReadInteger(name, current);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw THostError(std::string(name) + " is out of range: " + std::to_string(value));
    return static_cast<std::int32_t>(value);
}

} // namespace

std::optional<TWindowState> WindowStateNamed(std::string_view name) { return Named(kStates, name); }
std::optional<TBorderStyle> BorderStyleNamed(std::string_view name) { return Named(kBorders, name); }
std::optional<TCornerPreference> CornerPreferenceNamed(std::string_view name) { return Named(kCorners, name); }
std::string_view NameOf(TWindowState state) { return NameIn(kStates, state, "normal"); }
std::string_view NameOf(TBorderStyle style) { return NameIn(kBorders, style, "sizeable"); }
std::string_view NameOf(TCornerPreference preference) { return NameIn(kCorners, preference, "default"); }

// A function-local static, so the table is built on the first call and shared after that; ten rows
// belong to "web.window" and six to "web.app".
const TPageHandlers<TWindowApi::Handler>& TWindowApi::Handlers() {
    static const TPageHandlers<Handler> handlers(
        ApiModule::Window, {
                               {PageFunction("web.window.getTitle"), &TWindowApi::GetTitle},
                               {PageFunction("web.window.setTitle"), &TWindowApi::SetTitle},
                               {PageFunction("web.window.getSize"), &TWindowApi::GetSize},
                               {PageFunction("web.window.setSize"), &TWindowApi::SetSize},
                               {PageFunction("web.window.getState"), &TWindowApi::GetState},
                               {PageFunction("web.window.setState"), &TWindowApi::SetState},
                               {PageFunction("web.window.getBorder"), &TWindowApi::GetBorder},
                               {PageFunction("web.window.setBorder"), &TWindowApi::SetBorder},
                               {PageFunction("web.window.getRoundedCorners"), &TWindowApi::GetRoundedCorners},
                               {PageFunction("web.window.setRoundedCorners"), &TWindowApi::SetRoundedCorners},
                               {PageFunction("web.app.windowMaximize"), &TWindowApi::WindowMaximize},
                               {PageFunction("web.app.windowMinimize"), &TWindowApi::WindowMinimize},
                               {PageFunction("web.app.windowRestore"), &TWindowApi::WindowRestore},
                               {PageFunction("web.app.enterFullScreen"), &TWindowApi::EnterFullScreen},
                               {PageFunction("web.app.exitFullScreen"), &TWindowApi::ExitFullScreen},
                               {PageFunction("web.app.isFullScreen"), &TWindowApi::IsFullScreen},
                           });
    return handlers;
}

void TWindowApi::AnswerDone(const TPageFunction& fn, const rapidjson::Value& request, bool typedCallbackId,
                            const std::function<void(const TRequestReader&)>& action) {
    // The reply lambda runs the action first, so an exception from action never reaches
    // BooleanReply and the page's answer comes from FalseOnFailure instead.
    Answer(
        fn, request,
        [&action](const TRequestReader& reader, const std::string& id) {
            action(reader);
            return BooleanReply(id, true);
        },
        typedCallbackId ? WindowRules(FalseOnFailure) : AppRules(FalseOnFailure));
}

void TWindowApi::GetTitle(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request, [this](const TRequestReader&, const std::string& id) { return TextReply(id, FWindow.Caption()); },
        WindowRules(EmptyTextOnFailure));
}

void TWindowApi::SetTitle(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerDone(fn, request, true,
               [this](const TRequestReader& reader) { FWindow.SetCaption(reader.ReadText("title")); });
}

void TWindowApi::GetSize(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request,
        [this](const TRequestReader&, const std::string& id) {
            // Bounds of top 10, left 20, width 800, height 600 become {"top": 10, "left": 20,
            // "width": 800, "height": 600}; all four are integers, so the literal needs no
            // escaping.
            const TWindowBounds bounds = FWindow.Bounds();
            // Written as the page's object literal, not as text: the page gets an object.
            const std::string size =
                "{\"top\": " + std::to_string(bounds.top) + ", \"left\": " + std::to_string(bounds.left) +
                ", \"width\": " + std::to_string(bounds.width) + ", \"height\": " + std::to_string(bounds.height) + "}";
            return ValueReply(id, TScriptLiteral::Raw(size));
        },
        WindowRules(NullOnFailure));
}

void TWindowApi::SetSize(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerDone(fn, request, true, [this](const TRequestReader& reader) {
        // Every member is read before anything changes, so a bad one leaves the window as it was.
        const TWindowBounds current = FWindow.Bounds();
        // An absent member keeps its current value, so {"width": 1024} changes only the width.
        const TWindowBounds wanted{
            .top = ReadPixels(reader, "top", current.top),
            .left = ReadPixels(reader, "left", current.left),
            .width = ReadPixels(reader, "width", current.width),
            .height = ReadPixels(reader, "height", current.height),
        };
        FWindow.SetBounds(wanted);
    });
}

void TWindowApi::GetState(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request,
        [this](const TRequestReader&, const std::string& id) { return TextReply(id, NameOf(FWindow.State())); },
        WindowRules(NormalReply));
}

void TWindowApi::SetState(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerDone(fn, request, true, [this](const TRequestReader& reader) {
        // A name outside kStates changes nothing, yet the action returns normally, so the page is
        // still answered true.
        if (const auto state = WindowStateNamed(reader.ReadText("state"))) FWindow.SetState(*state);
    });
}

void TWindowApi::GetBorder(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request,
        [this](const TRequestReader&, const std::string& id) { return TextReply(id, NameOf(FWindow.BorderStyle())); },
        WindowRules(SizeableReply));
}

void TWindowApi::SetBorder(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerDone(fn, request, true, [this](const TRequestReader& reader) {
        // As with the state, an unknown frame name is ignored and answered true.
        if (const auto style = BorderStyleNamed(reader.ReadText("border"))) FWindow.SetBorderStyle(*style);
    });
}

void TWindowApi::GetRoundedCorners(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request,
        [this](const TRequestReader&, const std::string& id) {
            return TextReply(id, NameOf(FWindow.CornerPreference()));
        },
        WindowRules(DefaultReply));
}

void TWindowApi::SetRoundedCorners(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerDone(fn, request, true, [this](const TRequestReader& reader) {
        // As with the state, an unknown corner name is ignored and answered true.
        if (const auto corners = CornerPreferenceNamed(reader.ReadText("corners")))
            FWindow.SetCornerPreference(*corners);
    });
}

void TWindowApi::WindowMaximize(const TPageFunction& fn, const rapidjson::Value& request) {
    // Goes through the window state, unlike WindowMinimize, which asks for the application's
    // minimise.
    AnswerDone(fn, request, false, [this](const TRequestReader&) { FWindow.SetState(TWindowState::Maximized); });
}

void TWindowApi::WindowMinimize(const TPageFunction& fn, const rapidjson::Value& request) {
    // The application's minimise, not the window state, so that minimising
    // to the tray applies as it does for the desktop's minimise.
    AnswerDone(fn, request, false, [this](const TRequestReader&) { FWindow.MinimizeApplication(); });
}

void TWindowApi::WindowRestore(const TPageFunction& fn, const rapidjson::Value& request) {
    // Normal is the target whether the window was maximized or minimized.
    AnswerDone(fn, request, false, [this](const TRequestReader&) { FWindow.SetState(TWindowState::Normal); });
}

void TWindowApi::EnterFullScreen(const TPageFunction& fn, const rapidjson::Value& request) {
    // Full screen goes through FFullScreen, built over the same IWindowPort in the constructor,
    // not through the window state.
    AnswerDone(fn, request, false, [this](const TRequestReader&) { FFullScreen.Enter(); });
}

void TWindowApi::ExitFullScreen(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerDone(fn, request, false, [this](const TRequestReader&) { FFullScreen.Exit(); });
}

void TWindowApi::IsFullScreen(const TPageFunction& fn, const rapidjson::Value& request) {
    // Reads FFullScreen's own flag, not the window state; with AppRules like the other "web.app"
    // functions, a failure reads as false.
    Answer(
        fn, request,
        [this](const TRequestReader&, const std::string& id) { return BooleanReply(id, FFullScreen.IsActive()); },
        AppRules(FalseOnFailure));
}

} // namespace tessaloom
