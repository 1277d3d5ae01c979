// The portal shows some departures one minute late (8:16 for the 8:15
// ferry); the minute rule maps such times back onto the timetable's grid.
#pragma once

#include <string>
#include <string_view>

namespace quellmar::core {

// "H:MM" or "HH:MM" with white space around: a minute leaving remainder 1
// by 5 is lowered by one, written as "HH:MM" (no range check). Any other
// text comes back trimmed ("09:05:00" stays as it is).
std::string online_time(std::string_view value);

}  // namespace quellmar::core
