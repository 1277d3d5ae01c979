// Byte-to-text encodings for tokens: base64url without padding fits into
// headers, cookies and JSON without any escaping.
#pragma once

#include <span>
#include <string>

namespace quellmar::frame {

// Base64 with the URL alphabet ("-" and "_") and without trailing "=".
std::string base64url_nopad(std::span<const unsigned char> bytes);

// 32 random bytes in base64url without padding: 43 characters.
std::string new_csrf_token();
// A random version-4 UUID in canonical lower-case form.
std::string new_uuid4();

}  // namespace quellmar::frame
