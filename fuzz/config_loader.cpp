// The configuration loader: the input is the decrypted document, encrypted
// the way the packaging tool does it so that the loader sees it as written.
#include "FuzzSupport.h"

#include "config/ProjectManager.h"
#include "content/ExeResources.h"
#include "content/HTMLEncryption.h"

namespace tessaloom {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string password = "fuzz password";
    // A fixed IV keeps every run of an input the same.
    const std::string settings =
        THTMLEncryption::EncryptWithIv(fuzz::AsText(data, size), password, {1, 2, 3, 4, 5, 6, 7, 8});
    const ResourceList resources({{"RCDATA", "SETTINGS", settings},
                                  {"RCDATA", "WEBVIEW2LOADER_VER", THTMLEncryption::ScramblePassword(password)}});
    TProjectManager manager(resources);
    manager.LoadProjectFromResource("SETTINGS");
    ContentIdOf(manager.Current());
    return 0;
}

} // namespace tessaloom
