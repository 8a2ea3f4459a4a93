#pragma once
// A styles port that answers from its fields and writes down what it was
// asked to apply and how it was asked to restart.

#include "bridge/StylesPort.h"
#include "common/HostError.h"

#include <functional>
#include <string>
#include <vector>

namespace tessaloom::test {

class FakeStyles : public IStylesPort {
public:
    std::string ActiveStyle() const override { return Checked(FActive); }
    std::vector<std::string> StyleNames() const override { return Checked(FNames); }
    bool ApplyStyleResource(const std::string& name) override {
        FApplied.push_back("resource " + name);
        Checked(name);
        for (const std::string& known : FNames)
            if (known == name) return true;
        return false;
    }
    bool ApplyStyleFile(const std::filesystem::path& file) override {
        FApplied.push_back("file " + file.string());
        Checked(file);
        return FAcceptsFiles;
    }
    void Restart(const std::vector<std::string>& arguments) override {
        if (FOnRestart) FOnRestart();
        FRestarts.push_back(arguments);
    }

    std::string FActive = "GLOSSY";
    std::vector<std::string> FNames{"GLOSSY"};
    bool FAcceptsFiles = true;
    bool FBroken = false; // every call but Restart raises
    std::function<void()> FOnRestart;
    std::vector<std::string> FApplied;
    std::vector<std::vector<std::string>> FRestarts;

private:
    template <typename Value>
    const Value& Checked(const Value& value) const {
        if (FBroken) throw THostError("The style manager failed");
        return value;
    }
};

} // namespace tessaloom::test
