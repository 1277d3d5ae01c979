// The identity of a booked journey, so that the same crossing read twice,
// or written with other letter case, is stored once.
#pragma once

#include <string>
#include <string_view>

namespace quellmar::core {

// SHA-256 (64 lower-case hex digits) of the five parts joined by "|" and
// fully case-folded (ß -> ss), without any other normalisation.
std::string journey_key(std::string_view booking_number, std::string_view departure_date,
                        std::string_view departure_time, std::string_view origin,
                        std::string_view destination);

// Full Unicode case folding of UTF-8 text; invalid sequences become U+FFFD first.
std::string case_fold(std::string_view text);

}  // namespace quellmar::core
