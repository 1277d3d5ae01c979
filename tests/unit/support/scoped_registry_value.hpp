// Saves one value below HKEY_CURRENT_USER for the life of a test and puts it
// back after, so a Windows test may set or clear the identity's registry copy.
#pragma once

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "platform/registry.hpp"
#include "platform/wide_text.hpp"

#include <windows.h>

#include <optional>
#include <string>

namespace quellmar::testing {

class ScopedRegistryValue {
public:
    ScopedRegistryValue(std::string subkey, std::string value_name)
        : subkey_(std::move(subkey)), value_name_(std::move(value_name)),
          saved_(platform::read_user_registry_string(subkey_, value_name_)) {}
    ~ScopedRegistryValue() {
        if (saved_) platform::write_user_registry_string(subkey_, value_name_, *saved_);
        else clear();
    }
    ScopedRegistryValue(const ScopedRegistryValue&) = delete;
    ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

    void set(const std::string& value) { platform::write_user_registry_string(subkey_, value_name_, value); }
    void clear() {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, platform::to_wide(subkey_).c_str(), platform::to_wide(value_name_).c_str());
    }
    std::optional<std::string> value() const { return platform::read_user_registry_string(subkey_, value_name_); }

private:
    std::string subkey_;
    std::string value_name_;
    std::optional<std::string> saved_;
};

}  // namespace quellmar::testing

#endif  // _WIN32
