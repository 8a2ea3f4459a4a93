#pragma once
// The transfer functions of "web.files": save Base64 data from the page as a
// file, download a URL to a file, fetch a URL as Base64 text, and download a
// list of URLs with progress reports. Transfers run on the calling thread,
// one at a time, and a failed one leaves no file behind.

#include "bridge/BridgeHost.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaloom {

class TDownloadApi : public IApiNamespace {
public:
    // `appFolder`: the folder of the program, native, with its trailing "/".
    // A target given as a bare file name is placed there. The host and the
    // dialogs must outlive the module.
    TDownloadApi(IBridgeHost& host, IUserDialogs& dialogs, std::string appFolder);

    void Handle(std::string_view type, const rapidjson::Value& request) override;

    // Strict Base64 (standard alphabet, "=" padding required); blanks and
    // line breaks between the characters are allowed. Anything else raises
    // TBridgeError saying what is wrong.
    static std::string DecodeBase64(std::string_view text);

    // The largest body fetchToBase64 returns: its Base64 text must still fit
    // in one string of the page's script engine.
    static constexpr std::uint64_t kMaxFetchBytes = 256ull * 1024 * 1024;

private:
    // The outcome of one download to a file: the bytes written and the
    // response's media type, or the failure text for the page.
    struct FileTransfer {
        bool success = false;
        std::uint64_t size = 0;
        std::string contentType;
        std::string error;
    };

    void HandleDownloadOperation(const rapidjson::Value& request);
    void DownloadFromUrl(const rapidjson::Value& request);
    void FetchToBase64(const rapidjson::Value& request);
    void DownloadBatch(const rapidjson::Value& request);

    std::string SaveData(const rapidjson::Value& request, const std::string& callbackId);
    std::string BatchResults(const rapidjson::Value& request, const std::string& callbackId);
    // Downloads `url` to `filePath` through a temporary file; never raises.
    FileTransfer TransferToFile(const std::string& url, const std::string& filePath, bool overwrite,
                                std::int64_t timeoutMs) const;
    // A target path from the page: "\" or "/" separators; a bare file name
    // goes into the application folder, any other path is used as given.
    std::filesystem::path LocalPath(std::string_view filePath) const;

    IBridgeHost& FHost;
    IUserDialogs& FDialogs;
    const std::string FAppFolder;
};

} // namespace tessaloom
