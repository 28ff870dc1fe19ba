#pragma once

#include <memory>
#include <string>

#include "platform/ModuleLoader.h"

namespace kestrova::testing {

// The real dlopen loader, counting the modules that are loaded and not yet freed, so that a
// test can tell that an update unloaded the I/O library.
class CountingModuleLoader final : public platform::ModuleLoader {
  public:
    std::unique_ptr<platform::Module> load(const std::string& fileName) override {
        auto module = real_.load(fileName);
        if (!module) return nullptr;
        return std::make_unique<Counted>(std::move(module), live);
    }

    int live = 0;

  private:
    class Counted final : public platform::Module {
      public:
        Counted(std::unique_ptr<platform::Module> inner, int& live)
            : inner_(std::move(inner)), live_(live) {
            ++live_;
        }
        ~Counted() override {
            if (inner_) --live_;
        }
        void* resolve(const char* name) override {
            return inner_ ? inner_->resolve(name) : nullptr;
        }
        bool release() override {
            if (!inner_) return true;
            const bool released = inner_->release();
            inner_.reset();
            --live_;
            return released;
        }

      private:
        std::unique_ptr<platform::Module> inner_;
        int& live_;
    };

    platform::DlopenModuleLoader real_;
};

}  // namespace kestrova::testing
