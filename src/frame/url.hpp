// Addresses and form encoding the way the program's other half (browser
// pages, the update check, the static-file server) expects them: splitting
// and joining as Python's urllib.parse does for ordinary http(s) addresses.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmar::frame {

struct UrlParts {
    std::string scheme;    // lower case, without ":"
    std::string netloc;    // without the leading "//"
    std::string path;
    std::string query;     // without "?"
    std::string fragment;  // without "#"

    bool operator==(const UrlParts&) const = default;
};

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Fails with ValidationError when the network location has unbalanced "[" / "]".
UrlParts split_url(std::string_view url);
std::string join_url(const UrlParts& parts);

// "%XX" to bytes; "+" and malformed escapes stay as they are.
std::string percent_decode(std::string_view text);
// Percent-decoded and read as UTF-8; invalid sequences become U+FFFD.
std::string percent_decode_utf8_lossy(std::string_view text);
// Every byte but ALPHA / DIGIT / "_.-~" and the ASCII characters in `safe`
// as "%XX" with upper-case hex digits.
std::string percent_encode(std::string_view text, std::string_view safe = "/");

// Form decoding: pairs split at "&", empty pieces dropped, "+" is a blank, a
// name without "=" has an empty value.
QueryPairs parse_query_pairs(std::string_view query);
// Form encoding: name=value joined by "&", blank as "+", all else reserved.
std::string encode_query_pairs(const QueryPairs& pairs);

}  // namespace quellmar::frame
