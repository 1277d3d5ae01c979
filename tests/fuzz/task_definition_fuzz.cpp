// Task definitions come back from schtasks.exe as bytes in whatever encoding
// and shape the Task Scheduler (or whoever edited the task) left. The input
// is those raw bytes: decoded, read as XML, and shown as a listing entry.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/tasks/task_listing.hpp"
#include "core/tasks/task_xml.hpp"
#include "frame/utf8.hpp"
#include "fuzz_support.hpp"

using namespace quellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<std::string> text = core::task_xml_text(fuzz::as_text(data, size));
    if (!text) return 0;
    QUELLMAR_FUZZ_CHECK(frame::is_valid_utf8(*text));
    // A decoded text is UTF-8 already; decoding it again changes nothing.
    if (!text->starts_with("\xEF\xBB\xBF")) QUELLMAR_FUZZ_CHECK(core::task_xml_text(*text) == text);

    pugi::xml_document document;
    if (document.load_buffer(text->data(), text->size())) {
        const pugi::xml_node command = core::xml_local(document, "Command");
        if (command) {
            // Found by local name: the tag is the name itself or ends in ":Command".
            const std::string_view tag = command.name();
            QUELLMAR_FUZZ_CHECK(tag == "Command" || tag.ends_with(":Command"));
        }
        (void)core::xml_element_text(command);
    }

    const std::optional<core::TaskDefinition> definition = core::read_task_definition(*text);
    if (!definition) return 0;
    const core::TaskEntry entry = core::task_entry("Quellmar-Client", *definition, nlohmann::ordered_json::object());
    // The listing reaches the browser as JSON, written the way the web layer
    // writes every answer (a character reference to a lone surrogate gives
    // bytes that are no UTF-8 and are replaced there).
    (void)entry.to_json().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return 0;
}
