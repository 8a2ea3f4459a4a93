/*
 * Checks a configuration before packing: RequireUtf8 and RequireUsableGuid throw PackError for a
 * file or guid the host cannot use, and ConfigurationWarnings collects softer problems.
 * ConfigurationWarnings walks ProjectFields and finds each field's value in the "project" object
 * or in its named section. It passes each value it finds to Warning. Warning turns the value into
 * the host's text with HostText, asks ReadingOf how the host compares that field, and returns a
 * one-line message, or empty text when the value reads as written.
 */
#include "ConfigurationCheck.h"

#include "Packager.h"

#include "common/Text.h"
#include "config/ProjectManager.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>

namespace tessaloom::pack {
namespace {

// How the host compares a field's text.
enum class Reading {
    Text,       // used as it is
    Flag,       // "true" or "false", ignoring case
    ExactTrue,  // on only for exactly "True"
    Number,     // parsed as a number, or compared with a number's text
    ColorScheme // exactly "Auto", "Dark" or "Light"
};

// The order of tests matters: oneInstance and colorScheme are settled first, then the listed
// numeric keys, and only then the field's default in a TProjectItem built once with empty
// arguments.
Reading ReadingOf(const ProjectField& field) {
    static const TProjectItem defaults("", "", "");
    const std::string_view key = field.key;
    if (key == "oneInstance") return Reading::ExactTrue;
    if (key == "colorScheme") return Reading::ColorScheme;
    constexpr std::array<std::string_view, 12> numbers{
        "width",         "height",     "appMargin",  "startupBehavior", "shadowAlpha", "shadowOffsetX",
        "shadowOffsetY", "shadowBlur", "zoomFactor", "popupAction",     "contextmenu", "titleType"};
    // A listed key reads as Number whatever its default is.
    if (std::find(numbers.begin(), numbers.end(), key) != numbers.end()) return Reading::Number;
    // Flags are the fields that default to "True" or "False"; useStyleFontColor
    // defaults to empty text but is read as a flag all the same.
    const std::string& fallback = defaults.*field.field;
    // A field counts as a flag only when its default is exactly "True" or "False"; every other
    // field is plain Text.
    if (fallback == "True" || fallback == "False" || key == "useStyleFontColor") return Reading::Flag;
    return Reading::Text;
}

// Scans the members in order and returns the first whose name matches, so with duplicate names the
// earliest wins; nullptr when none matches. Comparing with the stored length keeps names with an
// embedded NUL from matching early.
const rapidjson::Value* FirstMember(const rapidjson::Value& object, std::string_view name) {
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == name) return &it->value;
    return nullptr;
}

// The value as the author wrote it, for the message.
std::string AsWritten(const rapidjson::Value& value) {
    // Objects and arrays are named rather than serialized, which keeps each message on one short
    // line.
    if (value.IsObject()) return "an object";
    if (value.IsArray()) return "an array";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The text the host makes of a value: strings and numbers as written,
// booleans as "true" and "false", anything else as empty text.
std::string HostText(const rapidjson::Value& value) {
    if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
    if (value.IsBool()) return value.GetBool() ? "true" : "false";
    // Numbers keep the writer's text, so the integer 3 gives "3".
    if (value.IsNumber()) return AsWritten(value);
    // Null, objects and arrays all give empty text.
    return {};
}

std::string Warning(const rapidjson::Value& value, const ProjectField& field) {
    // A field with no section is placed under "project", so key "width" with an empty section
    // yields "project.width".
    const std::string place =
        (field.section.empty() ? std::string("project") : std::string(field.section)) + "." + std::string(field.key);
    const std::string written = AsWritten(value);
    const std::string text = HostText(value);
    // Objects and arrays are reported the same way whatever reading the field has, before the
    // switch is reached.
    if (value.IsObject() || value.IsArray()) return place + " is " + written + ", which the host reads as empty text";

    switch (ReadingOf(field)) {
        case Reading::Flag:
            // Case is ignored, so "TRUE" and a JSON true (text "true") both pass, while "yes" or
            // the number 1 draws a warning.
            if (ToLowerAscii(text) == "true" || ToLowerAscii(text) == "false") return {};
            return place + " is " + written +
                   ", which the host reads as neither true nor false; write \"True\" or \"False\"";
        case Reading::ExactTrue:
            // Any spelling of "false" passes because the host reads it as off, which is what it
            // says. A JSON true becomes "true" and falls to the next branch.
            if (text == "True" || ToLowerAscii(text) == "false") return {};
            if (ToLowerAscii(text) == "true")
                return place + " is " + written +
                       ", but the host switches it on only for the exact text \"True\"; write \"" +
                       std::string(field.key) + "\": \"True\"";
            // Anything else, for example "1" or "on", is read as off.
            return place + " is " + written + ", which the host reads as off; write \"True\" or \"False\"";
        case Reading::ColorScheme: {
            constexpr std::array<std::string_view, 3> schemes{"Auto", "Dark", "Light"};
            // An exact match passes. A match that differs only in case, such as "dark", is told
            // the exact spelling "Dark". Anything else is ignored by the host.
            if (std::find(schemes.begin(), schemes.end(), text) != schemes.end()) return {};
            for (std::string_view scheme : schemes)
                if (ToLowerAscii(text) == ToLowerAscii(scheme))
                    return place + " is " + written + ", but the host compares it exactly; write \"" +
                           std::string(scheme) + "\"";
            return place + " is " + written + ", which the host ignores; write \"Auto\", \"Dark\" or \"Light\"";
        }
        case Reading::Number:
            // Only booleans are flagged; strings, numbers and null all pass.
            if (!value.IsBool()) return {};
            return place + " is " + written + ", which the host reads as the text \"" + text +
                   "\", not a number; write a number";
        case Reading::Text:
            return {};
    }
    return {};
}

} // namespace

void RequireUtf8(std::string_view text, const std::filesystem::path& file) {
    if (!IsWellFormedUtf8(text))
        throw PackError("The configuration " + file.string() +
                        " is not UTF-8 text, and the host cannot load it: save it as UTF-8");
}

// An empty guid is refused first; a non-empty guid is then tested for "." and ".." and for the
// three forbidden characters.
void RequireUsableGuid(std::string_view guid) {
    if (guid.empty())
        throw PackError(
            "The configuration names no project.guid; the host names the application's folders and "
            "settings after it");
    const bool special =
        guid == "." || guid == ".." || guid.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
    if (!special) return;
    std::string shown;
    for (char c : guid) shown += c == '\0' ? std::string("\\u0000") : std::string(1, c);
    throw PackError("project.guid \"" + shown +
                    "\" cannot name a folder, as the host uses it: it must not be \".\" or "
                    "\"..\" and must not contain \"/\", \"\\\" or a NUL character");
}

std::vector<std::string> ConfigurationWarnings(const rapidjson::Value& document) {
    std::vector<std::string> warnings;
    const rapidjson::Value* project = document.IsObject() ? FirstMember(document, "project") : nullptr;
    // A document that is not an object, or has no object "project", yields no warnings.
    if (project == nullptr || !project->IsObject()) return warnings;
    for (const ProjectField& field : ProjectFields()) {
        const rapidjson::Value* section = field.section.empty() ? project : FirstMember(*project, field.section);
        // A missing or non-object section skips the field silently, as does a missing key below.
        if (section == nullptr || !section->IsObject()) continue;
        const rapidjson::Value* value = FirstMember(*section, field.key);
        if (value == nullptr) continue;
        // Each field gives at most one warning, and warnings come out in ProjectFields order.
        std::string warning = Warning(*value, field);
        if (!warning.empty()) warnings.push_back(std::move(warning));
    }
    return warnings;
}

} // namespace tessaloom::pack
