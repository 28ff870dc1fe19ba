#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace kestrova::testing {

// Sets environment variables for one test and puts the old values back afterwards. On
// Windows an empty value removes the variable (the C library there cannot hold one).
class EnvironmentGuard {
  public:
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        apply(name, value);
    }
    ~EnvironmentGuard() {
        for (const auto& [name, value] : saved_) apply(name, value);
    }

  private:
    static void apply(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
        _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
#endif
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace kestrova::testing
