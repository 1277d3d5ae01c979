// Reading a task definition as schtasks.exe /Query /XML writes it: UTF-16
// with a byte-order mark on Windows, and elements found by local name so the
// Task Scheduler's namespace never matters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace quellmar::core {

// UTF-16 (FF FE or FE FF at the start; the mark is dropped) or else UTF-8
// with invalid bytes replaced. None when UTF-16 bytes cannot be decoded.
// The XML declaration's encoding is not consulted.
std::optional<std::string> task_xml_text(std::string_view raw);

// The first element in document order, root included, whose tag without any
// namespace prefix equals local_name; an empty node when there is none.
pugi::xml_node xml_local(const pugi::xml_node& root, std::string_view local_name);

// The text directly at the start of an element (before its first child
// element); none for a missing element or one without text.
std::optional<std::string> xml_element_text(const pugi::xml_node& element);

}  // namespace quellmar::core
