#pragma once
// The "web.styles" functions of the page API: the page reads the visual
// style, lists the styles the host carries, and changes the style. A change
// takes effect in a new instance of the program, started on the current
// address with the style on its command line; this instance then ends.

#include "bridge/BridgeHost.h"
#include "bridge/BrowserPort.h"
#include "bridge/PageHandlers.h"
#include "bridge/RequestHandler.h"
#include "bridge/StylesPort.h"

#include <string>
#include <vector>

namespace tessaloom {

// The command-line arguments of the new instance: the style switch and its
// value, then "--URL" and the address it opens on. Passed as separate
// arguments, so quotes or blanks in a path or address reach it unharmed.
std::vector<std::string> StyleRestartArguments(const std::string& styleSwitch, const std::string& value,
                                               const std::string& address);

class TStylesApi : public TApiModule<TStylesApi> {
public:
    // `appFolder` is the folder relative style-file paths are taken from.
    TStylesApi(IBridgeHost& host, IStylesPort& styles, const IBrowserPort& browser, std::string appFolder)
        : TApiModule(host), FStyles(styles), FBrowser(browser), FAppFolder(std::move(appFolder)) {}

private:
    friend class TApiModule<TStylesApi>;
    using Handler = void (TStylesApi::*)(const TPageFunction& fn, const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();

    void GetStyle(const TPageFunction& fn, const rapidjson::Value& request);
    void SetStyle(const TPageFunction& fn, const rapidjson::Value& request);
    void ListStyles(const TPageFunction& fn, const rapidjson::Value& request);
    void LoadStyleFromFile(const TPageFunction& fn, const rapidjson::Value& request);

    // The current document's address; empty while the browser is not up.
    std::string CurrentAddress() const;

    IStylesPort& FStyles;
    const IBrowserPort& FBrowser;
    std::string FAppFolder;
};

} // namespace tessaloom
