// The gateway's answers to the enter, login and timetable steps are read by
// the client without any trust in their shape. The input holds the three
// answer bodies separated by lines "@@"; missing parts are empty answers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/gateway/gateway_client.hpp"
#include "frame/errors.hpp"
#include "frame/utf8.hpp"
#include "fuzz_support.hpp"

using namespace quellmar;

namespace {

constexpr std::string_view SEPARATOR = "\n@@\n";

std::vector<std::string> split_answers(std::string_view raw) {
    std::vector<std::string> parts;
    while (parts.size() < 2) {
        const auto at = raw.find(SEPARATOR);
        if (at == std::string_view::npos) break;
        parts.emplace_back(raw.substr(0, at));
        raw.remove_prefix(at + SEPARATOR.size());
    }
    parts.emplace_back(raw);
    while (parts.size() < 3) parts.emplace_back();
    return parts;
}

// Plays back the answers in order, each with status 200.
class ScriptedSession : public core::GatewaySession {
public:
    explicit ScriptedSession(std::vector<std::string> answers) : answers_(std::move(answers)) {}

    core::GatewayResponse post(std::string_view, const core::FormFields& fields) override {
        for (const auto& [name, value] : fields) {
            // Form fields go out as ASCII-only JSON.
            for (const char c : value) QUELLMAR_FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
            (void)name;
        }
        core::GatewayResponse response;
        response.status = 200;
        response.reason = "OK";
        response.body = next_ < answers_.size() ? answers_[next_] : std::string();
        ++next_;
        return response;
    }

private:
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::isolate_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> answers = split_answers(fuzz::as_text(data, size));

    core::GatewayClientServices services;
    services.new_session = [&] { return std::make_unique<ScriptedSession>(answers); };
    services.read_credential = [](std::string_view) {
        return core::Credential{"fahrgast@example.org", frame::SecretText(std::string("geheim"))};
    };
    services.pause = [](std::chrono::duration<double>) {};
    services.new_uuid = [] { return std::string("00000000-0000-4000-8000-000000000000"); };

    core::GatewayClient client(core::AccountRole::SCHEDULE, "Quellmar-Fahrplankonto", services);
    using namespace std::chrono;
    try {
        const auto rows = client.fetch_timetable("DEDAG", "DEWYK", year_month_day{year{2026}, July, day{17}});
        QUELLMAR_FUZZ_CHECK(client.auth().has_value());
        for (const core::SailingRow& row : rows) {
            QUELLMAR_FUZZ_CHECK(row.date == "2026-07-17" && row.origin == "DEDAG" && row.destination == "DEWYK");
            QUELLMAR_FUZZ_CHECK(!row.status.empty());
            QUELLMAR_FUZZ_CHECK(frame::trim_unicode(row.departure_time) == row.departure_time);
            QUELLMAR_FUZZ_CHECK(frame::is_valid_utf8(row.status) && frame::is_valid_utf8(row.vessel_name));
        }
    } catch (const Error&) {
        // A refused step or an answer of unknown shape.
    } catch (const nlohmann::json::parse_error&) {
        // An answer that is no JSON at all: the callers report the parser's message.
    } catch (const nlohmann::json::out_of_range& error) {
        // The parser's other refusal: a number beyond the double range.
        QUELLMAR_FUZZ_CHECK(error.id == 406);
    }
    return 0;
}
