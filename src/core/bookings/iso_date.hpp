// Travel days arrive from the booking list in German and ISO forms; this
// turns each into the ISO text the journeys are stored and compared under.
#pragma once

#include <string>
#include <string_view>

namespace quellmar::core {

// The trimmed text read as D.M.YYYY, then YYYY-M-D, then D.M.YY (day and
// month with one or two digits, YY 69..99 -> 19xx, 00..68 -> 20xx), as
// "YYYY-MM-DD" of the first form that is a real calendar day; "" otherwise.
std::string iso_date(std::string_view value);

}  // namespace quellmar::core
