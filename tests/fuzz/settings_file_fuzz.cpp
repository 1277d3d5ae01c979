// faehre_config.json sits in the user's data folder where any editor or an
// older version may have written it. The input is the file's content; a
// record that loads must save and load again unchanged.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/settings/account_config.hpp"
#include "frame/errors.hpp"
#include "fuzz_support.hpp"

using namespace quellmar;

namespace {

std::filesystem::path settings_path() { return fuzz::scratch_root() / core::CONFIG_FILE_NAME; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::isolate_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = settings_path();
    fuzz::write_file(path, fuzz::as_text(data, size));

    std::optional<core::AccountConfig> loaded;
    try {
        loaded = core::load_config(path);
    } catch (const Error&) {
        return 0;
    }
    loaded->validate();

    const std::string text = core::config_file_text(*loaded);
    fuzz::write_file(path, text);
    QUELLMAR_FUZZ_CHECK(core::load_config(path) == *loaded);
    core::save_config(*loaded, path);
    QUELLMAR_FUZZ_CHECK(core::load_config(path) == *loaded);
    return 0;
}
