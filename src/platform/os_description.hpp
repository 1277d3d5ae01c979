// One line that tells support which operating system a report came from:
// its name, release and version as the system itself states them.
#pragma once

#include <string>

namespace quellmar::platform {

// For example "Linux 6.1.0-18-amd64 #1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1".
std::string os_description();

}  // namespace quellmar::platform
