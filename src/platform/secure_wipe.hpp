// Overwrites memory that held a secret, in a way the compiler may not drop.
#pragma once

#include <cstddef>

namespace quellmar::platform {

void secure_wipe(void* data, std::size_t size) noexcept;

}  // namespace quellmar::platform
