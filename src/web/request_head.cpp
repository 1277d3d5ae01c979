/*
 * Looks up header fields by name regardless of ASCII letter case, and cuts the query off the
 * request target to give the path.
 */
#include "web/request_head.hpp"

#include <algorithm>
#include <cctype>

namespace quellmar::web {

std::optional<std::string_view> RequestHead::header(std::string_view name) const {
    for (const auto& [field, value] : fields) {
        // Comparing the lengths first keeps std::equal from reading past the end of the shorter
        // name, and rules out a name that merely begins like another.
        if (field.size() == name.size() &&
            std::equal(field.begin(), field.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

std::string_view RequestHead::path() const {
    const std::string_view whole = target;
    return whole.substr(0, whole.find('?'));
}

}  // namespace quellmar::web
