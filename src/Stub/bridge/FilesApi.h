#pragma once
// The "web.files" functions that work on single files: test, read, write,
// copy, move, delete and measure files on disk, and copy a file out of the
// in-memory store onto disk. The transfers of the namespace are elsewhere.

#include "bridge/BridgeHost.h"
#include "bridge/PageHandlers.h"
#include "bridge/RequestHandler.h"
#include "bridge/ScriptReply.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessaloom {

class TMemoryFileStore;
class TRequestReader;

class TFilesApi : public TApiModule<TFilesApi> {
public:
    // `appFolder`: the folder of the program, native, with its trailing "/";
    // relative paths from the page are taken from there. `store` is only read
    // and must outlive the module.
    TFilesApi(IBridgeHost& host, std::string appFolder, const TMemoryFileStore& store);

private:
    friend class TApiModule<TFilesApi>;
    using Handler = void (TFilesApi::*)(const TPageFunction& fn, const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();

    void FileExists(const TPageFunction& fn, const rapidjson::Value& request);
    void WriteTextFile(const TPageFunction& fn, const rapidjson::Value& request);
    void ReadTextFile(const TPageFunction& fn, const rapidjson::Value& request);
    void DeleteFile(const TPageFunction& fn, const rapidjson::Value& request);
    void FileErase(const TPageFunction& fn, const rapidjson::Value& request);
    // deleteFile and fileErase differ only in the member and one text.
    void RemoveFile(const TPageFunction& fn, const rapidjson::Value& request, std::string_view member,
                    std::string_view stillThereText);
    void FileCopy(const TPageFunction& fn, const rapidjson::Value& request);
    void FileRename(const TPageFunction& fn, const rapidjson::Value& request);
    void FileSize(const TPageFunction& fn, const rapidjson::Value& request);
    void ExtractFileFromVFS(const TPageFunction& fn, const rapidjson::Value& request);

    std::string Resolve(std::string_view path) const;

    const std::string FAppFolder;
    const TMemoryFileStore& FStore;
};

} // namespace tessaloom
