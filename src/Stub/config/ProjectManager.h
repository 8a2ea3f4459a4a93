#pragma once
// The application's configuration: one record of texts, decrypted from the
// "SETTINGS" resource of the executable at start and never changed after.

#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

class IResourceSource;

// Every setting is a text; flags hold "True" or "False".
struct TProjectItem {
    TProjectItem(const std::string& name, const std::string& version, const std::string& guid);

    // project
    std::string FAppTitle, FVersion, FGUID, FBuilder, FCompany, FAuthor, FCopyright, FDescription, FWebsite, FEmail,
        FHomePage, FAppIconFile;
    // window
    std::string FWinWidth, FWinHeight, FWinTitle, FWinStayOnTop, FWinShowMinBtn, FWinShowMaxBtn, FWinResizable,
        FWinFullScreen, FWinFrameless;
    // ui
    std::string FUseTrayIcon, FStyle, FBackgroundImg, FAppMargin, FAboutBackImg, FAboutBrandImage;
    // browser, advanced and compiler, in record order
    std::string FAutoPlay, FDisableWebSecurity, FSaveUserWinPos, FCenterWin, FBrowserArgs, FClearCache,
        FDelUserDataFolder, FDeveloper, FDisableAboutFrm, FAllStyles, FAllLanguages, FEscExit, FMinToTrayOnClose,
        FStartupBehavior, FUseStyleFontColor, FUseShadow, FShadowColor, FShadowAlpha, FShadowOffsetY, FShadowOffsetX,
        FShadowBlur, FPopupAction, FUserAgent, FTargetLanguage, FBrowserColorScheme, FNoBranding, FJavaScript,
        FJavaScript2, FJavaScript3, FContextMenu, FTitleType, FOneInstance, FWin32, FWin64, FUseStatusBar,
        FUseSaveAsDownloader, FZoomFactor, FUseUrlInput, FContentHash, FAppCompileTime;
};

// Where a field lives in the configuration document: section "" is the
// "project" object itself.
struct ProjectField {
    std::string_view section;
    std::string_view key;
    std::string TProjectItem::*field;
};

// Every field, in record order.
const std::vector<ProjectField>& ProjectFields();

// The password of encrypted content: `contentHash`, or `guid` when it is blank.
std::string ContentIdOf(const TProjectItem& item);

class TProjectManager {
public:
    explicit TProjectManager(const IResourceSource& resources);

    // Loads FCurrent from the encrypted resource (name compared ignoring
    // case). False on every failure, with FCurrent a fresh ("New Project", "1.0") record.
    bool LoadProjectFromResource(const std::string& resourceName);

    // Copies the document's values into the record; false when "project" is
    // missing or a section is not an object.
    bool JSONToProject(const rapidjson::Value& json, TProjectItem& project) const;

    const TProjectItem& Current() const { return *FCurrent; }
    std::string FCurrentProjectPath;

private:
    bool LoadDocument(const std::string& resourceName);

    const IResourceSource& FResources;
    std::unique_ptr<TProjectItem> FCurrent;
};

} // namespace tessaloom
