#pragma once
// The host's visual styles as the page's style functions see them: the
// style resources the host carries, the active style, and the restart that
// brings a new instance up in another style.

#include <filesystem>
#include <string>
#include <vector>

namespace tessaloom {

class IStylesPort {
public:
    virtual ~IStylesPort() = default;

    // The name of the style the window shows now.
    virtual std::string ActiveStyle() const = 0;
    // The names of the style resources, in the order the host keeps them.
    virtual std::vector<std::string> StyleNames() const = 0;
    // Makes the style resource of that name (compared ignoring case) the
    // active style. False, with the current style left, when there is no
    // such resource or it does not load.
    virtual bool ApplyStyleResource(const std::string& name) = 0;
    // Loads a style file and makes it the active style. False, with the
    // current style left, when the file holds no usable style.
    virtual bool ApplyStyleFile(const std::filesystem::path& file) = 0;
    // Starts a new instance of the program with these arguments after the
    // program's own name, then ends this one without asking its windows.
    virtual void Restart(const std::vector<std::string>& arguments) = 0;
};

} // namespace tessaloom
