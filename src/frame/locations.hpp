// Where the program finds its read-only resources (code root) and where it
// keeps settings, databases, log, reports and lock files (data root).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quellmar::frame {

enum class Layout { development, installed };
enum class System { windows, macos, other };

// Everything the two roots depend on, so the rules of every system can be
// checked on any system.
struct LayoutFacts {
    Layout layout = Layout::development;
    System system = System::other;
    std::filesystem::path source_dir;      // the folder holding the program's sources
    std::filesystem::path executable_dir;  // canonical folder of the executable
    std::optional<std::filesystem::path> resource_dir;  // installed package's resource folder
    std::filesystem::path home;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> data_root_override;  // QUELLMAR_DATA_ROOT
};

std::filesystem::path code_root_for(const LayoutFacts& facts);
std::filesystem::path data_root_for(const LayoutFacts& facts);

// The facts of this process (layout detected from the executable's place).
LayoutFacts current_layout_facts();
Layout current_layout();

std::filesystem::path code_root();
std::filesystem::path data_root();

}  // namespace quellmar::frame
