// Points the program's data folder into a temporary folder for one test: XDG_DATA_HOME and the
// executable name are set, and put back afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "core/clsMakeSpecialFolder.h"
#include "tests/core/FileTestSupport.h"

namespace kmtest {

class DataHomeScope {
public:
    explicit DataHomeScope(const std::string& exeName = "KM5568") : savedExe_(gAppExeName) {
        if (const char* env = std::getenv("XDG_DATA_HOME")) savedEnv_ = env;
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        gAppExeName = exeName;
    }
    ~DataHomeScope() {
        if (savedEnv_) {
            ::setenv("XDG_DATA_HOME", savedEnv_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        gAppExeName = savedExe_;
    }
    std::string dataHome() const { return home_.path(); }
    // The program's data folder, with its trailing "/".
    std::string programFolder() const { return home_ / ("Zendal/" + gAppExeName + "/"); }

private:
    TempFolder home_;
    std::string savedExe_;
    std::optional<std::string> savedEnv_;
};

}  // namespace kmtest
