// The system's cryptographic random source.
#pragma once

#include <cstddef>
#include <vector>

namespace quellmar::platform {

std::vector<unsigned char> random_bytes(std::size_t count);

}  // namespace quellmar::platform
