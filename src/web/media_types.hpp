// Media types of the front end's static files, by file name extension.
#pragma once

#include <string>
#include <string_view>

namespace quellmar::web {

std::string_view media_type_for(std::string_view file_name);
// The Content-Type value: text types and JavaScript get "; charset=utf-8".
std::string content_type_for(std::string_view file_name);

}  // namespace quellmar::web
