#include "platform/number_format.h"

#include <charconv>
#include <clocale>
#include <cmath>

namespace zv {

namespace {

// Significant decimal digits taken from a double before rounding to the pattern; 15 is the
// most a double always carries, so decimal inputs such as 1.005 round as they are written.
constexpr int kSignificantDigits = 15;

// What one pattern section asks for.
struct Section {
  const char* prefixBegin = nullptr;  // literal characters before the number
  const char* prefixEnd = nullptr;
  const char* suffixBegin = nullptr;  // literal characters after the number
  const char* suffixEnd = nullptr;
  int integerZeros = 0;   // minimum digits of the integer part
  int minDecimals = 0;    // decimals always shown
  int maxDecimals = 0;    // decimals the value is rounded to
};

// Reads the section [begin, end). Literals interleaved with the digit marks are moved
// to the side they follow, which keeps the digits contiguous.
Section ParseSection(const char* begin, const char* end) noexcept {
  Section section;
  section.prefixBegin = begin;
  section.prefixEnd = begin;
  section.suffixBegin = end;
  section.suffixEnd = end;
  bool markSeen = false;
  bool pointSeen = false;
  int decimalPlaces = 0;
  const char* suffixStart = nullptr;
  for (const char* p = begin; p != end; ++p) {
    const char c = *p;
    const bool isMark = c == '0' || c == '#' || (c == '.' && !pointSeen);
    if (!isMark) {
      if (markSeen && suffixStart == nullptr) suffixStart = p;
      continue;
    }
    if (!markSeen) {
      section.prefixEnd = p;
      markSeen = true;
    }
    if (c == '.') {
      pointSeen = true;
    } else if (pointSeen) {
      ++decimalPlaces;
      if (c == '0') section.minDecimals = decimalPlaces;
    } else if (c == '0') {
      ++section.integerZeros;
    }
  }
  if (!markSeen) section.prefixEnd = end;  // nothing but literals
  section.maxDecimals = decimalPlaces;
  if (suffixStart != nullptr) section.suffixBegin = suffixStart;
  return section;
}

// Collects the text, keeping count of its full length past the end of the buffer.
class Writer {
 public:
  Writer(char* out, std::size_t size) noexcept : out_(out), size_(size) {}
  void Put(char c) noexcept {
    if (length_ + 1 < size_) out_[length_] = c;
    ++length_;
  }
  // Literal characters of a section; digit marks that follow the first literal of the
  // suffix belong to the number and are skipped.
  void PutLiterals(const char* begin, const char* end, bool skipMarks) noexcept {
    for (const char* p = begin; p != end; ++p) {
      if (skipMarks && (*p == '0' || *p == '#' || *p == '.')) continue;
      Put(*p);
    }
  }
  void PutString(const char* text) noexcept {
    for (; *text != 0; ++text) Put(*text);
  }
  std::size_t Finish() noexcept {
    if (size_ > 0) out_[length_ < size_ ? length_ : size_ - 1] = 0;
    return length_;
  }

 private:
  char* out_;
  std::size_t size_;
  std::size_t length_ = 0;
};

// A non-negative value as decimal digits: value = 0.d0 d1 d2 … × 10^(exponent + 1), that
// is d0 has the weight 10^exponent. Zero has no digits.
struct Decimal {
  char digits[kSignificantDigits + 1] = {};
  int count = 0;
  int exponent = 0;

  int DigitAt(int weight) const noexcept {
    const int index = exponent - weight;
    return index >= 0 && index < count ? digits[index] : 0;
  }
};

// |value| (finite) rounded half away from zero to `decimals` places.
Decimal RoundToDecimals(double value, int decimals) noexcept {
  Decimal d;
  // "d.dddddddddddddde±xx": locale-independent and exact to the requested digits.
  char text[32];
  const auto result =
      std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific,
                    kSignificantDigits - 1);
  const char* p = text;
  for (; p != result.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') d.digits[d.count++] = static_cast<char>(*p - '0');
  }
  int exponent = 0;
  bool negativeExponent = false;
  for (++p; p < result.ptr; ++p) {
    if (*p == '-') negativeExponent = true;
    if (*p >= '0' && *p <= '9') exponent = exponent * 10 + (*p - '0');
  }
  d.exponent = negativeExponent ? -exponent : exponent;

  bool isZero = true;
  for (int i = 0; i < d.count; ++i) isZero = isZero && d.digits[i] == 0;
  if (isZero) {
    d.count = 0;
    return d;
  }

  // Digits with a weight of at least 10^-decimals survive.
  const long keep = static_cast<long>(d.exponent) + decimals + 1;
  if (keep >= d.count) return d;
  if (keep < 0 || (keep == 0 && d.digits[0] < 5)) {
    d.count = 0;
    return d;
  }
  if (keep == 0) {  // only the rounding digit is left, and it rounds up
    d.digits[0] = 1;
    d.count = 1;
    d.exponent += 1;
    return d;
  }
  const bool roundUp = d.digits[keep] >= 5;
  d.count = static_cast<int>(keep);
  if (roundUp) {
    int i = d.count - 1;
    while (i >= 0 && d.digits[i] == 9) d.digits[i--] = 0;
    if (i >= 0) {
      ++d.digits[i];
    } else {  // 99.9 → 100: one more leading digit
      d.digits[0] = 1;
      for (int k = 1; k < d.count; ++k) d.digits[k] = 0;
      d.exponent += 1;
    }
  }
  return d;
}

void WriteNumber(Writer& writer, const Section& section, const Decimal& d,
                 const char* separator) noexcept {
  const int integerDigits = d.count > 0 && d.exponent >= 0 ? d.exponent + 1 : 0;
  const int shownIntegerDigits =
      integerDigits > section.integerZeros ? integerDigits : section.integerZeros;
  for (int weight = shownIntegerDigits - 1; weight >= 0; --weight) {
    writer.Put(static_cast<char>('0' + d.DigitAt(weight)));
  }
  int decimals = section.minDecimals;
  for (int k = section.maxDecimals; k > decimals; --k) {
    if (d.DigitAt(-k) != 0) {
      decimals = k;
      break;
    }
  }
  if (decimals == 0) return;
  writer.PutString(separator);
  for (int k = 1; k <= decimals; ++k) writer.Put(static_cast<char>('0' + d.DigitAt(-k)));
}

void WriteSection(Writer& writer, const Section& section, const Decimal& d,
                  const char* separator) noexcept {
  writer.PutLiterals(section.prefixBegin, section.prefixEnd, false);
  WriteNumber(writer, section, d, separator);
  writer.PutLiterals(section.suffixBegin, section.suffixEnd, true);
}

const char* DecimalSeparator() noexcept {
  const lconv* conventions = std::localeconv();
  if (conventions == nullptr || conventions->decimal_point == nullptr ||
      conventions->decimal_point[0] == 0) {
    return ".";
  }
  return conventions->decimal_point;
}

}  // namespace

std::size_t FormatFloat(const char* pattern, double value, char* out, std::size_t size) noexcept {
  Writer writer(out, size);
  if (std::isnan(value)) {
    writer.PutString("NAN");
    return writer.Finish();
  }
  if (std::isinf(value)) {
    writer.PutString(value < 0 ? "-INF" : "INF");
    return writer.Finish();
  }

  const char* end = pattern;
  while (*end != 0) ++end;
  const char* firstSplit = pattern;
  while (firstSplit != end && *firstSplit != ';') ++firstSplit;
  const Section positive = ParseSection(pattern, firstSplit);
  const char* negativeBegin = firstSplit == end ? end : firstSplit + 1;
  const char* negativeEnd = negativeBegin;
  while (negativeEnd != end && *negativeEnd != ';') ++negativeEnd;
  const bool hasNegativeSection = negativeEnd != negativeBegin;

  const char* separator = DecimalSeparator();
  if (value < 0) {
    const Section negative =
        hasNegativeSection ? ParseSection(negativeBegin, negativeEnd) : positive;
    const Decimal d = RoundToDecimals(value, negative.maxDecimals);
    if (d.count > 0) {
      if (!hasNegativeSection) writer.Put('-');
      WriteSection(writer, negative, d, separator);
      return writer.Finish();
    }
    // Rounds to zero: written as a plain zero with the positive section.
    WriteSection(writer, positive, Decimal{}, separator);
    return writer.Finish();
  }
  WriteSection(writer, positive, RoundToDecimals(value, positive.maxDecimals), separator);
  return writer.Finish();
}

std::string FormatFloat(const char* pattern, double value) {
  char buffer[64];
  const std::size_t length = FormatFloat(pattern, value, buffer, sizeof buffer);
  if (length < sizeof buffer) return std::string(buffer, length);
  std::string text(length, '\0');
  FormatFloat(pattern, value, text.data(), length + 1);
  return text;
}

}  // namespace zv
