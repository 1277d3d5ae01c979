// Picking a field out of a booking-list object by its alternative names.
#include "core/bookings/first_value.hpp"

#include "frame/json_text.hpp"
#include "frame/utf8.hpp"

namespace quellmar::core {

// Keys are tried in the given order, so an earlier name wins even when a later one also has a
// value. A non-object item gives "".
std::string first_value(const nlohmann::ordered_json& item, std::initializer_list<std::string_view> keys) {
    if (!item.is_object()) return {};
    for (const std::string_view key : keys) {
        const auto found = item.find(key);
        if (found == item.end()) continue;
        const nlohmann::ordered_json& value = *found;
        if (value.is_null() || value.is_object() || value.is_array()) continue;
        if (value.is_string() && value.get_ref<const std::string&>().empty()) continue;
        // Trimming happens only after a key is chosen, so a string of only blanks returns ""
        // instead of falling through to the next key.
        return frame::trim_unicode(frame::python_text(value));
    }
    return {};
}

}  // namespace quellmar::core
