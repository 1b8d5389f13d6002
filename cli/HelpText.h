// Renders the HTML help documents of plugin parameters as plain text for a terminal:
// the head is dropped, table rows become "label: value" lines, paragraphs and line
// breaks become line ends, and character references are decoded.
#pragma once

#include <string>
#include <string_view>

namespace quenda {

/// The readable text of an HTML document or fragment; lines end with '\n', no blank
/// line at either end, runs of blank lines collapsed to one. Lines that continue a
/// table cell are indented under the cell's start.
std::string htmlToText(std::string_view html);

}  // namespace quenda
