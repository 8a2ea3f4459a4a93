#pragma once
// The "web.registry" functions of the page API: string values under keys of
// the current user's registry. Every call works on the user's own registry
// (the page's rootKey is not read) and writes plain strings (nor is its
// valueType): a page written for another root gets the same answers here.

#include "bridge/BridgeHost.h"
#include "bridge/PageHandlers.h"
#include "bridge/RequestHandler.h"

namespace tessaloom {

class IRegistry;

class TRegistryApi : public TApiModule<TRegistryApi> {
public:
    // The registry must outlive the module.
    TRegistryApi(IBridgeHost& host, IRegistry& registry);

private:
    friend class TApiModule<TRegistryApi>;
    using Handler = void (TRegistryApi::*)(const TPageFunction& fn, const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();

    void ReadValue(const TPageFunction& fn, const rapidjson::Value& request);
    void WriteValue(const TPageFunction& fn, const rapidjson::Value& request);
    void DeleteValue(const TPageFunction& fn, const rapidjson::Value& request);
    void KeyExists(const TPageFunction& fn, const rapidjson::Value& request);
    void DeleteKey(const TPageFunction& fn, const rapidjson::Value& request);
    void ValueExists(const TPageFunction& fn, const rapidjson::Value& request);

    IRegistry& FRegistry;
};

// The text with every CR LF, then every remaining CR, turned into LF.
std::string NormalizeLineEnds(std::string_view text);

} // namespace tessaloom
