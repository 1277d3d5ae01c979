// The task action is one command-line string that Windows later splits again
// with the C runtime's parser; this writes parts so that they come back intact.
#pragma once

#include <string>
#include <vector>

namespace quellmar::core {

// Quotes a part that is empty or holds a blank or tab; a double quote becomes
// \" with the backslashes before it doubled, and the backslashes at the end of
// a quoted part are doubled. Parts are separated by one blank.
std::string join_command_line(const std::vector<std::string>& parts);

}  // namespace quellmar::core
