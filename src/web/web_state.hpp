// The process-wide web state shared by request threads and background jobs:
// CSRF token, installation identity, jobs under their own lock, last error.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace quellmar::web {

class WebState {
public:
    WebState(std::string csrf_token, std::string installation_id, std::filesystem::path static_root);

    const std::string& csrf_token() const noexcept { return csrf_token_; }
    const std::string& installation_id() const noexcept { return installation_id_; }
    const std::filesystem::path& static_root() const noexcept { return static_root_; }

    // Replaced and read only as a whole.
    void set_last_error(std::string message);
    std::string last_error() const;

    std::mutex jobs_lock;
    std::map<std::string, nlohmann::ordered_json> jobs;  // guarded by jobs_lock

private:
    const std::string csrf_token_;
    const std::string installation_id_;
    const std::filesystem::path static_root_;
    mutable std::mutex last_error_lock_;
    std::string last_error_;
};

// STATIC_ROOT: QUELLMAR_STATIC_ROOT, else webapp/dist-static below the source
// folder (development) or webapp_static in the code root (installed).
std::filesystem::path static_root();

// Creates STATE: draws the token and takes the installation identity. It is
// never destroyed, since detached threads may use it until the process ends.
WebState& create_state();

// The one WebState of the process; create_state() must have run.
WebState& STATE();

}  // namespace quellmar::web
