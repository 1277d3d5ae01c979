/*
 * Tests describe_failure, which turns a captured exception into an HTTP status and a message.
 * Permission errors map to 403, whether they are the project's own type or system and filesystem
 * errors carrying a permission code. Every other error maps to 400, including a thrown value that
 * is no exception at all, which gets a generic message.
 */
#include "web/failure_mapping.hpp"

#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "frame/errors.hpp"

namespace quellmar::web {
namespace {

// Takes the argument by value and moves it into the exception pointer, so any thrown type, even an
// int, can be written inline.
template <typename Thrown>
std::exception_ptr as_ptr(Thrown thrown) {
    return std::make_exception_ptr(std::move(thrown));
}

TEST(FailureMapping, PermissionFamilyIs403AndEverythingElse400) {
    struct Case { std::exception_ptr error; int status; std::string message_part; };
    // Only the error code decides 403. A system_error with no_such_file_or_directory stays 400,
    // though it has the same type as the permission case.
    const Case cases[] = {
        {as_ptr(PermissionError("Diese Browserquelle ist nicht freigegeben.")), 403,
         "Diese Browserquelle ist nicht freigegeben."},
        {as_ptr(std::system_error(std::make_error_code(std::errc::permission_denied), "Schreiben")), 403,
         "Schreiben"},
        {as_ptr(std::filesystem::filesystem_error("Anlegen", std::make_error_code(std::errc::operation_not_permitted))),
         403, "Anlegen"},
        {as_ptr(std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), "Lesen")), 400,
         "Lesen"},
        {as_ptr(ValidationError("Ungültiges Datum: morgen")), 400, "Ungültiges Datum: morgen"},
        {as_ptr(SystemError("Kein Eintrag.", 1168)), 400, "Kein Eintrag."},
        {as_ptr(std::runtime_error("kaputt")), 400, "kaputt"},
        {as_ptr(42), 400, "Ein unbekannter Fehler ist aufgetreten."},
    };
    for (const auto& c : cases) {
        const FailureDescription described = describe_failure(c.error);
        EXPECT_EQ(described.status, c.status) << c.message_part;
        EXPECT_NE(described.message.find(c.message_part), std::string::npos) << described.message;
    }
}

TEST(FailureMapping, InvalidUtf8InAMessageIsReplacedNotThrown) {
    // The lone byte 0xFC is not valid UTF-8. The message must keep the rest and put U+FFFD (bytes
    // EF BF BD) in its place instead of throwing.
    const FailureDescription described = describe_failure(as_ptr(std::runtime_error("Dageb\xFCll")));
    EXPECT_EQ(described.message, "Dageb\xEF\xBF\xBDll");
}

}  // namespace
}  // namespace quellmar::web
