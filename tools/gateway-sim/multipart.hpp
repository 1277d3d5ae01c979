// A strict reader of multipart/form-data bodies: the operator's gateway takes
// nothing else, and the simulator must notice a client that sends more.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmar::sim {

struct FormPart {
    std::string name;
    std::string value;
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
};

// Thrown for every body or part the gateway would refuse; the text says why.
class MultipartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The boundary of a "multipart/form-data; boundary=..." content type.
std::string form_boundary(std::string_view content_type);

// Each part must have exactly one header, Content-Disposition: form-data with
// a name and no filename.
std::vector<FormPart> parse_form_data(std::string_view content_type, std::string_view body);

}  // namespace quellmar::sim
