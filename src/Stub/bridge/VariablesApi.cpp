#include "bridge/VariablesApi.h"

#include "bridge/AppPath.h"
#include "bridge/BridgeError.h"
#include "bridge/RequestReader.h"
#include "common/FileIO.h"
#include "common/HostError.h"
#include "common/Text.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tessaloom {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

// Splits at CR LF, LF and CR alike.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The current local date and time as the file's header shows it: the
// locale's date, then a blank and its time unless it is exactly midnight.
std::string GeneratedStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return {};
    // %x and %X follow the user's locale (the Qt application adopts it at start-up).
    char date[128] = {};
    char time[128] = {};
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(time, sizeof time, "%X", &local);
    const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
    return midnight ? std::string(date) : std::string(date) + " " + time;
}

// The file's text after the byte-order mark: header, empty line, one
// "name=value" line per variable, CR LF after every line.
std::string FormatVariablesFile(const std::map<std::string, std::string>& variables, std::string_view generated) {
    std::string text;
    const auto line = [&text](std::string_view part1, std::string_view part2 = {}, std::string_view part3 = {}) {
        text.append(part1).append(part2).append(part3).append(kLineEnd);
    };
    line("# Tessaloom Variables File");
    line("# Generated: ", generated);
    line("# Variable Count: ", std::to_string(variables.size()));
    line("");
    // Nothing is escaped: a line break in a value ends its line, and the
    // reader takes what follows as a line of its own.
    for (const auto& [name, value] : variables) line(name, "=", value);
    return text;
}

} // namespace

TVariablesApi::TVariablesApi(IBridgeHost& host, std::string appFolder)
    : TApiModule(host), FAppFolder(std::move(appFolder)) {}

const TPageHandlers<TVariablesApi::Handler>& TVariablesApi::Handlers() {
    static const TPageHandlers<Handler> handlers(
        ApiModule::Variables, {
                                  {PageFunction("web.variables.setVar"), &TVariablesApi::SetVar},
                                  {PageFunction("web.variables.getVar"), &TVariablesApi::GetVar},
                                  {PageFunction("web.variables.getAllVars"), &TVariablesApi::GetAllVars},
                                  {PageFunction("web.variables.saveVariables"), &TVariablesApi::SaveVariables},
                                  {PageFunction("web.variables.loadVariables"), &TVariablesApi::LoadVariables},
                                  {PageFunction("web.variables.clearVariables"), &TVariablesApi::ClearVariables},
                              });
    return handlers;
}

void TVariablesApi::SetVar(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this](const TRequestReader& reader, const std::string& id) {
        FVariables.insert_or_assign(reader.Text("varName"), reader.Text("varValue"));
        return BooleanReply(id, true);
    });
}

void TVariablesApi::GetVar(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this](const TRequestReader& reader, const std::string& id) {
        const auto it = FVariables.find(reader.Text("varName"));
        return it == FVariables.end() ? NullReply(id) : TextReply(id, it->second);
    });
}

void TVariablesApi::GetAllVars(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this](const TRequestReader&, const std::string& id) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartArray();
        for (const auto& [name, value] : FVariables) {
            writer.StartObject();
            writer.Key("key");
            writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
            writer.Key("value");
            writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
            writer.EndObject();
        }
        writer.EndArray();
        // Sent as one text: the page parses it itself.
        return TextReply(id, std::string_view(buffer.GetString(), buffer.GetSize()));
    });
}

void TVariablesApi::SaveVariables(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this](const TRequestReader& reader, const std::string& id) {
        const fs::path path = ResolveAppPath(reader.Text("fileName"), FAppFolder);
        CreateParentFolders(path);
        // Written beside the target and moved into place: a full disk or a
        // failed write leaves the previous file as it was.
        TPendingFile file(path);
        file.Write(kByteOrderMark);
        file.Write(FormatVariablesFile(FVariables, GeneratedStamp()));
        file.Commit(true);
        return ReplyScript(id, {TScriptLiteral::Boolean(true),
                                TScriptLiteral::Text(std::to_string(FVariables.size()) + " variables saved")});
    });
}

std::size_t TVariablesApi::ApplyVariablesFile(std::string_view bytes) {
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    const std::string text = SanitizeUtf8(bytes);
    std::size_t applied = 0;
    for (const std::string_view rawLine : SplitLines(text)) {
        const std::string_view line = Trim(rawLine);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        const std::string_view name = Trim(line.substr(0, equals));
        if (name.empty()) continue;
        // The value keeps blanks after "="; those at the line's end went with the trim.
        FVariables.insert_or_assign(std::string(name), std::string(line.substr(equals + 1)));
        ++applied;
    }
    return applied;
}

void TVariablesApi::LoadVariables(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this](const TRequestReader& reader, const std::string& id) {
        const std::string path = ResolveAppPath(reader.Text("fileName"), FAppFolder);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec))
            return FailureReply(id, ReplyFamily::Boolean, "Variable file not found: " + path);
        const std::size_t applied = ApplyVariablesFile(ReadWholeFile(path));
        return ReplyScript(
            id, {TScriptLiteral::Boolean(true), TScriptLiteral::Text(std::to_string(applied) + " variables loaded")});
    });
}

void TVariablesApi::ClearVariables(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this, &request](const TRequestReader& reader, const std::string& id) {
        const auto cleared = [&id](std::size_t count) {
            return ReplyScript(id, {TScriptLiteral::Boolean(true),
                                    TScriptLiteral::Text(std::to_string(count) + " variables cleared")});
        };
        // An array of names removes exactly those names. Read as text it
        // would be empty, and an empty list means "everything": a page that
        // passes its names as an array must not lose all its variables.
        if (request.IsObject()) {
            const auto member = request.FindMember("variableNames");
            if (member != request.MemberEnd() && member->value.IsArray()) {
                std::size_t count = 0;
                for (const rapidjson::Value& item : member->value.GetArray()) {
                    if (!item.IsString()) continue;
                    count += FVariables.erase(std::string(item.GetString(), item.GetStringLength()));
                }
                return cleared(count);
            }
        }

        const std::string names = reader.Text("variableNames");
        if (Trim(names).empty()) {
            const std::size_t count = FVariables.size();
            FVariables.clear();
            return ReplyScript(id, {TScriptLiteral::Boolean(true),
                                    TScriptLiteral::Text("All " + std::to_string(count) + " variables cleared")});
        }
        const std::string list = ReplaceChar(names, '|', ',');
        std::size_t count = 0;
        for (std::size_t start = 0; start <= list.size();) {
            std::size_t end = list.find(',', start);
            if (end == std::string::npos) end = list.size();
            const std::string_view piece = Trim(std::string_view(list).substr(start, end - start));
            if (!piece.empty()) count += FVariables.erase(std::string(piece));
            start = end + 1;
        }
        return cleared(count);
    });
}

} // namespace tessaloom
