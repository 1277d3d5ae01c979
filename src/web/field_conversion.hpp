// Reading fields of a JSON request body the way the route handlers need them:
// lenient like the browser pages expect (a missing or empty field takes the
// route's fallback), strict where a wrong number would do harm.
#pragma once

#include "frame/json_text.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace quellmar::web {

// The shared conversions, under the names the route handlers know.
using frame::is_truthy;
using frame::python_text;

// A string as it is; absent or false-like values give the fallback; any other
// value its text form.
std::string text_field(const nlohmann::ordered_json& body, std::string_view key, std::string fallback);

// Absent or false-like values give the fallback; numbers are cut toward zero,
// strings must hold a decimal whole number, true counts as 1. Anything else,
// and anything outside the 64-bit range, fails with ValidationError.
std::int64_t whole_number_field(const nlohmann::ordered_json& body, std::string_view key, std::int64_t fallback);

// Absent gives the default; otherwise the value's truthiness ("false" is true).
bool flag_field(const nlohmann::ordered_json& body, std::string_view key, bool default_value);

// An object field: absent or false-like values (null, false, 0, "", [], {})
// give the empty object; any other value that is no object fails.
nlohmann::ordered_json object_field(const nlohmann::ordered_json& body, std::string_view key);

// An id taken from the request path: a decimal whole number, else ValidationError.
std::int64_t path_id(std::string_view component);

// The text after the last "/" of a path.
std::string_view last_path_component(std::string_view path);

}  // namespace quellmar::web
