// The operating system line from uname(): system name, release and version.
#include "platform/os_description.hpp"

#include <sys/utsname.h>

namespace quellmar::platform {

std::string os_description() {
    struct utsname names {};
    if (::uname(&names) != 0) return "unbekanntes System";
    return std::string(names.sysname) + " " + names.release + " " + names.version;
}

}  // namespace quellmar::platform
