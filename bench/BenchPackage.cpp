/*
 * Builds the benchmark packages: seeded generators write text and binary files under a per-process
 * temporary folder, then Build writes a config and packs that app folder onto a copy of a host
 * program with pack::Pack. The same call therefore yields the same bytes on every run. NewFolder
 * must come first because it empties the folder, and Build comes last because it sets the
 * executable path; the destructor removes the folder.
 */
#include "BenchPackage.h"

#include "Packager.h"

#include <unistd.h>
#include <fstream>
#include <random>
#include <string>

namespace tessaloom::bench {
namespace fs = std::filesystem;

namespace {

// Appends words from the list, each with a space after it, and one time in 25 a number up to
// 99999, until the text reaches size; then it cuts to exactly size. The reserve of size + 16
// covers the overshoot: 8 for "callback", 1 for the space and 5 for the digits.
std::string RandomText(std::mt19937_64& random, std::size_t size) {
    static const char* const kWords[] = {"function", "return", "const",    "let",     "window", "document", "element",
                                         "style",    "color",  "margin",   "padding", "value",  "render",   "update",
                                         "state",    "props",  "callback", "promise", "=>",     "{",        "}",
                                         "(",        ")",      ";",        "\n"};
    std::string text;
    text.reserve(size + 16);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> digit(0, 99999);
    while (text.size() < size) {
        text += kWords[pick(random)];
        text += ' ';
        if (pick(random) == 0) text += std::to_string(digit(random));
    }
    text.resize(size);
    return text;
}

std::string RandomBytes(std::mt19937_64& random, std::size_t size) {
    std::string bytes(size, '\0');
    // Each 64-bit draw fills eight bytes, lowest byte first; the inner bound stops at size when
    // size is not a multiple of 8.
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t v = random();
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<char>(v >> (8 * k));
    }
    bytes[0] = '\xFF'; // never valid UTF-8: binary for sure
    return bytes;
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void Build(BenchPackage& package, const std::vector<std::string>& encryptPatterns,
           const fs::path& hostProgram = TESSALOOM_HOST_PROGRAM) {
    // The config's contentHash is kContentId, the same id the benchmarks pass to the stores that
    // load the package.
    const fs::path config = package.folder / "config.json";
    Write(config, std::string(R"({"project": {"guid": "{G}", "contentHash": ")") + kContentId +
                      R"(", "homePage": "index.html"}})");
    pack::PackOptions options;
    options.hostProgram = hostProgram;
    options.inputFolder = package.folder / "app";
    options.configFile = config;
    options.output = package.folder / "out" / "Package";
    options.encryptPatterns = encryptPatterns;
    // The output's parent folder has to exist before Pack writes the executable there.
    fs::create_directories(package.folder / "out");
    pack::Pack(options);
    package.executable = options.output;
}

void NewFolder(BenchPackage& package) {
    package.folder = fs::temp_directory_path() / ("tessaloom-bench-" + std::to_string(getpid()));
    fs::remove_all(package.folder);
}

} // namespace

BenchPackage::~BenchPackage() {
    std::error_code ec;
    // An empty folder means no package was made; errors from the removal are dropped through ec.
    if (!folder.empty()) fs::remove_all(folder, ec);
}

void MakeLargePackage(BenchPackage& package, const fs::path& hostProgram) {
    NewFolder(package);
    std::mt19937_64 random(42);
    const fs::path app = package.folder / "app";
    // Every file goes through add, so the byte and file totals always match what was written.
    const auto add = [&](const std::string& name, const std::string& bytes) {
        Write(app / name, bytes);
        package.uncompressedBytes += bytes.size();
        ++package.fileCount;
    };
    add("index.html", "<!DOCTYPE html><title>bench</title>" + RandomText(random, 20000));
    for (int i = 0; i < 300; ++i)
        add("js/text" + std::to_string(i) + ".js", RandomText(random, 80 * 1024)); // ~23 MiB deflated
    for (int i = 0; i < 150; ++i)
        add("img/bin" + std::to_string(i) + ".png", RandomBytes(random, 215 * 1024)); // ~31 MiB stored
    for (int i = 0; i < 25; ++i)
        add("secret/t" + std::to_string(i) + ".json", RandomText(random, 160 * 1024)); // ~4 MiB encrypted
    for (int i = 0; i < 25; ++i)
        add("secret/b" + std::to_string(i) + ".dat", RandomBytes(random, 160 * 1024)); // ~4 MiB encrypted
    Build(package, {"secret/*"}, hostProgram);
}

void MakeServingPackage(BenchPackage& package) {
    NewFolder(package);
    std::mt19937_64 random(7);
    const fs::path app = package.folder / "app";
    Write(app / "index.html", "<!DOCTYPE html><title>serve</title>");
    Write(app / "text.js", RandomText(random, 100 * 1024));
    Write(app / "big.bin", RandomBytes(random, 10 * 1024 * 1024));
    package.fileCount = 3;
    package.uncompressedBytes = 100 * 1024 + 10 * 1024 * 1024;
    Build(package, {});
}

} // namespace tessaloom::bench
