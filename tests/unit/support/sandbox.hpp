// A fresh temporary folder per test, and environment variables set for the
// test only (QUELLMAR_DATA_ROOT and friends), restored afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace quellmar::testing {

// The folder is removed when the object is destroyed, so it lives exactly as long as the object.
class TempFolder {
public:
    // The name is built from two std::random_device draws so that concurrent tests get distinct
    // paths. create_directories throws if the folder cannot be made.
    TempFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("quellmar-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // The error_code overload keeps remove_all from throwing inside a destructor; a folder
        // that cannot be removed is left behind.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is deleted because every copy's destructor would remove the same folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes a file below the folder, creating its parents.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& content) const {
        const std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path path_;
};

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        // Records any earlier value before changing it, so the destructor can restore it. An empty
        // optional unsets the variable for the test.
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ~ScopedEnv() {
        // Restores the recorded value, or unsets the variable if it had none before.
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A temporary data root for the whole test.
class DataRootSandbox {
public:
    // folder_ is declared first, so it exists before env_ points QUELLMAR_DATA_ROOT at it. On
    // destruction the variable is restored before the folder is removed.
    DataRootSandbox() : env_("QUELLMAR_DATA_ROOT", folder_.path().string()) {}
    const std::filesystem::path& path() const { return folder_.path(); }
    const TempFolder& folder() const { return folder_; }

private:
    TempFolder folder_;
    ScopedEnv env_;
};

inline std::string read_file(const std::filesystem::path& file) {
    // Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace quellmar::testing
