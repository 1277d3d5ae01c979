// Which operator account a gateway client speaks for. The role is fixed when
// the client is made and decides which read operations it may perform.
#pragma once

#include <string_view>

#include "frame/errors.hpp"

namespace quellmar::core {

enum class AccountRole { SCHEDULE, BOOKING_READONLY };

constexpr std::string_view role_text(AccountRole role) {
    return role == AccountRole::SCHEDULE ? "schedule" : "booking_readonly";
}

// An operation asked of a client whose account may not perform it.
class RoleViolation : public PermissionError {
public:
    using PermissionError::PermissionError;
    const char* kind() const noexcept override { return "RoleViolation"; }
};

}  // namespace quellmar::core
