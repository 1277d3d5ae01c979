// Multipart reading by hand: small, and it must see the raw part headers that
// a general parser would normalise away.
#include "multipart.hpp"

#include <algorithm>
#include <cctype>

namespace quellmar::sim {

namespace {

// Each byte goes through unsigned char before tolower, because passing a negative char value to
// tolower is undefined.
std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Only spaces and tabs are trimmed, not CR or LF.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "form-data; name=\"a\"" into the disposition type and its parameters.
std::pair<std::string, std::vector<std::pair<std::string, std::string>>> parse_disposition(std::string_view value) {
    // This also parses the Content-Type in form_boundary. Parameters keep their order, and
    // duplicates are kept. Example: `form-data; name="a\"b"` gives type form-data and one
    // parameter, name with the value a"b.
    std::vector<std::pair<std::string, std::string>> parameters;
    const std::size_t semicolon = value.find(';');
    std::string type = lower(trim(value.substr(0, semicolon)));
    std::size_t pos = semicolon == std::string_view::npos ? value.size() : semicolon + 1;
    while (pos < value.size()) {
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) ++pos;
        const std::size_t equals = value.find('=', pos);
        // A parameter with no '=' is an error, including blanks left after a final semicolon.
        if (equals == std::string_view::npos) throw MultipartError("Parameter ohne Wert in Content-Disposition.");
        std::string key = lower(trim(value.substr(pos, equals - pos)));
        pos = equals + 1;
        std::string parameter;
        if (pos < value.size() && value[pos] == '"') {
            ++pos;
            while (pos < value.size() && value[pos] != '"') {
                // A backslash takes the next character literally. A backslash that is the last
                // character is kept as it is.
                if (value[pos] == '\\' && pos + 1 < value.size()) ++pos;
                parameter.push_back(value[pos++]);
            }
            if (pos >= value.size()) throw MultipartError("Offenes Anführungszeichen in Content-Disposition.");
            ++pos;
            while (pos < value.size() && value[pos] != ';') ++pos;
        } else {
            const std::size_t end = std::min(value.find(';', pos), value.size());
            parameter = std::string(trim(value.substr(pos, end - pos)));
            pos = end;
        }
        if (pos < value.size()) ++pos;
        parameters.emplace_back(std::move(key), std::move(parameter));
    }
    return {std::move(type), std::move(parameters)};
}

FormPart parse_part(std::string_view raw) {
    // Head and value are split at the first blank line, and the value is everything after it. The
    // CRLF before the next boundary has already been cut off by the caller.
    const std::size_t head_end = raw.find("\r\n\r\n");
    if (head_end == std::string_view::npos) throw MultipartError("Teil ohne Kopfende.");
    FormPart part;
    std::string_view head = raw.substr(0, head_end);
    part.value = std::string(raw.substr(head_end + 4));
    while (!head.empty()) {
        // The last header line has no CRLF of its own, because the head ends where the blank line
        // begins. The min handles that case.
        const std::size_t line_end = std::min(head.find("\r\n"), head.size());
        const std::string_view line = head.substr(0, line_end);
        head.remove_prefix(std::min(line_end + 2, head.size()));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) throw MultipartError("Kopfzeile ohne Doppelpunkt im Teil.");
        part.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
    }
    // A Content-Type header or any other extra header makes the part fail. The header name is
    // compared case-insensitively.
    if (part.headers.size() != 1 || lower(part.headers[0].first) != "content-disposition") {
        throw MultipartError("Ein Teil muss genau einen Kopf haben: Content-Disposition.");
    }
    const auto [type, parameters] = parse_disposition(part.headers[0].second);
    if (type != "form-data") throw MultipartError("Content-Disposition ist nicht form-data.");
    bool named = false;
    for (const auto& [key, parameter] : parameters) {
        // Any parameter other than name is rejected, filename included. A name given twice is
        // rejected, and an empty name is rejected below.
        if (key != "name") throw MultipartError("Unerwarteter Parameter " + key + " in Content-Disposition.");
        if (named) throw MultipartError("Doppelter Parameter name in Content-Disposition.");
        named = true;
        part.name = parameter;
    }
    if (!named || part.name.empty()) throw MultipartError("Teil ohne Feldnamen.");
    return part;
}

}  // namespace

std::string form_boundary(std::string_view content_type) {
    const auto [type, parameters] = parse_disposition(content_type);
    if (type != "multipart/form-data") throw MultipartError("Inhaltstyp ist nicht multipart/form-data.");
    for (const auto& [key, value] : parameters) {
        // The first boundary parameter that is 1 to 70 characters long is used. If none qualifies,
        // the content type is refused.
        if (key == "boundary" && !value.empty() && value.size() <= 70) return value;
    }
    throw MultipartError("multipart/form-data ohne gültige boundary.");
}

std::vector<FormPart> parse_form_data(std::string_view content_type, std::string_view body) {
    const std::string delimiter = "--" + form_boundary(content_type);
    // The body must start with the delimiter itself. No preamble is allowed.
    if (body.substr(0, delimiter.size()) != delimiter) throw MultipartError("Rumpf beginnt nicht mit der boundary.");
    std::vector<FormPart> parts;
    std::size_t pos = delimiter.size();
    const std::string separator = "\r\n" + delimiter;
    while (true) {
        // After each delimiter, "--" closes the body, and at most one CRLF may follow it. Anything
        // else, such as an epilogue, is refused.
        if (body.substr(pos, 2) == "--") {
            const std::string_view rest = body.substr(pos + 2);
            if (!rest.empty() && rest != "\r\n") throw MultipartError("Daten nach der Schluss-boundary.");
            break;
        }
        if (body.substr(pos, 2) != "\r\n") throw MultipartError("boundary ohne Zeilenende.");
        pos += 2;
        // The search is for CRLF plus the delimiter, so the CRLF before a boundary belongs to the
        // boundary and not to the value. Example: "--b\r\nH\r\n\r\nx\r\n--b--" gives one part
        // whose value is x.
        const std::size_t end = body.find(separator, pos);
        if (end == std::string_view::npos) throw MultipartError("Teil ohne abschließende boundary.");
        parts.push_back(parse_part(body.substr(pos, end - pos)));
        pos = end + separator.size();
    }
    // A body that is only "--b--" passes the loop but fails here.
    if (parts.empty()) throw MultipartError("Formular ohne Felder.");
    return parts;
}

}  // namespace quellmar::sim
