// Process entry of the host. It loads the application's configuration from
// its own resources and its packaged files into memory; the window that shows
// them comes next.

#include "common/Text.h"
#include "config/ProjectManager.h"
#include "content/ExeResources.h"
#include "content/MemoryFileStore.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;
using namespace tessaloom;

int main() {
    try {
        const fs::path exe = fs::read_symlink("/proc/self/exe");
        const ExecutableResources resources(exe);
        TProjectManager projectManager(resources);
        if (!projectManager.LoadProjectFromResource("Settings")) {
            std::cerr << "Failed to Load Resource Settings!\n";
            return 1;
        }
        const TProjectItem& project = projectManager.Current();
        TMemoryFileStore store(ContentIdOf(project), exe.parent_path(),
                               [](const std::string& message) { std::cerr << message << '\n'; });
        store.LoadZipFromExeFile(exe);
        store.LoadExternalEncryptedFiles(exe.parent_path());
        std::cout << project.FAppTitle << ": " << store.TextFiles().Count() << " text files, "
                  << store.BinaryFiles().Count() << " binary files; start page " << project.FHomePage << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
