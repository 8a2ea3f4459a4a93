#include "bridge/MenusApi.h"

#include "bridge/BridgeError.h"
#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"

#include <optional>
#include <string_view>
#include <vector>

namespace tessaloom {

namespace {

struct TMenuTexts {
    std::string_view required;
    std::string_view invalidFormat;
};

constexpr TMenuTexts kAppTexts{"Menu items are required", "Invalid menu items format"};
constexpr TMenuTexts kTrayTexts{"Tray menu items are required", "Invalid tray menu items format"};

const TMenuTexts& Texts(TPageMenu menu) { return menu == TPageMenu::App ? kAppTexts : kTrayTexts; }

// The message the page gets for a description that is not the list or item it must be.
constexpr std::string_view kInvalidTypecast = "Invalid class typecast";

const rapidjson::Value* Member(const rapidjson::Value& object, std::string_view name) {
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(rapidjson::StringRef(name.data(), name.size()));
    return it == object.MemberEnd() || it->value.IsNull() ? nullptr : &it->value;
}

// The `items` of a request: the JSON text of the list, or (as page authors
// tend to write it) the list itself. Nothing when there is nothing to build
// from, which the page hears as "items are required".
class TItemsSource {
public:
    TItemsSource(const rapidjson::Value& request, const TRequestReader& reader) {
        if (const rapidjson::Value* items = Member(request, "items"); items && items->IsArray()) {
            if (!items->Empty()) FArray = items;
            return;
        }
        // Anything but a string or number cannot be the list's text and
        // raises the reader's conversion error.
        FText = reader.ReadText("items");
    }

    bool Empty() const { return FArray == nullptr && FText.empty(); }

    // The list, or nothing when the text is not JSON. JSON that is not a list
    // is a typecast failure.
    const rapidjson::Value* Parse() {
        if (FArray) return FArray;
        if (!ParseRequest(FText, FParsed)) return nullptr;
        if (!FParsed.IsArray()) throw TBridgeError(std::string(kInvalidTypecast));
        return &FParsed;
    }

private:
    const rapidjson::Value* FArray = nullptr;
    std::string FText;
    rapidjson::Document FParsed;
};

const TRequestReader& ItemObject(const rapidjson::Value& element, std::optional<TRequestReader>& reader) {
    if (!element.IsObject()) throw TBridgeError(std::string(kInvalidTypecast));
    return reader.emplace(element);
}

std::string Status(std::string_view callbackId, std::string_view text) {
    return StatusReply(callbackId, TScriptLiteral::Text(text));
}

} // namespace

TMenusApi::TMenusApi(IBridgeHost& host, IMenusPort& menus, bool hostTrayMenuWins)
    : TApiModule(host), FMenus(menus), FHostTrayMenuWins(hostTrayMenuWins) {
    FMenus.SetClickHandler([this](TPageMenu menu, std::int64_t id) { FHost.ExecuteScript(ClickScript(menu, id)); });
}

TMenusApi::~TMenusApi() { FMenus.SetClickHandler({}); }

std::string TMenusApi::ClickScript(TPageMenu menu, std::int64_t id) {
    const std::string_view event = menu == TPageMenu::App ? "onAppMenuItemClick" : "onTrayMenuItemClick";
    std::string script = "if (window.web && window.web.events && window.web.events.";
    script.append(event).append(") { window.web.events.").append(event);
    script.append("(").append(std::to_string(id)).append("); }");
    return script;
}

const TPageHandlers<TMenusApi::Handler>& TMenusApi::Handlers() {
    static const TPageHandlers<Handler> handlers(
        ApiModule::Menus, {
                              {PageFunction("web.appMenu.createMenu"), &TMenusApi::CreateAppMenu},
                              {PageFunction("web.appMenu.updateMenu"), &TMenusApi::UpdateAppMenu},
                              {PageFunction("web.trayMenu.createMenu"), &TMenusApi::CreateTrayMenu},
                              {PageFunction("web.trayMenu.updateMenu"), &TMenusApi::UpdateTrayMenu},
                          });
    return handlers;
}

void TMenusApi::BuildTree(TPageMenu menu, const rapidjson::Value& element) {
    // An explicit stack rather than recursion: a page may nest sub-menus as
    // deep as it likes without taking the window's stack with it.
    struct TFrame {
        const rapidjson::Value* items;
        rapidjson::SizeType next;
        TMenuItemRef parent;
    };
    std::vector<TFrame> pending;
    IdMap& ids = Ids(menu);

    const auto build = [&](const rapidjson::Value& description, const TMenuItemRef* parent) {
        std::optional<TRequestReader> holder;
        const TRequestReader& item = ItemObject(description, holder);
        const std::string caption = item.ReadText("caption");
        if (item.ReadBoolean("separator", false) || caption == "-") {
            FMenus.AddSeparator(menu, parent);
            return;
        }
        TMenuItemData data{item.ReadInteger("id", -1), caption, item.ReadBoolean("enabled", true),
                           item.ReadText("image")};
        if (data.id == -1 || data.caption.empty()) return;
        const TMenuItemRef added = FMenus.AddItem(menu, parent, data);
        // The item stays in the menu even so; the first one keeps the id.
        if (!ids.emplace(data.id, added).second) throw TBridgeError("Duplicates not allowed");
        if (const rapidjson::Value* children = Member(description, "items"); children && children->IsArray())
            pending.push_back({children, 0, added});
    };

    build(element, nullptr);
    while (!pending.empty()) {
        TFrame& top = pending.back();
        if (top.next == top.items->Size()) {
            pending.pop_back();
            continue;
        }
        const rapidjson::Value& child = (*top.items)[top.next++];
        const TMenuItemRef parent = top.parent; // `top` may move when build() pushes
        build(child, &parent);
    }
}

void TMenusApi::CreateAppMenu(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this, &request](const TRequestReader& reader, const std::string& id) {
        TItemsSource source(request, reader);
        if (source.Empty()) return FailureReply(id, ReplyFamily::Status, kAppTexts.required);
        // The menu bar is built once per window.
        if (FMenus.TopLevelCount(TPageMenu::App) > 0) return Status(id, "Menu already exists");
        const rapidjson::Value* items = source.Parse();
        if (!items) return FailureReply(id, ReplyFamily::Status, kAppTexts.invalidFormat);
        for (const rapidjson::Value& element : items->GetArray()) BuildTree(TPageMenu::App, element);
        return Status(id, "Menu created successfully");
    });
}

void TMenusApi::CreateTrayMenu(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this, &request](const TRequestReader& reader, const std::string& id) {
        TItemsSource source(request, reader);
        if (source.Empty()) return FailureReply(id, ReplyFamily::Status, kTrayTexts.required);
        // Emptied before the new items are read: invalid items leave no menu
        // rather than an old one the page meant to replace.
        FMenus.ClearMenu(TPageMenu::Tray);
        FTrayItems.clear();
        const rapidjson::Value* items = source.Parse();
        if (!items) return FailureReply(id, ReplyFamily::Status, kTrayTexts.invalidFormat);
        for (const rapidjson::Value& element : items->GetArray()) BuildTree(TPageMenu::Tray, element);
        if (!FHostTrayMenuWins) FMenus.AttachTrayMenu();
        return Status(id, "Tray menu created successfully");
    });
}

void TMenusApi::UpdateAppMenu(const TPageFunction& fn, const rapidjson::Value& request) {
    Update(TPageMenu::App, fn, request);
}

void TMenusApi::UpdateTrayMenu(const TPageFunction& fn, const rapidjson::Value& request) {
    Update(TPageMenu::Tray, fn, request);
}

void TMenusApi::Update(TPageMenu menu, const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this, menu, &request](const TRequestReader& reader, const std::string& id) {
        const TMenuTexts& texts = Texts(menu);
        TItemsSource source(request, reader);
        if (source.Empty()) return FailureReply(id, ReplyFamily::Status, texts.required);
        const rapidjson::Value* items = source.Parse();
        if (!items) return FailureReply(id, ReplyFamily::Status, texts.invalidFormat);
        IdMap& ids = Ids(menu);
        for (const rapidjson::Value& element : items->GetArray()) {
            std::optional<TRequestReader> holder;
            const TRequestReader& item = ItemObject(element, holder);
            const std::int64_t itemId = item.ReadInteger("id", -1);
            if (itemId == -1) continue;
            const auto found = ids.find(itemId);
            if (found == ids.end()) {
                BuildTree(menu, element);
                continue;
            }
            if (const std::string caption = item.ReadText("caption"); !caption.empty())
                FMenus.SetCaption(found->second, caption);
            if (Member(element, "enabled")) FMenus.SetEnabled(found->second, item.ReadBoolean("enabled", true));
            if (const std::string image = item.ReadText("image"); !image.empty()) FMenus.SetImage(found->second, image);
        }
        return Status(id, menu == TPageMenu::App ? "Menu updated successfully" : "Tray menu updated successfully");
    });
}

} // namespace tessaloom
