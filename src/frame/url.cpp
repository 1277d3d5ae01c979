// Address splitting and form coding, kept byte-compatible with Python's
// urllib.parse because addresses written by this program are compared with
// (and tested against) what the earlier Python tools produced.
#include "frame/url.hpp"

#include "frame/errors.hpp"
#include "frame/utf8.hpp"

#include <algorithm>
#include <array>

namespace quellmar::frame {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_scheme_char(char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

// The unreserved bytes that neither form_encode nor percent_encode ever escapes.
bool is_always_safe(unsigned char c) {
    return is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) || c == '_' ||
           c == '.' || c == '-' || c == '~';
}

// -1 marks a byte that is not a hex digit; callers test for it before using the value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Schemes that join with "//" even when the network location is empty.
constexpr std::array<std::string_view, 26> USES_NETLOC = {
    "",     "ftp",   "http",     "gopher", "nntp",  "telnet", "imap",    "wais", "file",
    "mms",  "https", "shttp",    "snews",  "prospero", "rtsp", "rtsps",  "rtspu", "rsync",
    "svn",  "svn+ssh", "sftp",   "nfs",    "git",   "git+ssh", "ws",     "wss"};

void append_escaped(std::string& out, unsigned char byte) {
    // Upper-case hex digits: the byte 0xE4 becomes "%E4".
    static constexpr char HEX[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(HEX[byte >> 4]);
    out.push_back(HEX[byte & 0x0F]);
}

std::string form_decode(std::string_view text) {
    std::string plus_as_blank(text);
    // Plus signs become blanks before percent decoding, so an escaped "%2B" still decodes to a
    // literal plus.
    std::replace(plus_as_blank.begin(), plus_as_blank.end(), '+', ' ');
    return percent_decode_utf8_lossy(plus_as_blank);
}

std::string form_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A blank becomes "+", and every other byte outside the unreserved set is escaped: "a b&c"
        // becomes "a+b%26c".
        if (byte == ' ') {
            out.push_back('+');
        } else if (is_always_safe(byte)) {
            out.push_back(c);
        } else {
            append_escaped(out, byte);
        }
    }
    return out;
}

}  // namespace

UrlParts split_url(std::string_view input) {
    // Leading control characters and blanks go, tabs and line breaks anywhere:
    // browsers ignore them, so they must not change how an address splits.
    const auto first = std::find_if(input.begin(), input.end(),
                                    [](char c) { return static_cast<unsigned char>(c) > 0x20; });
    std::string url;
    url.reserve(input.size());
    for (auto it = first; it != input.end(); ++it) {
        if (*it != '\t' && *it != '\r' && *it != '\n') url.push_back(*it);
    }

    UrlParts parts;
    // Text before the first colon is a scheme only if it starts with a letter and holds only
    // letters, digits, '+', '-' or '.'. So "localhost:8080" splits into scheme "localhost" and
    // path "8080".
    const std::size_t colon = url.find(':');
    if (colon != std::string::npos && colon > 0 && is_ascii_alpha(url[0]) &&
        std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char)) {
        parts.scheme = url.substr(0, colon);
        std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                       [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
        url.erase(0, colon + 1);
    }
    if (url.starts_with("//")) {
        // The network location runs from after "//" to the first '/', '?' or '#', or to the end of
        // the text.
        const std::size_t end = std::min(url.find_first_of("/?#", 2), url.size());
        parts.netloc = url.substr(2, end - 2);
        url.erase(0, end);
        const bool opens = parts.netloc.find('[') != std::string::npos;
        const bool closes = parts.netloc.find(']') != std::string::npos;
        // Only an unmatched bracket is refused: "[::1]" passes, while "[::1" throws
        // ValidationError.
        if (opens != closes) throw ValidationError("Die Adresse enthält eine ungültige IPv6-Angabe.");
    }
    // The fragment is cut off before the query is looked for, so a '?' after '#' stays in the
    // fragment.
    if (const std::size_t hash = url.find('#'); hash != std::string::npos) {
        parts.fragment = url.substr(hash + 1);
        url.erase(hash);
    }
    if (const std::size_t question = url.find('?'); question != std::string::npos) {
        parts.query = url.substr(question + 1);
        url.erase(question);
    }
    parts.path = std::move(url);
    return parts;
}

std::string join_url(const UrlParts& parts) {
    std::string url = parts.path;
    const bool uses_netloc =
        std::find(USES_NETLOC.begin(), USES_NETLOC.end(), parts.scheme) != USES_NETLOC.end();
    if (!parts.netloc.empty() || (!parts.scheme.empty() && uses_netloc && !url.starts_with("//"))) {
        if (!url.empty() && url.front() != '/') url.insert(0, "/");
        url.insert(0, "//" + parts.netloc);
    }
    if (!parts.scheme.empty()) url.insert(0, parts.scheme + ":");
    // An empty query or fragment is dropped, so a bare trailing "?" or "#" does not survive
    // splitting and joining.
    if (!parts.query.empty()) url += "?" + parts.query;
    if (!parts.fragment.empty()) url += "#" + parts.fragment;
    return url;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a '%' followed by two hex digits is decoded; "%4" at the end or "%zz" is kept as it
        // is.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string percent_decode_utf8_lossy(std::string_view text) {
    // Escapes are decoded within runs of ASCII characters only, so an escape
    // never combines with a raw non-ASCII byte next to it.
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const bool ascii = static_cast<unsigned char>(text[pos]) < 0x80;
        std::size_t end = pos;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) < 0x80) == ascii) ++end;
        const std::string_view run = text.substr(pos, end - pos);
        out += ascii ? sanitize_utf8(percent_decode(run)) : sanitize_utf8(run);
        pos = end;
    }
    return out;
}

std::string percent_encode(std::string_view text, std::string_view safe) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Characters in safe count only when they are ASCII. A non-ASCII byte is always escaped,
        // even if safe contains it.
        if (is_always_safe(byte) || (byte < 0x80 && safe.find(c) != std::string_view::npos)) {
            out.push_back(c);
        } else {
            append_escaped(out, byte);
        }
    }
    return out;
}

QueryPairs parse_query_pairs(std::string_view query) {
    QueryPairs pairs;
    std::size_t start = 0;
    // The loop runs while start is at most the size, so the piece after the last '&' is read.
    // Empty pieces from "&&" or a trailing "&" are skipped.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view piece = query.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t equals = piece.find('=');
            if (equals == std::string_view::npos) {
                // A piece without '=' gives a name with an empty value: "a&b=1" gives ("a", "")
                // and ("b", "1").
                pairs.emplace_back(form_decode(piece), std::string());
            } else {
                // Only the first '=' splits, so "a=b=c" gives name "a" and value "b=c".
                pairs.emplace_back(form_decode(piece.substr(0, equals)), form_decode(piece.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
    return pairs;
}

std::string encode_query_pairs(const QueryPairs& pairs) {
    std::string out;
    bool first = true;
    for (const auto& [name, value] : pairs) {
        if (!first) out.push_back('&');
        first = false;
        out += form_encode(name);
        // Every pair gets '=', even with an empty value, so ("a", "") encodes as "a=" and an empty
        // list as the empty text.
        out.push_back('=');
        out += form_encode(value);
    }
    return out;
}

}  // namespace quellmar::frame
