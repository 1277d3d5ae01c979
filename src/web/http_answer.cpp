/*
 * Builds and writes HTTP answers. reason_phrase names the statuses, and error_page makes a small
 * German HTML page with its own headers. serialize joins the status line, Server, Date, the
 * answer's headers in order and the body into one text.
 */
#include "web/http_answer.hpp"

#include <fmt/format.h>

#include "frame/clock.hpp"

namespace quellmar::web {

std::string_view reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 307: return "Temporary Redirect";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        // Any other status still gets a phrase, so the status line stays complete.
        default: return "Unknown";
    }
}

namespace {

std::string_view page_text(int status) {
    switch (status) {
        case 400: return "Die Anfrage konnte nicht gelesen werden.";
        case 403: return "Der Zugriff auf diese Adresse ist nicht erlaubt.";
        case 404: return "Diese Datei gibt es nicht.";
        case 501: return "Diese Anfragemethode wird nicht unterstützt.";
        default: return "Die Anfrage ist fehlgeschlagen.";
    }
}

}  // namespace

HttpAnswer error_page(int status) {
    HttpAnswer answer;
    answer.status = status;
    answer.error_page = true;
    // {0} and {1} appear in both the title and the heading; for 404 each shows "404 Not Found".
    answer.body = fmt::format(
        "<!DOCTYPE html>\n<html lang=\"de\">\n<head><meta charset=\"utf-8\"><title>{0} {1}</title></head>\n"
        "<body><h1>{0} {1}</h1><p>{2}</p></body>\n</html>\n",
        status, reason_phrase(status), page_text(status));
    answer.header("Content-Type", "text/html; charset=utf-8")
        .header("Content-Length", std::to_string(answer.body.size()))
        .header("X-Content-Type-Options", "nosniff");
    return answer;
}

std::string serialize(const HttpAnswer& answer, std::string_view server_name) {
    std::string out = fmt::format("HTTP/1.0 {} {}\r\nServer: {}\r\nDate: {}\r\n", answer.status,
                                  reason_phrase(answer.status), server_name,
                                  frame::http_date(frame::Clock::now()));
    for (const auto& [name, value] : answer.headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    out += "\r\n";
    // serialize adds no Content-Length itself; the body goes out exactly as the answer holds it.
    out += answer.body;
    return out;
}

}  // namespace quellmar::web
