#pragma once
// The "web.directory" functions: the five getters of well-known folders
// (plain messages answered to fixed global callbacks) and the requests that
// test, create, delete and list folders on disk.

#include "bridge/BridgeHost.h"
#include "bridge/PageHandlers.h"
#include "bridge/RequestHandler.h"
#include "bridge/ScriptReply.h"

#include <functional>
#include <string>
#include <string_view>

namespace tessaloom {

class TRequestReader;

// The well-known folders, native, as the platform layer finds them. A folder
// that could not be found is empty text. The getters add the trailing "/"
// where it is missing.
struct TDirectoryFolders {
    std::string desktop;   // the user's desktop folder (XDG)
    std::string appExe;    // the folder of the program file
    std::string appData;   // the application data folder
    std::string documents; // the user's documents folder (XDG)
    std::string temp;      // the system temporary folder
};

class TDirectoryApi : public TApiModule<TDirectoryApi> {
public:
    // `folders.appExe` is also the folder that relative paths from the page
    // are taken from.
    TDirectoryApi(IBridgeHost& host, TDirectoryFolders folders);

    void HandlePlain(std::string_view message) override;
    std::vector<const TPageFunction*> HandledFunctions() const override;

private:
    friend class TApiModule<TDirectoryApi>;
    using Handler = void (TDirectoryApi::*)(const TPageFunction& fn, const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();
    // A getter's folder, as answered.
    using Getter = std::string (*)(const TDirectoryFolders& folders);
    static const TPageHandlers<Getter>& Getters();

    // Builds the reply script for the resolved `dirPath`.
    using Work = std::function<std::string(const TRequestReader& reader, const std::string& path,
                                           const std::string& callbackId)>;

    // The shared handler pattern with `dirPath` required and resolved.
    void AnswerForFolder(const TPageFunction& fn, const rapidjson::Value& request, const Work& work);

    void DirExists(const TPageFunction& fn, const rapidjson::Value& request);
    void CreateDir(const TPageFunction& fn, const rapidjson::Value& request);
    void DeleteDir(const TPageFunction& fn, const rapidjson::Value& request);
    void DeleteDirRecursively(const TPageFunction& fn, const rapidjson::Value& request);
    void ListFiles(const TPageFunction& fn, const rapidjson::Value& request);

    const TDirectoryFolders FFolders;
};

// True when the file name matches the mask: "*" stands for any run of
// characters, "?" for one character, letters compare ignoring case. As on the
// desktop system pages are written for, a name without a dot also matches
// as if it ended in one, so "*.*" matches every name and "*." names without
// an extension.
bool MatchesFileMask(std::string_view name, std::string_view mask);

} // namespace tessaloom
