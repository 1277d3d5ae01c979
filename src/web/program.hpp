// The program's one entry: start-up, serving, stop.
#pragma once

namespace quellmar::web {

inline constexpr const char* MUTEX_NAME = "Local\\Ostrevan.QuellmarWeb.SingleInstance";

int program_main(int argc, char** argv);

}  // namespace quellmar::web
