#include "cli/png_image.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace zv {

ArgbImage::ArgbImage(int w, int h, std::uint32_t fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

namespace {

std::string SystemReason(int errorNumber) { return std::generic_category().message(errorNumber); }

// ---------------------------------------------------------------------------------------
// PNG files. libpng's simplified interface reports errors through the png_image struct
// instead of longjmp, which keeps C++ objects on these stack frames safe.

// Closes the stream and removes the temporary file unless the write went through.
class TempFile {
 public:
  ~TempFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }

  // A new file next to `finalPath` (same folder, so the rename is atomic), created
  // exclusively so that concurrent writers of the same picture cannot share it. Returns the
  // errno of the failure, 0 on success.
  int Create(const std::string& finalPath) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = finalPath + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return errno;
      }
      name_ = std::move(name);
      file_ = ::fdopen(fd, "wb");
      if (file_ == nullptr) {
        const int e = errno;
        ::close(fd);
        return e;
      }
      return 0;
    }
    return EEXIST;
  }

  std::FILE* File() const { return file_; }

  // Flushes everything to the disk and closes; errno of the failure, 0 on success.
  int Finish() {
    int e = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) e = errno != 0 ? errno : EIO;
    // Without the sync a crash shortly after the rename could leave a complete name with
    // incomplete contents on file systems that reorder data and metadata.
    if (e == 0 && ::fsync(::fileno(file_)) != 0 && errno != EINVAL) e = errno;
    if (std::fclose(file_) != 0 && e == 0) e = errno;
    file_ = nullptr;
    return e;
  }

  // Moves the file to its final name; errno of the failure, 0 on success.
  int RenameTo(const std::string& finalPath) {
    if (std::rename(name_.c_str(), finalPath.c_str()) != 0) return errno;
    name_.clear();
    return 0;
  }

 private:
  std::string name_;
  std::FILE* file_ = nullptr;
};

}  // namespace

bool WritePng(const std::string& path, const ArgbImage& image, std::string& error) {
  if (image.width < 0 || image.height < 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    error = "cannot write " + path + ": the pixel buffer does not match the image size";
    return false;
  }
  const bool opaque =
      std::all_of(image.pixels.begin(), image.pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0xFF; });
  const int channels = opaque ? 3 : 4;

  std::vector<png_byte> bytes;
  try {
    bytes.resize(image.pixels.size() * channels);
  } catch (const std::bad_alloc&) {
    error = "cannot write " + path + ": not enough memory for the image";
    return false;
  }
  png_byte* out = bytes.data();
  for (const std::uint32_t p : image.pixels) {
    *out++ = static_cast<png_byte>(p >> 16);
    *out++ = static_cast<png_byte>(p >> 8);
    *out++ = static_cast<png_byte>(p);
    if (!opaque) *out++ = static_cast<png_byte>(p >> 24);
  }

  TempFile temp;
  if (const int e = temp.Create(path); e != 0) {
    error = "cannot create " + path + ": " + SystemReason(e);
    return false;
  }

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  errno = 0;
  if (!png_image_write_to_stdio(&png, temp.File(), 0, bytes.data(), 0, nullptr)) {
    // libpng reports a failed fwrite only as "Write Error"; the system knows why.
    const int e = errno;
    error = "cannot write " + path + ": " + png.message;
    if (e != 0 && std::string_view(png.message) == "Write Error") {
      error += " (" + SystemReason(e) + ")";
    }
    png_image_free(&png);
    return false;
  }
  if (const int e = temp.Finish(); e != 0) {
    error = "cannot write " + path + ": " + SystemReason(e);
    return false;
  }
  if (const int e = temp.RenameTo(path); e != 0) {
    error = "cannot create " + path + ": " + SystemReason(e);
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, ArgbImage& image, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + path + ": " + SystemReason(errno);
    return false;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_stdio(&png, file) != 0;
  ArgbImage result;
  std::vector<png_byte> bytes;
  if (ok) {
    png.format = PNG_FORMAT_RGBA;
    try {
      bytes.resize(std::size_t{png.width} * std::size_t{png.height} * 4);
      result = ArgbImage(static_cast<int>(png.width), static_cast<int>(png.height));
    } catch (const std::exception&) {  // bad_alloc, or length_error for absurd header sizes
      png_image_free(&png);
      std::fclose(file);
      error = "cannot read " + path + ": the image is too large";
      return false;
    }
    // Frees libpng's state whether it succeeds or not.
    ok = png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) != 0;
  }
  std::fclose(file);
  if (!ok) {
    error = "cannot read " + path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  const png_byte* in = bytes.data();
  for (std::uint32_t& p : result.pixels) {
    p = static_cast<std::uint32_t>(in[3]) << 24 | static_cast<std::uint32_t>(in[0]) << 16 |
        static_cast<std::uint32_t>(in[1]) << 8 | in[2];
    in += 4;
  }
  image = std::move(result);
  return true;
}

// ---------------------------------------------------------------------------------------
// Shapes

namespace {

// Fills the half-open span [x0, x1) × [y0, y1) after clipping; 64-bit so that positions far
// outside the image and large sizes cannot overflow.
void FillClipped(ArgbImage& image, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                 std::uint32_t colour) {
  x0 = std::max<std::int64_t>(x0, 0);
  y0 = std::max<std::int64_t>(y0, 0);
  x1 = std::min<std::int64_t>(x1, image.width);
  y1 = std::min<std::int64_t>(y1, image.height);
  if (x0 >= x1 || y0 >= y1) return;
  const std::uint32_t alpha = colour >> 24;
  if (alpha == 0) return;
  for (std::int64_t y = y0; y < y1; ++y) {
    std::uint32_t* row = &image.pixels[static_cast<std::size_t>(y) * image.width];
    if (alpha == 255) {
      std::fill(row + x0, row + x1, colour);
      continue;
    }
    const std::uint32_t keep = 255 - alpha;
    for (std::int64_t x = x0; x < x1; ++x) {
      const std::uint32_t p = row[x];
      std::uint32_t blended = 0xFF000000u;
      for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t c = (colour >> shift) & 0xFF;
        const std::uint32_t d = (p >> shift) & 0xFF;
        blended |= ((c * alpha + d * keep + 127) / 255) << shift;
      }
      row[x] = blended;
    }
  }
}

}  // namespace

void FillRect(ArgbImage& image, int x, int y, int w, int h, std::uint32_t colour) {
  if (w <= 0 || h <= 0) return;
  FillClipped(image, x, y, std::int64_t{x} + w, std::int64_t{y} + h, colour);
}

void HLine(ArgbImage& image, int x0, int x1, int y, std::uint32_t colour) {
  if (x0 > x1) std::swap(x0, x1);
  FillClipped(image, x0, y, std::int64_t{x1} + 1, std::int64_t{y} + 1, colour);
}

void VLine(ArgbImage& image, int x, int y0, int y1, std::uint32_t colour) {
  if (y0 > y1) std::swap(y0, y1);
  FillClipped(image, x, y0, std::int64_t{x} + 1, std::int64_t{y1} + 1, colour);
}

// ---------------------------------------------------------------------------------------
// The font

namespace {

constexpr int kFirstGlyph = 0x20;
constexpr int kGlyphCount = 0x7F - kFirstGlyph;
constexpr int kGlyphsPerBand = 8;

// The glyphs as they look: eight per band side by side, '#' for a set font pixel, a space
// between glyphs. Shapes keep to the 5 × 7 box, descenders included, so that a line of
// labels never needs more than its cell. Digits, ':', '-' and '.' carry the scales and stay
// distinct at scale 1: '0' has a slash against 'O', '1' a flag against 'l' and 'I'.
constexpr std::string_view kFontSheet[] = {
    // ' '   '!'   '"'   '#'   '$'   '%'   '&'   '\''
    "..... ..#.. .#.#. .#.#. ..#.. ##... .##.. ..#..",
    "..... ..#.. .#.#. .#.#. .#### ##..# #..#. ..#..",
    "..... ..#.. ..... ##### #.#.. ...#. #.#.. .#...",
    "..... ..#.. ..... .#.#. .###. ..#.. .#... .....",
    "..... ..#.. ..... ##### ..#.# .#... #.#.# .....",
    "..... ..... ..... .#.#. ####. #..## #..#. .....",
    "..... ..#.. ..... .#.#. ..#.. ...## .##.# .....",
    // '('   ')'   '*'   '+'   ','   '-'   '.'   '/'
    "...#. .#... ..... ..... ..... ..... ..... .....",
    "..#.. ..#.. ..#.. ..#.. ..... ..... ..... ....#",
    ".#... ...#. #.#.# ..#.. ..... ..... ..... ...#.",
    ".#... ...#. .###. ##### ..... ##### ..... ..#..",
    ".#... ...#. #.#.# ..#.. .##.. ..... ..... .#...",
    "..#.. ..#.. ..#.. ..#.. ..#.. ..... .##.. #....",
    "...#. .#... ..... ..... .#... ..... .##.. .....",
    // '0'   '1'   '2'   '3'   '4'   '5'   '6'   '7'
    ".###. ..#.. .###. ##### ...#. ##### ..##. #####",
    "#...# .##.. #...# ...#. ..##. #.... .#... ....#",
    "#..## ..#.. ....# ..#.. .#.#. ####. #.... ...#.",
    "#.#.# ..#.. ...#. ...#. #..#. ....# ####. ..#..",
    "##..# ..#.. ..#.. ....# ##### ....# #...# .#...",
    "#...# ..#.. .#... #...# ...#. #...# #...# .#...",
    ".###. .###. ##### .###. ...#. .###. .###. .#...",
    // '8'   '9'   ':'   ';'   '<'   '='   '>'   '?'
    ".###. .###. ..... ..... ...#. ..... .#... .###.",
    "#...# #...# .##.. .##.. ..#.. ..... ..#.. #...#",
    "#...# #...# .##.. .##.. .#... ##### ...#. ....#",
    ".###. .#### ..... ..... #.... ..... ....# ...#.",
    "#...# ....# .##.. .##.. .#... ##### ...#. ..#..",
    "#...# ...#. .##.. ..#.. ..#.. ..... ..#.. .....",
    ".###. .##.. ..... .#... ...#. ..... .#... ..#..",
    // '@'   'A'   'B'   'C'   'D'   'E'   'F'   'G'
    ".###. .###. ####. .###. ####. ##### ##### .###.",
    "#...# #...# #...# #...# #...# #.... #.... #...#",
    "....# #...# #...# #.... #...# #.... #.... #....",
    ".##.# ##### ####. #.... #...# ####. ####. #.###",
    "#.#.# #...# #...# #.... #...# #.... #.... #...#",
    "#.#.# #...# #...# #...# #...# #.... #.... #...#",
    ".###. #...# ####. .###. ####. ##### #.... .####",
    // 'H'   'I'   'J'   'K'   'L'   'M'   'N'   'O'
    "#...# .###. ..### #...# #.... #...# #...# .###.",
    "#...# ..#.. ...#. #..#. #.... ##.## #...# #...#",
    "#...# ..#.. ...#. #.#.. #.... #.#.# ##..# #...#",
    "##### ..#.. ...#. ##... #.... #.#.# #.#.# #...#",
    "#...# ..#.. ...#. #.#.. #.... #...# #..## #...#",
    "#...# ..#.. #..#. #..#. #.... #...# #...# #...#",
    "#...# .###. .##.. #...# ##### #...# #...# .###.",
    // 'P'   'Q'   'R'   'S'   'T'   'U'   'V'   'W'
    "####. .###. ####. .#### ##### #...# #...# #...#",
    "#...# #...# #...# #.... ..#.. #...# #...# #...#",
    "#...# #...# #...# #.... ..#.. #...# #...# #...#",
    "####. #...# ####. .###. ..#.. #...# #...# #.#.#",
    "#.... #.#.# #.#.. ....# ..#.. #...# #...# #.#.#",
    "#.... #..#. #..#. ....# ..#.. #...# .#.#. #.#.#",
    "#.... .##.# #...# ####. ..#.. .###. ..#.. .#.#.",
    // 'X'   'Y'   'Z'   '['   '\\'  ']'   '^'   '_'
    "#...# #...# ##### .###. ..... .###. ..#.. .....",
    "#...# #...# ....# .#... #.... ...#. .#.#. .....",
    ".#.#. .#.#. ...#. .#... .#... ...#. #...# .....",
    "..#.. ..#.. ..#.. .#... ..#.. ...#. ..... .....",
    ".#.#. ..#.. .#... .#... ...#. ...#. ..... .....",
    "#...# ..#.. #.... .#... ....# ...#. ..... .....",
    "#...# ..#.. ##### .###. ..... .###. ..... #####",
    // '`'   'a'   'b'   'c'   'd'   'e'   'f'   'g'
    ".#... ..... #.... ..... ....# ..... ..##. .....",
    "..#.. ..... #.... ..... ....# ..... .#..# .####",
    "...#. .###. #.##. .###. .##.# .###. .#... #...#",
    "..... ....# ##..# #.... #..## #...# ###.. #...#",
    "..... .#### #...# #.... #...# ##### .#... .####",
    "..... #...# #...# #...# #...# #.... .#... ....#",
    "..... .#### ####. .###. .#### .###. .#... .###.",
    // 'h'   'i'   'j'   'k'   'l'   'm'   'n'   'o'
    "#.... ..#.. ...#. #.... .##.. ..... ..... .....",
    "#.... ..... ..... #.... ..#.. ..... ..... .....",
    "#.##. .##.. ..##. #..#. ..#.. ##.#. #.##. .###.",
    "##..# ..#.. ...#. #.#.. ..#.. #.#.# ##..# #...#",
    "#...# ..#.. ...#. ##... ..#.. #.#.# #...# #...#",
    "#...# ..#.. #..#. #.#.. ..#.. #...# #...# #...#",
    "#...# .###. .##.. #..#. .###. #...# #...# .###.",
    // 'p'   'q'   'r'   's'   't'   'u'   'v'   'w'
    "..... ..... ..... ..... .#... ..... ..... .....",
    "..... ..... ..... ..... .#... ..... ..... .....",
    "####. .##.# #.##. .#### ###.. #...# #...# #...#",
    "#...# #..## ##..# #.... .#... #...# #...# #...#",
    "####. .#### #.... .###. .#... #...# #...# #.#.#",
    "#.... ....# #.... ....# .#..# #..## .#.#. #.#.#",
    "#.... ....# #.... ####. ..##. .##.# ..#.. .#.#.",
    // 'x'   'y'   'z'   '{'   '|'   '}'   '~'
    "..... ..... ..... ...#. ..#.. .#... .....",
    "..... ..... ..... ..#.. ..#.. ..#.. .....",
    "#...# #...# ##### ..#.. ..#.. ..#.. .#...",
    ".#.#. #...# ...#. .#... ..#.. ...#. #.#.#",
    "..#.. .#### ..#.. ..#.. ..#.. ..#.. ...#.",
    ".#.#. ....# .#... ..#.. ..#.. ..#.. .....",
    "#...# .###. ##### ...#. ..#.. .#... .....",
};

constexpr int kBandCount = (kGlyphCount + kGlyphsPerBand - 1) / kGlyphsPerBand;
static_assert(std::size(kFontSheet) == static_cast<std::size_t>(kBandCount * kFontGlyphHeight));

constexpr bool FontSheetIsWellFormed() {
  for (int band = 0; band < kBandCount; ++band) {
    const int glyphs = std::min(kGlyphsPerBand, kGlyphCount - band * kGlyphsPerBand);
    for (int row = 0; row < kFontGlyphHeight; ++row) {
      const std::string_view line = kFontSheet[band * kFontGlyphHeight + row];
      if (line.size() != static_cast<std::size_t>(glyphs * kFontCellWidth - 1)) return false;
      for (std::size_t i = 0; i < line.size(); ++i) {
        const bool separator = i % kFontCellWidth == kFontGlyphWidth;
        if (separator ? line[i] != ' ' : line[i] != '.' && line[i] != '#') return false;
      }
    }
  }
  return true;
}
static_assert(FontSheetIsWellFormed(), "every glyph row is five of '.' or '#', glyphs separated by one space");

// One byte per glyph row, bit 4 the leftmost column.
using Glyph = std::array<std::uint8_t, kFontGlyphHeight>;

constexpr std::array<Glyph, kGlyphCount> ParseFontSheet() {
  std::array<Glyph, kGlyphCount> glyphs{};
  for (int g = 0; g < kGlyphCount; ++g) {
    const int band = g / kGlyphsPerBand;
    const int column = (g % kGlyphsPerBand) * kFontCellWidth;
    for (int row = 0; row < kFontGlyphHeight; ++row) {
      const std::string_view line = kFontSheet[band * kFontGlyphHeight + row];
      std::uint8_t bits = 0;
      for (int c = 0; c < kFontGlyphWidth; ++c) bits = static_cast<std::uint8_t>(bits << 1 | (line[column + c] == '#'));
      glyphs[g][row] = bits;
    }
  }
  return glyphs;
}

constexpr std::array<Glyph, kGlyphCount> kGlyphs = ParseFontSheet();
static_assert(kGlyphs[' ' - kFirstGlyph] == Glyph{}, "the space draws nothing");

const Glyph& GlyphFor(char ch) {
  const auto code = static_cast<unsigned char>(ch);
  const bool printable = code >= kFirstGlyph && code < kFirstGlyph + kGlyphCount;
  return kGlyphs[(printable ? code : '?') - kFirstGlyph];
}

}  // namespace

int TextWidth(std::string_view text, int scale) {
  return static_cast<int>(text.size()) * kFontCellWidth * std::max(scale, 1);
}

int TextHeight(int scale) { return kFontCellHeight * std::max(scale, 1); }

int DrawText(ArgbImage& image, int x, int y, std::string_view text, std::uint32_t colour, int scale) {
  scale = std::max(scale, 1);
  const std::int64_t cellWidth = std::int64_t{kFontCellWidth} * scale;
  std::int64_t cellX = x;
  for (const char ch : text) {
    if (cellX >= image.width) break;  // this and every later glyph lies right of the image
    if (cellX + cellWidth > 0) {
      const Glyph& glyph = GlyphFor(ch);
      for (int row = 0; row < kFontGlyphHeight; ++row) {
        const std::int64_t top = y + std::int64_t{row} * scale;
        for (int c = 0; c < kFontGlyphWidth; ++c) {
          if ((glyph[row] >> (kFontGlyphWidth - 1 - c) & 1) == 0) continue;
          const std::int64_t left = cellX + std::int64_t{c} * scale;
          FillClipped(image, left, top, left + scale, top + scale, colour);
        }
      }
    }
    cellX += cellWidth;
  }
  return TextWidth(text, scale);
}

}  // namespace zv
