/*
 * Tests parse_command_line through a helper that captures its standard output and error streams,
 * then checks the options or exit status it returns. Refused input must give no options, status 2,
 * the specific message and the usage text on the error stream, and nothing on output. Help gives
 * status 0 with the usage on output. Accepted input is checked for the port bounds, the flags and
 * the frontend address derived from the options.
 */
#include "web/command_line.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace quellmar::web {
namespace {

struct Parsed {
    CommandLineOutcome outcome;
    std::string out;
    std::string err;
};

// Each call gets fresh streams, so one case's text cannot leak into the next.
Parsed parse(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    CommandLineOutcome outcome = parse_command_line(arguments, out, err);
    return {outcome, out.str(), err.str()};
}

TEST(CommandLine, RefusesWithUsageAndStatusTwo) {
    struct Case { std::vector<std::string> arguments; std::string message; };
    // Messages are matched as substrings of the error text. Out-of-range numbers name the range,
    // and non-integers, including one too large for any integer type, report "keine ganze Zahl". A
    // missing value, an unknown option or a stray argument must be named in the message.
    const Case cases[] = {
        {{"--port", "1023"}, "Der Port muss zwischen 1024 und 65535 liegen."},
        {{"--port", "65536"}, "Der Port muss zwischen 1024 und 65535 liegen."},
        {{"--port", "-8765"}, "Der Port muss zwischen 1024 und 65535 liegen."},
        {{"--port", "99999999999999999999"}, "keine ganze Zahl"},
        {{"--port", "87.5"}, "keine ganze Zahl"},
        {{"--port", "8_765"}, "keine ganze Zahl"},
        {{"--port"}, "--port"},
        {{"--gibt-es-nicht"}, "--gibt-es-nicht"},
        {{"überzählig"}, "überzählig"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.arguments);
        EXPECT_FALSE(parsed.outcome.options) << c.message;
        EXPECT_EQ(parsed.outcome.exit_status, 2) << c.message;
        EXPECT_NE(parsed.err.find(c.message), std::string::npos) << parsed.err;
        // Finding the --frontend-url option in the error text shows that the usage was printed
        // along with the message.
        EXPECT_NE(parsed.err.find("--frontend-url"), std::string::npos) << "usage text missing";
        EXPECT_EQ(parsed.out, "");
    }
}

TEST(CommandLine, AcceptsTheEndsOfThePortRangeAndTheFlags) {
    // Both ends, 1024 and 65535, are accepted, and " 8766 " shows that blanks around the number
    // are trimmed before conversion.
    for (const auto& [text, port] : {std::pair{"1024", 1024}, {"65535", 65535}, {" 8766 ", 8766}}) {
        const Parsed parsed = parse({"--port", text});
        ASSERT_TRUE(parsed.outcome.options) << parsed.err;
        EXPECT_EQ(parsed.outcome.options->port, port);
    }
    const Parsed parsed = parse({"--no-browser", "--frontend-url", "http://127.0.0.1:5173/"});
    ASSERT_TRUE(parsed.outcome.options);
    EXPECT_TRUE(parsed.outcome.options->no_browser);
    EXPECT_FALSE(parsed.outcome.options->client_check);
    EXPECT_EQ(parsed.outcome.options->port, DEFAULT_PORT);
    EXPECT_EQ(frontend_address(*parsed.outcome.options), "http://127.0.0.1:5173/");
}

TEST(CommandLine, ClientCheckIsAFlag) {
    const Parsed parsed = parse({"--client-check"});
    ASSERT_TRUE(parsed.outcome.options) << parsed.err;
    EXPECT_TRUE(parsed.outcome.options->client_check);
}

TEST(CommandLine, BlankFrontendAddressOpensTheLoopbackRoot) {
    const Parsed parsed = parse({"--frontend-url", "   ", "--port", "9000"});
    ASSERT_TRUE(parsed.outcome.options);
    EXPECT_EQ(frontend_address(*parsed.outcome.options), "http://127.0.0.1:9000/");
}

TEST(CommandLine, HelpEndsWithStatusZero) {
    // Help is not a refusal: it gives no options and status 0, and the usage goes to standard
    // output.
    for (const std::string flag : {"-h", "--help"}) {
        const Parsed parsed = parse({flag});
        EXPECT_FALSE(parsed.outcome.options);
        EXPECT_EQ(parsed.outcome.exit_status, 0);
        EXPECT_NE(parsed.out.find("--no-browser"), std::string::npos);
    }
}

}  // namespace
}  // namespace quellmar::web
