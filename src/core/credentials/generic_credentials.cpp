// UTF-16LE blobs and the listing merge of the Credential Manager. Buffers
// that hold password bytes are sized up front so no reallocation leaves an
// unwiped copy behind.
#include "core/credentials/generic_credentials.hpp"

#include "frame/errors.hpp"
#include "frame/utf8.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace quellmar::core {
namespace {

// Heap storage from the start: a small-string buffer would keep a copy after a move.
std::string secret_buffer(std::size_t capacity) {
    std::string buffer;
    // 2 * sizeof(std::string) is larger than any small-string buffer, which lives inside the
    // string object. Even an empty password therefore gets heap storage that a move hands over
    // without copying.
    buffer.reserve(std::max<std::size_t>(capacity, 2 * sizeof(std::string)));
    return buffer;
}

void append_unit(std::string& out, char32_t unit) {
    // Writes the low byte first (little-endian): unit 0x20AC appends 0xAC, then 0x20.
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

}  // namespace

frame::SecretText encode_password_blob(std::string_view password) {
    // Each UTF-8 byte gives at most two UTF-16LE bytes.
    std::string blob = secret_buffer(2 * password.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(password.data());
    auto remaining = static_cast<utf8proc_ssize_t>(password.size());
    while (remaining > 0) {
        utf8proc_int32_t code_point = -1;
        const utf8proc_ssize_t used = utf8proc_iterate(bytes, remaining, &code_point);
        // A non-positive count marks invalid UTF-8. The partly filled blob is wiped before
        // throwing.
        if (used <= 0) {
            frame::wipe(blob);
            throw ValidationError("Das Kennwort enthält Zeichen, die kein gültiger Unicode-Text sind.");
        }
        if (code_point >= 0x10000) {
            const auto offset = static_cast<char32_t>(code_point - 0x10000);
            // Code points above U+FFFF become a surrogate pair. U+1F600 has offset 0xF600, giving
            // 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200): four bytes for four UTF-8 bytes,
            // within the reserved size.
            append_unit(blob, 0xD800 + (offset >> 10));
            append_unit(blob, 0xDC00 + (offset & 0x3FF));
        } else {
            append_unit(blob, static_cast<char32_t>(code_point));
        }
        bytes += used;
        remaining -= used;
    }
    return frame::SecretText(std::move(blob));
}

std::optional<frame::SecretText> decode_password_blob(std::string_view blob) {
    // An odd byte count cannot be whole UTF-16 units. Nothing has been allocated yet, so there is
    // nothing to wipe.
    if (blob.size() % 2 != 0) return std::nullopt;
    // Two bytes give at most three UTF-8 bytes, four bytes (a pair) four.
    std::string text = secret_buffer(blob.size() / 2 * 3);
    const auto unit_at = [&](std::size_t index) {
        return static_cast<char32_t>(static_cast<unsigned char>(blob[index])) |
               static_cast<char32_t>(static_cast<unsigned char>(blob[index + 1])) << 8;
    };
    for (std::size_t index = 0; index < blob.size(); index += 2) {
        char32_t unit = unit_at(index);
        // A low surrogate at this point has no high one before it.
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            frame::wipe(text);
            return std::nullopt;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate in the last unit gets 0 as its partner, which fails the range
            // check, so a blob ending in the middle of a pair is rejected.
            const char32_t low = index + 2 < blob.size() ? unit_at(index + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF) {
                frame::wipe(text);
                return std::nullopt;
            }
            // Bytes 3D D8 00 DE give 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra step of 2
            // skips the low unit.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            index += 2;
        }
        frame::append_utf8(text, unit);
    }
    return frame::SecretText(std::move(text));
}

std::string fold_target(std::string_view target) {
    utf8proc_uint8_t* folded = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(target.data()),
                     static_cast<utf8proc_ssize_t>(target.size()), &folded, UTF8PROC_CASEFOLD);
    // On a mapping error the target is kept as given. The buffer is freed on both paths, and free
    // accepts a null pointer.
    if (length < 0) {
        std::free(folded);
        return std::string(target);
    }
    std::string result(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(length));
    std::free(folded);
    return result;
}

std::vector<ListedCredential> merge_listed_credentials(std::vector<platform::GenericCredentialRecord>& records) {
    std::vector<ListedCredential> result;
    std::map<std::string, std::size_t> place_of_target;
    for (platform::GenericCredentialRecord& record : records) {
        std::optional<frame::SecretText> password;
        if (record.type == CRED_TYPE_GENERIC) password = decode_password_blob(record.blob);
        // Wiped before any skip, so every record's blob is cleared, non-generic ones included.
        frame::wipe(record.blob);
        if (!password || record.target.empty() || record.user_name.empty() || password->empty()) continue;

        ListedCredential entry{record.target, record.user_name, std::move(*password)};
        // The first record of a folded target fixes its place. A later one, e.g. "meinefaehre-x"
        // after "MeineFaehre-X", overwrites that entry with its own target, user name and
        // password.
        const auto [place, inserted] = place_of_target.try_emplace(fold_target(record.target), result.size());
        if (inserted) result.push_back(std::move(entry));
        else result[place->second] = std::move(entry);
    }
    return result;
}

}  // namespace quellmar::core
