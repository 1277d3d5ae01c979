// The single-instance lock of the interactive program; the platform seam does
// the system's part, this layer only supplies where lock files belong.
#include "frame/single_instance.hpp"

#include "frame/locations.hpp"
#include "platform/single_instance_lock.hpp"

namespace quellmar::frame {

std::optional<long> acquire_single_instance(std::string_view name) {
    return platform::acquire_instance_lock(name, data_root());
}

}  // namespace quellmar::frame
