#pragma once

// Checks and escapes for the texts that devices send and the server sends back or logs: ids,
// names, table names and row keys arrive as raw bytes in headers or as JSON texts, and a stored
// text written before these checks existed may still hold anything.

#include <cstddef>
#include <string>
#include <string_view>

namespace vp::syncserver {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool isValidUtf8(std::string_view text);

// True when the text holds a C0 or C1 control character or DEL. Expects valid UTF-8.
bool hasControlCharacter(std::string_view text);

// Code points of a valid UTF-8 text.
std::size_t characterCount(std::string_view text);

// The text with every byte that is not part of a well-formed UTF-8 sequence written as "\xHH",
// so that a JSON reply can always carry it.
std::string escapeInvalidUtf8(std::string_view text);

// The text for one field of a log line: printable ASCII stays, everything else (spaces, quotes,
// backslashes, control characters and every non-ASCII byte) is written as "\xHH", so a sent
// value can neither split a line nor pose as another field.
std::string escapeForLog(std::string_view text);

} // namespace vp::syncserver
