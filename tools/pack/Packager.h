#pragma once
// Makes packaged executables from a folder and a configuration document, and
// shows what a packaged executable holds, the way the host sees it.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaloom::pack {

class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PackOptions {
    std::filesystem::path hostProgram;
    std::filesystem::path inputFolder;
    std::filesystem::path configFile;
    std::filesystem::path output;
    // Paths (relative to the input folder, "/"-separated) matching one of
    // these shell patterns are stored encrypted; the home page always is.
    std::vector<std::string> encryptPatterns;
    // Files matching these are written encrypted beside the output as
    // "<name>.pelom" instead of going into the archive.
    std::vector<std::string> externalPatterns;
    // A PNG picture stored as the application's icon; the host shows its own
    // icon when there is none.
    std::filesystem::path iconFile;
};

struct PackResult {
    std::size_t archiveEntries = 0;
    std::size_t encryptedEntries = 0;
    std::vector<std::filesystem::path> externalFiles;
    // Things the host will do differently from what the input seems to ask.
    std::vector<std::string> warnings;
};

// Writes the output (and its external files) completely or not at all, and
// removes the external files that the previous run for the same output
// wrote and this one does not.
PackResult Pack(const PackOptions& options);

// A readable report: resources, decrypted configuration, store entries.
std::string Inspect(const std::filesystem::path& packagedFile);

} // namespace tessaloom::pack
