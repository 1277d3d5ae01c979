/*
 * Turns a caught exception into a status and a message. The pointer is rethrown and the handlers
 * match in order, PermissionError first. Any other exception type keeps 400 and the generic text.
 */
#include "web/failure_mapping.hpp"

#include <system_error>

#include "frame/errors.hpp"
#include "frame/utf8.hpp"

namespace quellmar::web {
namespace {

bool is_access_denied(const std::system_error& error) {
    // Both errno-style permission codes, EACCES and EPERM, count as a refusal.
    return error.code() == std::errc::permission_denied || error.code() == std::errc::operation_not_permitted;
}

}  // namespace

FailureDescription describe_failure(std::exception_ptr error) {
    FailureDescription result{400, "Ein unbekannter Fehler ist aufgetreten."};
    try {
        std::rethrow_exception(error);
    } catch (const PermissionError& e) {
        result = {403, e.what()};
    } catch (const std::system_error& e) {
        result = {is_access_denied(e) ? 403 : 400, e.what()};
    } catch (const std::exception& e) {
        result.message = e.what();
    } catch (...) {
    }
    // Exception texts may hold bytes that are not UTF-8, and the message must be valid UTF-8.
    result.message = frame::sanitize_utf8(result.message);
    return result;
}

}  // namespace quellmar::web
