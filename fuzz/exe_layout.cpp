// The executable-layout locator (PE and ELF) and the resource table, over a
// file holding the input, and the resource table's decoder over the input.
#include "FuzzSupport.h"

#include "content/ExeImage.h"
#include "content/ExeResources.h"
#include "content/OverlayJar.h"

#include <optional>

namespace tessaloom {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file;
    const std::string_view input = fuzz::AsText(data, size);
    file.Replace(input);
    try {
        std::optional<Bytes> overlay;
        ExtractAppendedZipToStream(file.Path(), overlay);
    } catch (const ExeFileError&) {
    }
    try {
        ReadExecutableResources(file.Path());
    } catch (const ExeFileError&) {
    }
    try {
        DecodeResourceTable(input);
    } catch (const ExeFileError&) {
    }
    return 0;
}

} // namespace tessaloom
