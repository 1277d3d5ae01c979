// How JSON values read as text and as truth values. Request fields and the
// settings file both follow the conversions of the earlier Python back end,
// so the rules live here once for every layer.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace quellmar::frame {

// A value's text form: scalars as Python's str() writes them (True, None,
// 45.0, 1e+16), arrays and objects as compact JSON.
std::string python_text(const nlohmann::ordered_json& value);

// False for null, false, zero, "", [] and {}; true for everything else.
bool is_truthy(const nlohmann::ordered_json& value);

// A value as Python's int() reads it, within 64 bits: integers as they are,
// other numbers cut toward zero, true and false as 1 and 0, strings through
// parse_whole_number. nullopt for null, containers, bad strings and values
// out of range.
std::optional<std::int64_t> whole_number_value(const nlohmann::ordered_json& value);

}  // namespace quellmar::frame
