// Forwards to the frame, which owns the stored copies and their repair.
#include "core/identity/ensure_installation_id.hpp"

#include "frame/identity.hpp"

namespace quellmar::core {

std::string ensure_installation_id() { return frame::get_installation_id(); }

}  // namespace quellmar::core
