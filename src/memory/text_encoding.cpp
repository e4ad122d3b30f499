/*
 * Converts between Windows-1252 bytes and UTF-8 text, and checks and counts UTF-8. DecodeUtf8
 * reads one code point at a time for both Utf8ToWindows1252 and IsValidUtf8. Windows1252ToUtf8 and
 * ToWindows1252 map bytes 0x80 to 0x9F through the same constant table, so the two conversions
 * undo each other.
 */
#include "memory/text_encoding.h"

#include <array>
#include <cstdint>

namespace zv {
namespace {

// Windows-1252 0x80 … 0x9F; the rest of the code page is Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// Above U+10FFFF, so no decoded code point can equal it.
constexpr char32_t kMalformed = 0xFFFFFFFF;

// The code point starting at `pos`, which moves past it; kMalformed (and one byte on)
// for a sequence that is not well-formed UTF-8.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length = 0;
  char32_t cp = 0;
  char32_t lowest = 0;
  // Lead bytes 0x80 to 0xC1 and 0xF5 and up fall to the else branch: they are continuation bytes
  // or could only begin overlong or out-of-range sequences.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, lowest = 0x10000;
  } else {
    ++pos;
    return kMalformed;
  }
  // Too few bytes left for the sequence, e.g. a lone 0xE2 at the end of the text.
  if (s.size() - pos < static_cast<std::size_t>(length)) {
    ++pos;
    return kMalformed;
  }
  for (int i = 1; i < length; ++i) {
    const std::uint8_t next = byte(pos + i);
    // Every malformed case moves on one byte only, so the next byte is decoded afresh.
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kMalformed;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  // Overlong forms fail here: 0xE0 0x80 0x80 builds cp 0, which is below lowest 0x800.
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kMalformed;
  }
  pos += length;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {  // Windows-1252 needs no more than three bytes
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char ToWindows1252(char32_t cp) {
  // C1 values 0x80 to 0x9F come out as themselves only through the table, e.g. U+0081 becomes byte
  // 0x81.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    AppendUtf8(out, b >= 0x80 && b <= 0x9F ? kHighControls[b - 0x80] : b);
  }
  return out;
}

std::string Utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = DecodeUtf8(utf8, pos);
    // Each malformed byte gives one '?', since DecodeUtf8 advances a single byte.
    out += cp == kMalformed ? '?' : ToWindows1252(cp);
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (DecodeUtf8(bytes, pos) == kMalformed) return false;
  }
  return true;
}

std::size_t Utf8CharCount(std::string_view utf8) {
  std::size_t count = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx): "é" (0xC3 0xA9) counts 1.
  for (const char c : utf8) count += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace zv
