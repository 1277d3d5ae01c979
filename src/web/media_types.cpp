/*
 * Maps a file name to a media type by its last extension, lowercased and looked up in a fixed
 * table; a name with no dot or an unlisted extension gets application/octet-stream.
 * content_type_for adds a UTF-8 charset to text types.
 */
#include "web/media_types.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace quellmar::web {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> MEDIA_TYPES{{
    {".html", "text/html"},
    {".css", "text/css"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".webp", "image/webp"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain"},
    {".xml", "application/xml"},
}};

}  // namespace

std::string_view media_type_for(std::string_view file_name) {
    // Only the text after the last dot counts: "App.JS" becomes ".js" and text/javascript,
    // "data.tar.gz" becomes ".gz" and octet-stream.
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string extension(file_name.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [known, type] : MEDIA_TYPES) {
        if (known == extension) return type;
    }
    return "application/octet-stream";
}

std::string content_type_for(std::string_view file_name) {
    const std::string_view type = media_type_for(file_name);
    std::string value(type);
    // For "app.js" this gives "text/javascript; charset=utf-8"; image and font types stay bare.
    if (type.starts_with("text/") || type.starts_with("application/javascript")) value += "; charset=utf-8";
    return value;
}

}  // namespace quellmar::web
