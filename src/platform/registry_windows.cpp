// The registry mirror on Windows: wide-character API calls, texts converted
// between UTF-8 and UTF-16 at this seam so the rest of the program sees UTF-8.
#include "platform/registry.hpp"

#include "platform/wide_text.hpp"

#include <windows.h>

#include <system_error>
#include <vector>

namespace quellmar::platform {
namespace {

// Owns one open registry handle and closes it at scope end, so each early return below releases
// the key; copying is deleted so no two objects close the same handle.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (handle) RegCloseKey(handle);
    }
    HKEY handle = nullptr;
};

}  // namespace

// The try block turns any exception, such as a failed text conversion or allocation, into nullopt,
// so this function never throws.
std::optional<std::string> read_user_registry_string(std::string_view subkey, std::string_view value_name) {
    try {
        const std::wstring wide_subkey = to_wide(subkey);
        const std::wstring wide_name = to_wide(value_name);
        Key key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, wide_subkey.c_str(), 0, KEY_READ, &key.handle) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // The value may change between the size query and the read; retry then.
        for (int attempt = 0; attempt < 3; ++attempt) {
            DWORD type = 0;
            DWORD size = 0;
            // With no buffer, this call only reports the value's type and its size in bytes.
            LONG status = RegQueryValueExW(key.handle, wide_name.c_str(), nullptr, &type, nullptr, &size);
            if (status != ERROR_SUCCESS) return std::nullopt;
            if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
            // The buffer holds one zeroed character more than the reported size, so a value stored
            // without a terminating NUL still has one after it; a size of 10 bytes gives 6
            // characters.
            std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
            DWORD read_size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
            status = RegQueryValueExW(key.handle, wide_name.c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE*>(buffer.data()), &read_size);
            // ERROR_MORE_DATA means the value grew after the size query; the loop asks again, and
            // after three such failures the function returns nullopt.
            if (status == ERROR_MORE_DATA) continue;
            if (status != ERROR_SUCCESS) return std::nullopt;
            // read_size now holds the bytes actually copied, so the view covers only those.
            std::wstring_view value(buffer.data(), read_size / sizeof(wchar_t));
            // Stored strings usually carry their terminating NUL; it is not part of the text.
            while (!value.empty() && value.back() == L'\0') value.remove_suffix(1);
            return from_wide(value);
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

void write_user_registry_string(std::string_view subkey, std::string_view value_name, std::string_view value) {
    const std::wstring wide_subkey = to_wide(subkey);
    const std::wstring wide_name = to_wide(value_name);
    const std::wstring wide_value = to_wide(value);
    Key key;
    // Opens the key if it exists, otherwise creates it; KEY_WRITE is all the following write
    // needs.
    LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, wide_subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, nullptr, &key.handle, nullptr);
    if (status != ERROR_SUCCESS) {
        throw std::system_error(static_cast<int>(status), std::system_category(),
                                "Registrierungsschlüssel kann nicht angelegt werden");
    }
    // The byte count includes the terminating NUL: "abc" gives (3 + 1) * 2 = 8 bytes.
    const DWORD bytes = static_cast<DWORD>((wide_value.size() + 1) * sizeof(wchar_t));
    status = RegSetValueExW(key.handle, wide_name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(wide_value.c_str()), bytes);
    if (status != ERROR_SUCCESS) {
        throw std::system_error(static_cast<int>(status), std::system_category(),
                                "Registrierungswert kann nicht geschrieben werden");
    }
}

}  // namespace quellmar::platform
