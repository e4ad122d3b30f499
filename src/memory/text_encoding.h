#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv {

// Bank files are Windows-1252 text; the program keeps UTF-8.

// Every byte as its Windows-1252 character. The bytes that code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control characters of the same number, so
// any byte string converts and converts back unchanged.
std::string Windows1252ToUtf8(std::string_view bytes);
// Each character as its Windows-1252 byte; a character the code page lacks, and each byte
// of a malformed UTF-8 sequence, becomes '?'.
std::string Utf8ToWindows1252(std::string_view utf8);
// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);
// Characters (code points) of UTF-8 text: the unit of the cell length limits.
std::size_t Utf8CharCount(std::string_view utf8);

}  // namespace zv
