// Expected values were taken from Python 3.11's urllib.parse.
#include "frame/url.hpp"

#include "frame/errors.hpp"

#include <gtest/gtest.h>

namespace quellmar::frame {
namespace {

TEST(Url, SplitsAndJoinsLikeUrllib) {
    // The five expected parts are listed in the order scheme, host with port, path, query and
    // fragment.
    struct Case { std::string url; UrlParts parts; std::string joined; };
    const Case cases[] = {
        {"https://u.example/q/v.json?installation_id=old&b=2#frag",
         {"https", "u.example", "/q/v.json", "installation_id=old&b=2", "frag"},
         "https://u.example/q/v.json?installation_id=old&b=2#frag"},
        {"https://h.example/p", {"https", "h.example", "/p", "", ""}, "https://h.example/p"},
        {"HTTP://Host.Example:8443/a%20b?q=a+b%26c#x?y",
         {"http", "Host.Example:8443", "/a%20b", "q=a+b%26c", "x?y"},
         "http://Host.Example:8443/a%20b?q=a+b%26c#x?y"},
        {"  \thttps://h.example/p\n?a=1", {"https", "h.example", "/p", "a=1", ""}, "https://h.example/p?a=1"},
        {"//netloc/path?q", {"", "netloc", "/path", "q", ""}, "//netloc/path?q"},
        {"/local/path?a=1#f", {"", "", "/local/path", "a=1", "f"}, "/local/path?a=1#f"},
        {"mailto:someone@example.org", {"mailto", "", "someone@example.org", "", ""}, "mailto:someone@example.org"},
        {"http:path", {"http", "", "path", "", ""}, "http:///path"},
        {"https://[::1]:8080/x?a=1", {"https", "[::1]:8080", "/x", "a=1", ""}, "https://[::1]:8080/x?a=1"},
        {"path:80/x", {"path", "", "80/x", "", ""}, "path:80/x"},
        {"1abc:def", {"", "", "1abc:def", "", ""}, "1abc:def"},
        {"https://h.example?q=1", {"https", "h.example", "", "q=1", ""}, "https://h.example?q=1"},
        {"https://h.example#f?x", {"https", "h.example", "", "", "f?x"}, "https://h.example#f?x"},
        {"https://h.example/p?#", {"https", "h.example", "/p", "", ""}, "https://h.example/p"},
    };
    for (const auto& c : cases) {
        const UrlParts parts = split_url(c.url);
        // The input is streamed into each failure message so that a failing row names itself.
        EXPECT_EQ(parts, c.parts) << c.url;
        EXPECT_EQ(join_url(parts), c.joined) << c.url;
    }
}

// A host with only an opening or only a closing bracket throws ValidationError, whereas the
// balanced "[::1]:8080" in the table above splits normally.
TEST(Url, UnbalancedBracketsInTheHostAreRefused) {
    EXPECT_THROW(split_url("https://[::1/x"), ValidationError);
    EXPECT_THROW(split_url("https://::1]/x"), ValidationError);
}

// percent_decode returns raw bytes. The lossy variant also turns bytes that do not form UTF-8 into
// the replacement character, so "%ff%41" gives byte FF then "A" raw, but the replacement character
// then "A" lossily. Broken escapes ("%zz", "%4", a trailing "%") stay literal, "+" is not turned
// into a blank, and hex digits decode in either case.
TEST(Url, PercentDecoding) {
    struct Case { std::string text; std::string bytes; std::string lossy; };
    const Case cases[] = {
        {"a%20b+c", "a b+c", "a b+c"},
        {"%E2%82%AC%e2%82%ac", "\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC\xE2\x82\xAC"},
        {"%zz%4%", "%zz%4%", "%zz%4%"},
        {"%ff%41", "\xFF" "A", "\xEF\xBF\xBD" "A"},
        {"caf\xC3\xA9%C3", "caf\xC3\xA9\xC3", "caf\xC3\xA9\xEF\xBF\xBD"},
        {"%2e%2E/", "../", "../"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode(c.text), c.bytes) << c.text;
        EXPECT_EQ(percent_decode_utf8_lossy(c.text), c.lossy) << c.text;
    }
}

// Letters, digits and "_.-~" always pass; the safe set adds more. Every other byte becomes
// upper-case %XX, one escape per byte, so the bytes C3 A4 become "%C3%A4" and "/" is kept only
// when it is safe.
TEST(Url, PercentEncodingKeepsOnlyUnreservedAndSafeCharacters) {
    struct Case { std::string text; std::string safe; std::string expected; };
    const Case cases[] = {
        {"a b/c?\xC3\xA4~", "/", "a%20b/c%3F%C3%A4~"},
        {"a b/c?", "", "a%20b%2Fc%3F"},
        {"a/b:c", "/:", "a/b:c"},
        {"Az09_.-~", "", "Az09_.-~"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_encode(c.text, c.safe), c.expected) << c.text;
}

// Pairs are split on "&" only, so ";a" stays part of a name. The value starts after the first "="
// ("k=v=w"), and a bare name gets an empty value. Empty segments are skipped, "+" becomes a blank,
// order and repeated names are kept, and decoding is lossy while broken escapes survive.
TEST(Url, FormDecodingKeepsBlankValuesAndOrder) {
    struct Case { std::string query; QueryPairs pairs; };
    const Case cases[] = {
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"x=&y&&z=1", {{"x", ""}, {"y", ""}, {"z", "1"}}},
        {"a+b=c+d%20e", {{"a b", "c d e"}}},
        {"n=%C3%A4%zz%4", {{"n", "\xC3\xA4%zz%4"}}},
        {"k=v=w", {{"k", "v=w"}}},
        {"&&", {}},
        {"", {}},
        {";a=1", {{";a", "1"}}},
        {"%ff=1", {{"\xEF\xBF\xBD", "1"}}},
        {"b=2&a=1&b=3", {{"b", "2"}, {"a", "1"}, {"b", "3"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_query_pairs(c.query), c.pairs) << c.query;
}

// A blank is written as "+", so a literal "+" must become "%2B". "&", "=", "/" and "%" are escaped
// too, and an empty pair still yields "=". An empty list gives an empty string.
TEST(Url, FormEncodingWritesBlanksAsPlusAndReservesTheRest) {
    const QueryPairs pairs = {{"a b", "c&d=e/f~_.-"}, {"\xC3\xA4", "x+y"}, {"", ""}, {"k", "%"}};
    EXPECT_EQ(encode_query_pairs(pairs), "a+b=c%26d%3De%2Ff~_.-&%C3%A4=x%2By&=&k=%25");
    EXPECT_EQ(encode_query_pairs({}), "");
}

}  // namespace
}  // namespace quellmar::frame
