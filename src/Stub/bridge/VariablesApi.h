#pragma once
// The "web.variables" functions of the page API: named text variables that
// outlive navigations and reloads for as long as the module lives (the main
// window owns it), and that the page can save to a variables file and load
// back.

#include "bridge/BridgeHost.h"
#include "bridge/PageHandlers.h"
#include "bridge/RequestHandler.h"
#include "bridge/ScriptReply.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace tessaloom {

class TRequestReader;

class TVariablesApi : public TApiModule<TVariablesApi> {
public:
    // `appFolder`: the folder of the program, native, with its trailing "/";
    // relative file names from the page are taken from there.
    TVariablesApi(IBridgeHost& host, std::string appFolder);

private:
    friend class TApiModule<TVariablesApi>;
    using Handler = void (TVariablesApi::*)(const TPageFunction& fn, const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();

    void SetVar(const TPageFunction& fn, const rapidjson::Value& request);
    void GetVar(const TPageFunction& fn, const rapidjson::Value& request);
    void GetAllVars(const TPageFunction& fn, const rapidjson::Value& request);
    void SaveVariables(const TPageFunction& fn, const rapidjson::Value& request);
    void LoadVariables(const TPageFunction& fn, const rapidjson::Value& request);
    void ClearVariables(const TPageFunction& fn, const rapidjson::Value& request);

    // Applies the lines of a variables file; returns how many set a variable.
    std::size_t ApplyVariablesFile(std::string_view bytes);

    const std::string FAppFolder;
    // Sorted by name: the page is promised no order, and a fixed one makes
    // saved files comparable from one save to the next.
    std::map<std::string, std::string> FVariables;
};

} // namespace tessaloom
