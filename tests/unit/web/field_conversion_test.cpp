// Expected text forms were taken from Python 3.11's str() and json.dumps.
#include "web/field_conversion.hpp"

#include "frame/errors.hpp"

#include <gtest/gtest.h>

namespace quellmar::web {
namespace {

using nlohmann::ordered_json;

// A body {key: <value>}, or {} when value_json is empty.
ordered_json body_with(const std::string& value_json, const std::string& key = "k") {
    // With an empty value_json the key is left out entirely, so an absent field is tested apart
    // from a JSON null.
    ordered_json body = ordered_json::object();
    if (!value_json.empty()) body[key] = ordered_json::parse(value_json);
    return body;
}

// Every value that counts as missing for text and whole-number fields.
const std::string FALSE_LIKE[] = {"", "null", "false", "0", "0.0", "-0.0", "\"\"", "[]", "{}"};

// Booleans and null become True, False and None. Whole floats keep ".0". Floats switch to exponent
// form from 1e16 up and below 1e-4, with a sign and at least two exponent digits. Containers are
// dumped compactly with their keys in the given order.
TEST(PythonText, WritesValuesAsPythonsStrDoes) {
    struct Case { std::string json; std::string expected; };
    const Case cases[] = {
        {"true", "True"},
        {"false", "False"},
        {"null", "None"},
        {"45.0", "45.0"},
        {"-0.0", "-0.0"},
        {"0.1", "0.1"},
        {"-3.75", "-3.75"},
        {"123456.789", "123456.789"},
        {"1e15", "1000000000000000.0"},
        {"1e16", "1e+16"},
        {"123456789012345678.0", "1.2345678901234568e+17"},
        {"0.0001", "0.0001"},
        {"1e-5", "1e-05"},
        {"1.5e-7", "1.5e-07"},
        {"5e-324", "5e-324"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        {"-7", "-7"},
        {"18446744073709551615", "18446744073709551615"},
        {"\"F\u00f6hr \"", "F\xC3\xB6hr "},
        {"[1,2.0,\"\u00e4\",null,true,{\"a\":[]}]", "[1,2.0,\"\xC3\xA4\",null,true,{\"a\":[]}]"},
        {"{\"b\": 1, \"a\": 2}", "{\"b\":1,\"a\":2}"},
    };
    // ordered_json keeps an object's key order, so {"b":1,"a":2} must come back with b first.
    for (const auto& c : cases) EXPECT_EQ(python_text(ordered_json::parse(c.json)), c.expected) << c.json;
}

TEST(TextField, FalseLikeValuesTakeTheFallbackOthersTheirTextForm) {
    // Each false-like value takes the fallback "FB", and so does the absent key given by the empty
    // string.
    for (const auto& json : FALSE_LIKE) EXPECT_EQ(text_field(body_with(json), "k", "FB"), "FB") << json;
    struct Case { std::string json; std::string expected; };
    // Non-empty strings are returned as they stand, even "0" and "False", because only the JSON
    // value's own falseness counts. Other values get their text form.
    const Case cases[] = {
        {"\"x\"", "x"}, {"\" \"", " "}, {"\"0\"", "0"}, {"\"False\"", "False"}, {"true", "True"},
        {"45.0", "45.0"}, {"3", "3"}, {"[1]", "[1]"}, {"{\"a\":1}", "{\"a\":1}"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_field(body_with(c.json), "k", "FB"), c.expected) << c.json;
    // A body that is not an object has no fields, so the fallback is returned rather than an
    // error.
    EXPECT_EQ(text_field(ordered_json::array({1}), "k", "FB"), "FB");
}

TEST(WholeNumberField, ConvertsNumbersStringsAndTrue) {
    for (const auto& json : FALSE_LIKE) EXPECT_EQ(whole_number_field(body_with(json), "k", 77), 77) << json;
    struct Case { std::string json; std::int64_t expected; };
    // Floats are cut toward zero: 9.99 gives 9, -9.99 gives -9 and -0.5 gives 0. Strings are
    // trimmed and may carry a sign, true counts as 1, and the largest int64 is kept exactly.
    const Case cases[] = {
        {"8080", 8080},
        {"-12", -12},
        {"9.99", 9},
        {"-9.99", -9},
        {"-0.5", 0},
        {"9.2e18", 9200000000000000000},
        {"\"  12 \"", 12},
        {"\"+3\"", 3},
        {"\"-4\"", -4},
        {"\"0\"", 0},
        {"true", 1},
        {"9223372036854775807", 9223372036854775807},
    };
    for (const auto& c : cases) EXPECT_EQ(whole_number_field(body_with(c.json), "k", 77), c.expected) << c.json;
}

TEST(WholeNumberField, RefusesFractionsLettersContainersAndOverflow) {
    // Strings must hold a plain integer, so "5.0", "1_000" and a blank fail. 9223372036854775808
    // is one past the int64 maximum and fails both as a string and as a number, as do 1e19 and
    // -9.3e18, which lie outside the int64 range.
    const std::string cases[] = {
        "\"5.0\"", "\"abc\"", "\"1_000\"", "\" \"", "\"9223372036854775808\"", "[1]", "{\"a\":1}",
        "9223372036854775808", "1e19", "-9.3e18",
    };
    for (const auto& json : cases) {
        try {
            whole_number_field(body_with(json, "port"), "port", 0);
            ADD_FAILURE() << json;
        } catch (const ValidationError& error) {
            // The message names the field between the German low and high quotes, U+201E and
            // U+201C.
            EXPECT_STREQ(error.what(), "Das Feld \u201Eport\u201C muss eine ganze Zahl sein.") << json;
        }
    }
}

// Only an absent key uses the default; a null that is present counts as false.
TEST(FlagField, AbsentTakesTheDefaultOtherwiseTruthiness) {
    EXPECT_TRUE(flag_field(body_with(""), "k", true));
    EXPECT_FALSE(flag_field(body_with(""), "k", false));
    struct Case { std::string json; bool expected; };
    const Case cases[] = {
        {"null", false}, {"false", false}, {"0", false}, {"0.0", false}, {"-0.0", false}, {"\"\"", false},
        {"[]", false},   {"{}", false},    {"true", true}, {"\"false\"", true}, {"\"0\"", true}, {"\" \"", true},
        {"1", true},     {"-1", true},     {"0.5", true}, {"[0]", true}, {"{\"a\":0}", true},
    };
    for (const auto& c : cases) {
        // The default passed is the opposite of the expected result, which shows the result comes
        // from the value and not from the default.
        EXPECT_EQ(flag_field(body_with(c.json), "k", !c.expected), c.expected) << c.json;
    }
}

}  // namespace
}  // namespace quellmar::web

namespace quellmar::web {
namespace {

// Every false-like value yields an empty object, as the absent key does. A real object is returned
// as it is, and any other truthy value that is not an object raises ValidationError.
TEST(ObjectField, FalseLikeValuesGiveTheEmptyObjectOtherNonObjectsFail) {
    using nlohmann::ordered_json;
    for (const char* body : {R"({})", R"({"sailing": null})", R"({"sailing": false})", R"({"sailing": []})",
                             R"({"sailing": {}})", R"({"sailing": 0})", R"({"sailing": ""})"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(ordered_json::object(), object_field(ordered_json::parse(body), "sailing"));
    }
    EXPECT_EQ(ordered_json::parse(R"({"origin":"DEDAG"})"),
              object_field(ordered_json::parse(R"({"sailing": {"origin": "DEDAG"}})"), "sailing"));
    for (const char* body : {R"({"sailing": "x"})", R"({"sailing": 3})", R"({"sailing": [1]})", R"({"sailing": true})"}) {
        SCOPED_TRACE(body);
        EXPECT_THROW(object_field(ordered_json::parse(body), "sailing"), ValidationError);
    }
}

TEST(PathId, WholeNumbersOnly) {
    // Accepts a signed decimal up to the int64 maximum. Trailing text, fractions, overflow, empty
    // text and percent-escaped text are refused.
    EXPECT_EQ(12, path_id("12"));
    EXPECT_EQ(-3, path_id("-3"));
    EXPECT_EQ(9223372036854775807LL, path_id("9223372036854775807"));
    for (const char* text : {"", "abc", "1.5", "9223372036854775808", "12abc", "%31"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(path_id(text), ValidationError);
    }
}

TEST(LastPathComponent, TextAfterTheLastSlash) {
    // Returns the text after the last slash, which is empty when the path ends in a slash.
    EXPECT_EQ("abc", last_path_component("/api/jobs/abc"));
    EXPECT_EQ("", last_path_component("/api/jobs/"));
    EXPECT_EQ("7", last_path_component("/api/watches/x/7"));
}

}  // namespace
}  // namespace quellmar::web
