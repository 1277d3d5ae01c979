// Journal writing. Masking works on the raw text, not a re-serialised copy,
// because tests compare the request bodies exactly as the client wrote them.
#include "journal.hpp"

#include <stdexcept>

namespace quellmar::sim {

// With no path the journal stays closed and record does nothing. The file is opened for appending
// in binary mode, so lines from earlier runs are kept and no newline translation happens.
Journal::Journal(const std::optional<std::filesystem::path>& path) {
    if (!path) return;
    out_.emplace(*path, std::ios::app | std::ios::binary);
    if (!*out_) throw std::runtime_error("Journal nicht schreibbar: " + path->string());
}

void Journal::record(const nlohmann::ordered_json& entry) {
    if (!out_) return;
    // The entry is serialised before the lock is taken, compactly and without ASCII escaping.
    // Invalid UTF-8 is replaced instead of throwing. The trailing newline keeps each entry on a
    // line of its own.
    const std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::lock_guard lock(mutex_);
    *out_ << line;
    // The flush after every line is what lets main end by _Exit without losing entries.
    out_->flush();
}

namespace {

// Index just past the JSON string starting at `open` (a quote), or npos.
std::size_t string_end(std::string_view text, std::size_t open) {
    // The scan starts after the opening quote, and a backslash skips the next character. So in
    // "a\"b" the escaped quote does not end the string.
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

std::size_t skip_blanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n')) {
        ++pos;
    }
    return pos;
}

}  // namespace

// Outside strings the text is copied byte by byte, and each string token is copied whole. Text
// that merely contains password inside some other string is therefore never matched. Masking
// starts only for a token exactly "password", followed by a colon and then a string value; any
// whitespace in between is copied unchanged.
std::string mask_passwords(std::string_view text) {
    std::string result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != '"') {
            result.push_back(text[pos++]);
            continue;
        }
        const std::size_t end = string_end(text, pos);
        if (end == std::string_view::npos) {
            result.append(text.substr(pos));
            break;
        }
        const std::string_view token = text.substr(pos, end - pos);
        result.append(token);
        pos = end;
        // The comparison includes the quotes, so "Password" or an escaped spelling of the key is
        // left alone.
        if (token != "\"password\"") continue;
        const std::size_t colon = skip_blanks(text, pos);
        if (colon >= text.size() || text[colon] != ':') continue;
        const std::size_t value = skip_blanks(text, colon + 1);
        if (value >= text.size() || text[value] != '"') continue;
        const std::size_t value_end = string_end(text, value);
        // An unterminated password value is still masked. Everything after it is dropped, and no
        // closing quote is added.
        if (value_end == std::string_view::npos) {
            result.append(text.substr(pos, value - pos));
            result += '"';
            result += PASSWORD_MASK;
            break;
        }
        result.append(text.substr(pos, value - pos));
        result += '"';
        result += PASSWORD_MASK;
        result += '"';
        pos = value_end;
    }
    return result;
}

}  // namespace quellmar::sim
