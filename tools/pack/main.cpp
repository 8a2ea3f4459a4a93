// tessaloom-pack: makes packaged executables and shows what they hold.

#include "Packager.h"

#include <exception>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;
using namespace tessaloom::pack;

namespace {

// Printed after every usage problem, so it should list exactly the flags that the option loop in
// main accepts.
const char* const kUsage =
    "usage:\n"
    "  tessaloom-pack pack --input FOLDER --config CONFIG.json --output FILE\n"
    "                      [--host PROGRAM] [--encrypt PATTERN]... [--external PATTERN]...\n"
    "                      [--icon PICTURE.png]\n"
    "  tessaloom-pack inspect FILE\n"
    "\n"
    "pack      makes FILE from the host program, the configuration and the folder's files;\n"
    "          the home page and files matching --encrypt are stored encrypted, files\n"
    "          matching --external are written encrypted beside FILE as NAME.pelom.\n"
    "          Patterns are shell patterns over paths relative to FOLDER (\"*.json\").\n"
    "          FILE's folder is made when missing; the .pelom files that the previous\n"
    "          run for FILE wrote (listed in .FILE.externals) and this one does not\n"
    "          are removed. Warnings about values the host will misread go to stderr.\n"
    "          --icon stores a PNG picture as the window and tray icon (resource\n"
    "          RCDATA APPICON); without it the host shows its own icon.\n"
    "inspect   shows the resources, the decrypted configuration and the stored files.\n";

// Prefers a program named "tessaloom" in the folder of this tool's own executable, found through
// the Linux /proc/self/exe link, and falls back to the path fixed at build time in
// TESSALOOM_BUILD_HOST.
fs::path DefaultHost() {
    std::error_code ec;
    // If read_symlink fails it sets ec, and the !ec test below rejects the candidate before
    // is_regular_file can reset ec.
    const fs::path beside = fs::read_symlink("/proc/self/exe", ec).parent_path() / "tessaloom";
    if (!ec && fs::is_regular_file(beside, ec)) return beside;
    return TESSALOOM_BUILD_HOST;
}

// Exit code 2 marks wrong usage, apart from code 1 for a pack or inspect that failed.
int Usage(const std::string& problem) {
    std::cerr << "tessaloom-pack: " << problem << "\n" << kUsage;
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("no command given");
    const std::string command = argv[1];
    // Exceptions thrown by Inspect or Pack end here as one error line on stderr and exit code 1.
    try {
        if (command == "inspect") {
            if (argc != 3) return Usage("inspect takes one file");
            std::cout << Inspect(argv[2]);
            return 0;
        }
        if (command != "pack") return Usage("unknown command: " + command);

        PackOptions options;
        // Every option takes exactly one value, so arguments are read in pairs; "--input src
        // --encrypt *.json" sets inputFolder to "src" and appends "*.json". A repeated
        // single-value flag keeps its last value, while --encrypt and --external accumulate.
        for (int i = 2; i < argc; ++i) {
            const std::string flag = argv[i];
            // A flag in last place, with nothing after it, is a usage error rather than an empty
            // value.
            if (i + 1 >= argc) return Usage("missing value after " + flag);
            const std::string value = argv[++i];
            if (flag == "--input")
                options.inputFolder = value;
            else if (flag == "--config")
                options.configFile = value;
            else if (flag == "--output")
                options.output = value;
            else if (flag == "--host")
                options.hostProgram = value;
            else if (flag == "--encrypt")
                options.encryptPatterns.push_back(value);
            else if (flag == "--external")
                options.externalPatterns.push_back(value);
            else if (flag == "--icon")
                options.iconFile = value;
            else
                return Usage("unknown option: " + flag);
        }
        if (options.inputFolder.empty() || options.configFile.empty() || options.output.empty())
            return Usage("pack needs --input, --config and --output");
        // The host is looked up only when --host was absent.
        if (options.hostProgram.empty()) options.hostProgram = DefaultHost();

        const PackResult result = Pack(options);
        // Warnings reach stderr only when Pack returned; if it threw, they are never shown.
        for (const std::string& warning : result.warnings) std::cerr << "tessaloom-pack: warning: " << warning << "\n";
        std::cout << "Packed " << options.output.string() << ": " << result.archiveEntries << " archive entries ("
                  << result.encryptedEntries << " encrypted), " << result.externalFiles.size() << " external files\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tessaloom-pack: error: " << e.what() << "\n";
        return 1;
    }
}
