// The error box's fallback: one line on stderr.
#pragma once

#include <string>

namespace vd {

// Writes "caption: text" (Windows-1252 text as UTF-8) and a line break to stderr.
void WriteErrorLine(const std::string& caption, const std::string& text);

}  // namespace vd
