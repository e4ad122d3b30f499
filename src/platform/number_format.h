#pragma once

#include <cstddef>
#include <string>

namespace zv {

// Numbers in the program's texts are written with FormatFloat-style patterns such as
// "######0.#;-######0.#" or "#######0.000", so that every window shows a value the same
// way on every machine apart from the decimal separator.
//
// Pattern syntax:
//   '0'   a digit that is always shown;
//   '#'   a digit shown only when significant;
//   '.'   the decimal point (the first one; later ones are ignored);
//   ';'   separates the positive section from the negative section (at most two
//         sections are read; anything after a second ';' is ignored);
//   other characters are copied as they are: before the number when they precede its
//   first digit mark ('0', '#' or '.'), after it otherwise ("-0.0" prints the '-').
// Integer part: all its significant digits, padded with leading zeros to the number of
// '0's before the point (so "#.##" prints 0.5 as ".5").
// Fraction: the value is rounded to as many decimals as there are '0' and '#' after the
// point; trailing zeros are then dropped down to the last '0' after the point; the
// separator is dropped when no decimals remain ("#####0." prints whole numbers).
// Rounding is half away from zero, done on the value's 15-significant-digit decimal
// form, so a value typed as 0.15 prints as 0.2 with "0.#" although its binary double lies
// just below 0.15.
// Sign: a negative value is written with the negative section, which carries its own
// literal '-', using the absolute value; with only one section a '-' is put in front. A
// value that rounds to zero is written with the positive section (never "-0").
// The decimal separator is the C library's current locale's (localeconv()), so a program
// that has called setlocale(LC_ALL, "") writes "0,5" in a German locale; in the "C"
// locale it is '.'.
// NaN prints as "NAN", infinities as "INF" and "-INF".

// Writes the text into out[0 .. size-1] with a terminating zero, truncated to size - 1
// characters when it does not fit (nothing is written when size is 0). Returns the length
// of the complete text, without the terminating zero, as snprintf does: a return value of
// size or more means the text was truncated. pattern must be a zero-terminated string.
// Does not allocate, lock or throw; safe on real-time threads (it only reads the locale).
std::size_t FormatFloat(const char* pattern, double value, char* out, std::size_t size) noexcept;

// The same text as a string (allocates).
std::string FormatFloat(const char* pattern, double value);

}  // namespace zv
