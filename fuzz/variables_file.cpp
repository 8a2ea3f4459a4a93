// The variables-file reader: the input is loaded as a variables file, and
// the variables it set are read back as the page reads them.
#include "FuzzSupport.h"

#include "bridge/RequestReader.h"
#include "bridge/VariablesApi.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tessaloom {
namespace {

rapidjson::Document Request(std::string_view type, const std::string& fileName) {
    rapidjson::Document request(rapidjson::kObjectType);
    auto& allocator = request.GetAllocator();
    request.AddMember("type", rapidjson::Value(type.data(), static_cast<rapidjson::SizeType>(type.size()), allocator),
                      allocator);
    request.AddMember("callbackId", "cb", allocator);
    request.AddMember("fileName", rapidjson::Value(fileName.c_str(), allocator), allocator);
    return request;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file;
    file.Replace(fuzz::AsText(data, size));
    fuzz::NullHost host;
    // The application folder is never written: only the memory file is read.
    TVariablesApi variables(host, "/nonexistent/");
    variables.Handle("web.variables.loadVariables", Request("web.variables.loadVariables", file.Path().string()));
    variables.Handle("web.variables.getAllVars", Request("web.variables.getAllVars", {}));
    return 0;
}

} // namespace tessaloom
