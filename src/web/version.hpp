// The program version and the Server header the main server sends.
#pragma once

#include <string_view>

namespace quellmar::web {

inline constexpr std::string_view APP_NAME = "Quellmar";
inline constexpr std::string_view PROGRAM_VERSION = QUELLMAR_VERSION;
inline constexpr std::string_view SERVER_NAME = "TidolinReserviererWeb/" QUELLMAR_VERSION;

}  // namespace quellmar::web
