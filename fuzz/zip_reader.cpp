// The ZIP reader over any bytes: the directory, then every entry's data.
#include "FuzzSupport.h"

#include "content/ZipReader.h"

namespace tessaloom {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const ZipReader zip(Bytes::Copy(fuzz::AsText(data, size)));
        for (const ZipEntry& entry : zip.Entries()) {
            try {
                zip.Read(entry);
            } catch (const ZipError&) {
            }
        }
    } catch (const ZipError&) {
    }
    return 0;
}

} // namespace tessaloom
