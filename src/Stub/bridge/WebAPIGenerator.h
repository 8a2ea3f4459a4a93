#pragma once
// The script that gives every page its `window.web` object: one function per
// native operation, each posting a JSON request (or, for a few, a plain
// message) to the host and settling a Promise when the host's reply script
// calls the callback the function left on `window`.

#include <string>

namespace tessaloom {

class TWebAPIGenerator {
public:
    TWebAPIGenerator() = delete;

    // The whole script, each line ended by CR LF. It depends on nothing, so
    // every call returns the same text; the browser layer runs it at the start
    // of every navigation.
    static std::string GenerateWebAPIJavaScript();
};

} // namespace tessaloom
