#include "bridge/PageApiDocs.h"

#include "bridge/PageApiTable.h"

#include <initializer_list>
#include <string_view>
#include <vector>

namespace tessaloom {
namespace {

std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
}

std::vector<std::string_view> SplitList(std::string_view list) {
    std::vector<std::string_view> items;
    while (!list.empty()) {
        const std::size_t comma = list.find(", ");
        items.push_back(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 2);
    }
    return items;
}

std::string_view ModuleName(ApiModule module) {
    switch (module) {
        case ApiModule::Shell:
            return "shell";
        case ApiModule::System:
            return "system";
        case ApiModule::Directory:
            return "directory";
        case ApiModule::Variables:
            return "variables";
        case ApiModule::Files:
            return "files";
        case ApiModule::Downloads:
            return "downloads";
        case ApiModule::App:
            return "app";
        case ApiModule::Window:
            return "window";
        case ApiModule::Browser:
            return "browser";
        case ApiModule::Styles:
            return "styles";
        case ApiModule::Dialogs:
            return "dialogs";
        case ApiModule::Registry:
            return "registry";
        case ApiModule::Menus:
            return "menus";
        case ApiModule::Count:
            break;
    }
    return "?";
}

// What the host's success and failure answers carry, by family.
struct TFamilyText {
    std::string_view success;
    std::string_view failure;
    std::string_view type; // TypeScript type of the success value
};

TFamilyText FamilyText(ReplyFamily family) {
    switch (family) {
        case ReplyFamily::Boolean:
            return {"`true`", "`false`", "boolean"};
        case ReplyFamily::ValueOrNull:
            return {"the value", "`null`", "string | null"};
        case ReplyFamily::Text:
            return {"the text", "`\"\"`", "string"};
        case ReplyFamily::Number:
            return {"the number", "`-1`", "number"};
        case ReplyFamily::Array:
            return {"the array", "`[]`", "unknown[]"};
        case ReplyFamily::ResultObject:
            return {"`{success: true, ...}`", "`{success: false, error}`", "object"};
        case ReplyFamily::Status:
            return {"`true` and the result", "`false`", "string | boolean"};
    }
    return {};
}

// A member read from the options object (false) or a parameter (true).
bool FromParameter(const TPageMember& member) { return member.argument == TArgument::Parameter; }

// The script type of a member, from its default.
std::string_view MemberType(const TPageMember& member) {
    const std::string_view value = member.defaultLiteral;
    if (value.empty()) return "unknown";
    if (value.front() == '"' || value.front() == '(') return "string";
    if (value == "true" || value == "false") return "boolean";
    if (value == "[]") return "unknown[]";
    if (value == "{}") return "Record<string, string>";
    return "number";
}

// The Promise's value, as a TypeScript type.
std::string_view ResolvedType(const TPageFunction& fn) {
    switch (fn.shape) {
        case TShape::Close:
            return "true";
        case TShape::DirectoryGetter:
            return "string";
        default:
            break;
    }
    switch (fn.settle) {
        case TSettle::ResultObject:
            return "{ success: true; [member: string]: unknown }";
        case TSettle::DataOrError:
            return "string";
        case TSettle::ListOrError:
        case TSettle::JsonList:
            return "unknown[]";
        case TSettle::ParsedObject:
            return "Record<string, unknown>";
        case TSettle::SuccessOrTrue:
        case TSettle::SuccessResult:
            return "unknown";
        case TSettle::SplitArgs:
            return "string[]";
        case TSettle::ResolveLast:
            break;
    }
    if (fn.shape == TShape::DownloadBatch) return "unknown[]";
    return fn.family ? FamilyText(*fn.family).type : "unknown";
}

// How the Promise settles, in words.
std::string SettleText(const TPageFunction& fn) {
    const std::vector<std::string_view> params = SplitList(fn.callbackParams);
    const std::string first = params.empty() ? std::string() : Cat({"`", params.front(), "`"});
    const std::string last = params.empty() ? std::string() : Cat({"`", params.back(), "`"});
    switch (fn.shape) {
        case TShape::Close:
            return "Resolves with `true` as soon as the message is posted; the host answers nothing.";
        case TShape::DirectoryGetter:
            return Cat({"Resolves with the folder, ending in \"/\"; rejects with \"", fn.failureText,
                        "\" when the host answers `null`. The answer goes to the fixed global `window.",
                        CallbackPrefix(fn), "`, so of overlapping calls only the last one settles."});
        case TShape::DownloadBatch:
            return Cat({"Resolves with ", first,
                        "; `options.onProgress(completed, total, current)` is called while "
                        "the downloads run."});
        default:
            break;
    }
    switch (fn.settle) {
        case TSettle::ResolveLast:
            return Cat({"Resolves with ", last, "; never rejects."});
        case TSettle::ResultObject:
            return Cat({"Resolves with ", first,
                        " when its `success` is true; otherwise rejects with its `error` "
                        "(\"Unknown error occurred\" when there is no result)."});
        case TSettle::DataOrError:
            return Cat({"Resolves with ", first, "; rejects with ", last, " when that is not empty."});
        case TSettle::ListOrError:
            return Cat(
                {"Resolves with ", first, " (`[]` when missing); rejects with ", last, " when that is not empty."});
        case TSettle::ParsedObject:
            return Cat(
                {"Resolves with the object ", first, "; rejects with \"", fn.failureText, "\" when there is none."});
        case TSettle::SuccessOrTrue:
            return Cat({"Resolves with ", last, " (or `true`) when ", first, " is true; otherwise rejects with ", last,
                        " or \"", fn.failureText, "\"."});
        case TSettle::SuccessResult:
            return Cat({"Resolves with ", last, " when ", first, " is true; otherwise rejects with ", last, " or \"",
                        fn.failureText, "\"."});
        case TSettle::JsonList:
            return Cat({"Resolves with the list parsed from ", first, "; rejects with ", last,
                        " when that is not empty, or when the text is no JSON."});
        case TSettle::SplitArgs:
            return Cat({"Resolves with ", first, " split at \"|\" (the program's path first)."});
    }
    return {};
}

// Table cells cannot hold a bare "|".
std::string Cell(std::string_view text) {
    std::string cell;
    for (const char c : text) {
        if (c == '|') cell += '\\';
        cell += c;
    }
    return cell;
}

bool HasRequired(const TPageFunction& fn) {
    for (const TPageMember& member : fn.members)
        if (member.required) return true;
    return false;
}

void AddMarkdownFunction(std::string& out, const TPageFunction& fn) {
    out += Cat({"### `web.", fn.Namespace(), ".", fn.Name(), "(", fn.params, ")`\n\n"});
    out += fn.IsPlainMessage() ? Cat({"Posts the plain message `", fn.type, "`"})
                               : Cat({"Posts a JSON request of type `", fn.type, "`"});
    out += fn.module ? Cat({", answered by the ", ModuleName(*fn.module), " module.\n\n"})
                     : std::string(", which the host acts on itself.\n\n");
    if (!fn.members.empty()) {
        out += "| Argument | Sent as | Default | Required |\n|---|---|---|---|\n";
        for (const TPageMember& member : fn.members) {
            const std::string argument =
                FromParameter(member) ? std::string(member.property) : Cat({"options.", member.property});
            const std::string defaultText =
                member.source == TMemberSource::Plain
                    ? std::string("(left out)")
                    : Cat({"`", Cell(member.defaultLiteral), "`",
                           member.source == TMemberSource::UnlessUndefined ? " when undefined" : ""});
            out += Cat({"| `", argument, "` | `", member.name, "` | ", defaultText, " | ", member.required ? "yes" : "",
                        " |\n"});
        }
        out += "\n";
    }
    out += SettleText(fn) + "\n\n";
    if (fn.family && fn.shape != TShape::DirectoryGetter) {
        const TFamilyText family = FamilyText(*fn.family);
        out += Cat(
            {"Host answer: ", family.success, " on success, ", family.failure, " with the error message on failure"});
        out += HasRequired(fn) ? "; \"Missing required parameters\" when a required argument is empty.\n\n" : ".\n\n";
    } else if (fn.module) {
        out += "Host answer: not served yet; the Promise does not settle.\n\n";
    }
}

std::string TypeScriptParameters(const TPageFunction& fn) {
    std::string options;
    bool optionsAsText = false;
    for (const TPageMember& member : fn.members) {
        if (FromParameter(member)) continue;
        if (member.defaultLiteral.find("typeof options") != std::string_view::npos) optionsAsText = true;
        options += Cat({member.property, member.required ? ": " : "?: ", MemberType(member), "; "});
    }
    if (fn.shape == TShape::DownloadBatch)
        options += "onProgress?: (completed: number, total: number, current: unknown) => void; ";
    std::vector<std::string> parameters;
    for (std::string_view param : SplitList(fn.params)) {
        if (param == "options") {
            std::string type = options.empty() ? "Record<string, unknown>" : Cat({"{ ", options, "}"});
            if (optionsAsText) type = Cat({"string | ", type});
            parameters.push_back(Cat({"options", fn.shape == TShape::Dialog ? "?: " : ": ", type}));
            continue;
        }
        std::string_view type = "unknown";
        for (const TPageMember& member : fn.members)
            if (FromParameter(member) && member.property == param) type = MemberType(member);
        parameters.push_back(Cat({param, "?: ", type}));
    }
    std::string text;
    for (std::size_t i = 0; i < parameters.size(); ++i) text += (i > 0 ? ", " : "") + parameters[i];
    return text;
}

} // namespace

std::string PageApiMarkdown() {
    std::string out =
        "# The page API (`window.web`)\n\n"
        "Generated from the page API table (src/Stub/bridge/PageApiTable.h) by `tessaloom-page-api-docs`; "
        "do not edit by hand.\n\n"
        "Every function returns a Promise. A request carries a fresh callback identifier; the host answers by "
        "calling it with the arguments of the function's reply family.\n\n";
    for (const TSectionInfo& section : PageSections()) {
        out += Cat({"## ", section.comment.substr(3), "\n\n"});
        for (const TPageFunction& fn : PageFunctions())
            if (fn.section == section.section) AddMarkdownFunction(out, fn);
        if (!section.pageEvent.empty())
            out +=
                Cat({"Page event: set `window.web.events.", section.pageEvent, "` to a function (null at first).\n\n"});
    }
    out.pop_back();
    return out;
}

std::string PageApiTypeScript() {
    std::string out =
        "// Generated from the page API table (src/Stub/bridge/PageApiTable.h) by tessaloom-page-api-docs;\n"
        "// do not edit by hand.\n\n"
        "interface TessaloomWeb {\n";
    for (std::string_view ns : PageNamespaces()) {
        out += Cat({"  ", ns, ": {\n"});
        for (const TPageFunction& fn : PageFunctions())
            if (fn.Namespace() == ns)
                out += Cat({"    ", fn.Name(), "(", TypeScriptParameters(fn), "): Promise<", ResolvedType(fn), ">;\n"});
        if (ns == "events")
            for (const TSectionInfo& section : PageSections())
                if (!section.pageEvent.empty())
                    out += Cat({"    ", section.pageEvent, ": ((...args: unknown[]) => void) | null;\n"});
        out += "  };\n";
    }
    out += "}\n\ninterface Window {\n  web: TessaloomWeb;\n}\n";
    return out;
}

} // namespace tessaloom
