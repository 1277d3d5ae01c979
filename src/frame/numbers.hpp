// The one reader of whole numbers typed by users or sent by the browser
// (request fields, path ids, settings): 64 bits, never a silent wrap.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quellmar::frame {

// Optional sign and ASCII digits, Unicode white space allowed around them;
// nullopt for anything else ("5.0", "1_000", "", non-ASCII digits) and for
// values outside the 64-bit range.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

}  // namespace quellmar::frame
