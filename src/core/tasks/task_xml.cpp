// Decoding is strict for UTF-16 (an odd byte count or a lone surrogate makes
// the definition unreadable) and forgiving for UTF-8, as the listing needs.
#include "core/tasks/task_xml.hpp"

#include "frame/utf8.hpp"

namespace quellmar::core {
namespace {

std::optional<std::string> decode_utf16(std::string_view bytes, bool little_endian) {
    // An odd byte count cannot hold whole 16-bit units and is refused before anything is read.
    if (bytes.size() % 2 != 0) return std::nullopt;
    const auto unit_at = [&](std::size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // For example, bytes 41 00 read as 0x0041 little-endian and as 0x4100 big-endian.
        return little_endian ? (second << 8 | first) : (first << 8 | second);
    };
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char32_t unit = unit_at(i);
        // A low surrogate reached here has no high surrogate before it, so it is lone and makes
        // the text unreadable.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate needs two more bytes for its partner; at the end of the input it is
            // refused.
            if (i + 3 >= bytes.size()) return std::nullopt;
            const char32_t low = unit_at(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            frame::append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            // Together with the loop's own step, this moves past both units of the pair.
            i += 2;
            continue;
        }
        frame::append_utf8(text, unit);
    }
    return text;
}

std::string_view local_part(std::string_view tag) {
    // The last colon counts, so "task:Command" gives "Command", and a tag without a colon stays
    // whole.
    const std::size_t colon = tag.rfind(':');
    return colon == std::string_view::npos ? tag : tag.substr(colon + 1);
}

bool has_local_name(const pugi::xml_node& node, std::string_view local_name) {
    return node.type() == pugi::node_element && local_part(node.name()) == local_name;
}

}  // namespace

std::optional<std::string> task_xml_text(std::string_view raw) {
    // Input shorter than two bytes cannot carry a mark and is treated as UTF-8.
    if (raw.size() >= 2) {
        const auto first = static_cast<unsigned char>(raw[0]);
        const auto second = static_cast<unsigned char>(raw[1]);
        if (first == 0xFF && second == 0xFE) return decode_utf16(raw.substr(2), true);
        if (first == 0xFE && second == 0xFF) return decode_utf16(raw.substr(2), false);
    }
    // Without a UTF-16 mark the result is never none; invalid bytes are replaced instead.
    return frame::sanitize_utf8(raw);
}

pugi::xml_node xml_local(const pugi::xml_node& root, std::string_view local_name) {
    // The root is tested first because find_node looks only at descendants.
    if (has_local_name(root, local_name)) return root;
    // find_node walks the descendants depth first, which is document order.
    return root.find_node([&](const pugi::xml_node& node) { return has_local_name(node, local_name); });
}

std::optional<std::string> xml_element_text(const pugi::xml_node& element) {
    if (!element) return std::nullopt;
    std::string text;
    bool any = false;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        // Collection stops at the first child element, and comments between texts are skipped. For
        // example, <A>x<!--c-->y<B/>z</A> gives "xy".
        if (child.type() == pugi::node_element) break;
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
            any = true;
        }
    }
    // An element whose texts are all empty is treated like one without text.
    if (!any || text.empty()) return std::nullopt;
    return text;
}

}  // namespace quellmar::core
