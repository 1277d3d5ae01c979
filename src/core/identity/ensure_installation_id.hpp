// The core library's way to the installation identity, so core code names
// one operation and never the file or registry locations.
#pragma once

#include <string>

namespace quellmar::core {

// Exactly what frame::get_installation_id() gives with its default locations.
std::string ensure_installation_id();

}  // namespace quellmar::core
