// The booking list names one field in several ways; a crossing's field is
// whichever of its known names carries a plain value first.
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

namespace quellmar::core {

// The text of the first key whose value is present and neither null, "",
// an object nor an array, trimmed; numbers and truth values as Python's
// str() writes them (45, 4.5, True). "" when no key qualifies.
std::string first_value(const nlohmann::ordered_json& item, std::initializer_list<std::string_view> keys);

}  // namespace quellmar::core
