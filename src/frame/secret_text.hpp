// A password held only for the one operation that needs it: the text is
// overwritten when the holder goes away, and it is never copied implicitly.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/secure_wipe.hpp"

namespace quellmar::frame {

inline void wipe(std::string& text) noexcept {
    platform::secure_wipe(text.data(), text.capacity());
    text.clear();
}

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string value) : value_(std::move(value)) {}
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    SecretText(SecretText&& other) noexcept : value_(std::move(other.value_)) { wipe(other.value_); }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            wipe(value_);
            value_ = std::move(other.value_);
            wipe(other.value_);
        }
        return *this;
    }
    ~SecretText() { wipe(value_); }

    const std::string& reveal() const noexcept { return value_; }
    std::string_view view() const noexcept { return value_; }
    bool empty() const noexcept { return value_.empty(); }

private:
    std::string value_;
};

}  // namespace quellmar::frame
