// Field conversion for request bodies. The rules copy those of the browser
// pages' earlier Python back end, so existing pages keep working unchanged.
#include "web/field_conversion.hpp"

#include "frame/errors.hpp"
#include "frame/numbers.hpp"
#include "frame/utf8.hpp"

namespace quellmar::web {
namespace {

using nlohmann::ordered_json;

// A body that is not a JSON object has no fields, so every reader gives its fallback for it.
const ordered_json* find_field(const ordered_json& body, std::string_view key) {
    if (!body.is_object()) return nullptr;
    const auto it = body.find(std::string(key));
    return it == body.end() ? nullptr : &*it;
}

// Marked noreturn, so whole_number_field needs no return statement after calling it.
[[noreturn]] void fail_whole_number(std::string_view key) {
    throw ValidationError("Das Feld \u201E" + std::string(key) + "\u201C muss eine ganze Zahl sein.");
}

}  // namespace

std::string text_field(const ordered_json& body, std::string_view key, std::string fallback) {
    const ordered_json* value = find_field(body, key);
    // A present but false-like value such as "" or 0 also gives the fallback, so an empty form box
    // keeps the route's default.
    if (!value || !is_truthy(*value)) return fallback;
    return python_text(*value);
}

std::int64_t whole_number_field(const ordered_json& body, std::string_view key, std::int64_t fallback) {
    const ordered_json* value = find_field(body, key);
    if (!value || !is_truthy(*value)) return fallback;
    // whole_number_value decides what converts. Anything it refuses fails with the field's name in
    // the message.
    if (const auto number = frame::whole_number_value(*value)) return *number;
    fail_whole_number(key);
}

bool flag_field(const ordered_json& body, std::string_view key, bool default_value) {
    const ordered_json* value = find_field(body, key);
    // Only absence chooses the default: a present null gives false and a present "false" gives
    // true.
    return value ? is_truthy(*value) : default_value;
}

ordered_json object_field(const ordered_json& body, std::string_view key) {
    const ordered_json* value = find_field(body, key);
    if (!value || !is_truthy(*value)) return ordered_json::object();
    if (!value->is_object()) {
        throw ValidationError("Das Feld \u201E" + std::string(key) + "\u201C muss ein JSON-Objekt sein.");
    }
    return *value;
}

std::int64_t path_id(std::string_view component) {
    if (const auto number = frame::parse_whole_number(component)) return *number;
    // The path part is sanitized before it enters the message, since it may hold bytes that are
    // not UTF-8.
    throw ValidationError("Die Kennung \u201E" + frame::sanitize_utf8(std::string(component)) +
                          "\u201C im Pfad ist keine ganze Zahl.");
}

std::string_view last_path_component(std::string_view path) {
    const auto slash = path.rfind('/');
    // "/api/trips/42" gives "42". A path without "/" is returned whole, and a trailing "/" gives
    // an empty text.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace quellmar::web
