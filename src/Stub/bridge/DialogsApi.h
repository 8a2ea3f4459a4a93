#pragma once
// The "web.dialogs" functions of the page API: the system's dialogs for a file
// to open, a file name to save under and a folder. They only choose a path;
// the page reads or writes through its other functions.

#include "bridge/BridgeHost.h"
#include "bridge/PageHandlers.h"
#include "bridge/RequestHandler.h"

namespace tessaloom {

class TDialogsApi : public TApiModule<TDialogsApi> {
public:
    TDialogsApi(IBridgeHost& host, IFileDialogs& dialogs) : TApiModule(host), FDialogs(dialogs) {}

private:
    friend class TApiModule<TDialogsApi>;
    using Handler = void (TDialogsApi::*)(const TPageFunction& fn, const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();

    void OpenFile(const TPageFunction& fn, const rapidjson::Value& request);
    void SaveFile(const TPageFunction& fn, const rapidjson::Value& request);
    void SelectFolder(const TPageFunction& fn, const rapidjson::Value& request);

    IFileDialogs& FDialogs;
};

} // namespace tessaloom
