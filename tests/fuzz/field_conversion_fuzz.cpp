// Request bodies come from any page the browser runs; the field conversions
// are the first code that looks inside them. The input is a JSON body, and
// the raw bytes double as a path component for the id readers.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "frame/errors.hpp"
#include "frame/utf8.hpp"
#include "fuzz_support.hpp"
#include "web/field_conversion.hpp"

using nlohmann::ordered_json;
using namespace quellmar;

namespace {

const std::string FALLBACK = "\x01" "fallback";

template <typename Read>
void expect_value_or_validation_error(Read&& read) {
    try {
        read();
    } catch (const ValidationError& error) {
        QUELLMAR_FUZZ_CHECK(frame::is_valid_utf8(error.what()));
    }
}

void check_field(const ordered_json& body, const std::string& key) {
    const std::string text = web::text_field(body, key, FALLBACK);
    QUELLMAR_FUZZ_CHECK(frame::is_valid_utf8(text));
    const ordered_json* value = body.is_object() && body.contains(key) ? &body.at(key) : nullptr;
    if (value && value->is_string() && !value->get_ref<const std::string&>().empty()) {
        QUELLMAR_FUZZ_CHECK(text == value->get_ref<const std::string&>());
    }

    expect_value_or_validation_error([&] {
        const std::int64_t number = web::whole_number_field(body, key, 7);
        // A number read from a body reads back the same from its decimal text.
        ordered_json again;
        again[key] = std::to_string(number);
        QUELLMAR_FUZZ_CHECK(number == 0 || web::whole_number_field(again, key, 7) == number);
    });

    // An absent field takes the default; a present one ignores it.
    const bool with_true = web::flag_field(body, key, true);
    const bool with_false = web::flag_field(body, key, false);
    QUELLMAR_FUZZ_CHECK(value ? with_true == with_false : (with_true && !with_false));

    expect_value_or_validation_error([&] { QUELLMAR_FUZZ_CHECK(web::object_field(body, key).is_object()); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw = fuzz::as_text(data, size);

    expect_value_or_validation_error([&] {
        const std::int64_t id = web::path_id(raw);
        QUELLMAR_FUZZ_CHECK(web::path_id(std::to_string(id)) == id);
    });
    const std::string_view last = web::last_path_component(raw);
    QUELLMAR_FUZZ_CHECK(last.find('/') == std::string_view::npos);
    QUELLMAR_FUZZ_CHECK(raw.ends_with(last));

    const ordered_json body = ordered_json::parse(raw, nullptr, false);
    if (body.is_discarded()) return 0;
    check_field(body, "absent-field");
    if (body.is_object()) {
        for (const auto& [key, value] : body.items()) check_field(body, key);
    }
    return 0;
}
