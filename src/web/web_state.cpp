/*
 * Holds the process-wide WebState: it is built from a fresh CSRF token, the installation id and
 * the static root, and it guards the last error text with its own mutex. The single instance lives
 * behind create_state and STATE.
 */
#include "web/web_state.hpp"

#include <cstdlib>
#include <stdexcept>

#include "frame/encoding.hpp"
#include "frame/identity.hpp"
#include "frame/locations.hpp"
#include "frame/utf8.hpp"

namespace quellmar::web {

WebState::WebState(std::string csrf_token, std::string installation_id,
                   std::filesystem::path static_root)
    : csrf_token_(std::move(csrf_token)),
      installation_id_(std::move(installation_id)),
      static_root_(std::move(static_root)) {}

void WebState::set_last_error(std::string message) {
    std::lock_guard guard(last_error_lock_);
    last_error_ = std::move(message);
}

std::string WebState::last_error() const {
    std::lock_guard guard(last_error_lock_);
    return last_error_;
}

std::filesystem::path static_root() {
    if (const char* value = std::getenv("QUELLMAR_STATIC_ROOT")) {
        // A value made only of whitespace is ignored, and the layout decides instead.
        const std::string trimmed = frame::trim_unicode(value);
        if (!trimmed.empty()) return std::filesystem::path(trimmed);
    }
    if (frame::current_layout() == frame::Layout::development) {
        return frame::code_root() / "webapp" / "dist-static";
    }
    return frame::code_root() / "webapp_static";
}

namespace {
// Null until create_state runs; each call of create_state replaces it with a new allocation.
WebState* the_state = nullptr;
}

WebState& create_state() {
    the_state = new WebState(frame::new_csrf_token(), frame::get_installation_id(), static_root());
    return *the_state;
}

WebState& STATE() {
    if (!the_state) throw std::logic_error("STATE used before create_state()");
    return *the_state;
}

}  // namespace quellmar::web
