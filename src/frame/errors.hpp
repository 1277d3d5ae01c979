// The one error hierarchy of the program. Every error carries one complete
// German sentence for the user; the web frame alone turns the family into
// an HTTP status (PermissionError -> 403, everything else -> 400).
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace quellmar {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message,
                   std::source_location where = std::source_location::current())
        : std::runtime_error(message), where_(where) {}

    virtual const char* kind() const noexcept { return "Error"; }
    const std::source_location& where() const noexcept { return where_; }

private:
    std::source_location where_;
};

// Refused origin or token, account-role violation, access denied by the system.
class PermissionError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "PermissionError"; }
};

// Input that does not meet a rule: a bad field, an unknown route, a bad date.
class ValidationError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "ValidationError"; }
};

class NotFoundError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "NotFoundError"; }
};

// A failure of the operating system or a platform service, with its code
// (for example 1168 for a credential that does not exist).
class SystemError : public Error {
public:
    SystemError(const std::string& message, long code,
                std::source_location where = std::source_location::current())
        : Error(message, where), code_(code) {}

    const char* kind() const noexcept override { return "SystemError"; }
    long code() const noexcept { return code_; }

private:
    long code_;
};

}  // namespace quellmar
