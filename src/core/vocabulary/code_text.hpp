// Upper-casing of user input before it is compared with the operator's
// codes. Python-style simple case mapping, so that for example a dotless
// "ı" still matches "I"; the result is only ever compared, never shown.
#pragma once

#include <string>
#include <string_view>

namespace quellmar::core {

std::string upper_for_codes(std::string_view text);

}  // namespace quellmar::core
