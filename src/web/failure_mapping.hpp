// The one place that decides the HTTP status of a failure: the permission
// family answers 403, everything else 400.
#pragma once

#include <exception>
#include <string>

namespace quellmar::web {

struct FailureDescription {
    int status = 400;
    std::string message;  // valid UTF-8
};

FailureDescription describe_failure(std::exception_ptr error);

}  // namespace quellmar::web
