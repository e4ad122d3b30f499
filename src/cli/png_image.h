#pragma once

// Pictures for the command line without a display or a GUI toolkit: an ARGB pixel buffer,
// PNG files through libpng, a built-in bitmap font for scale labels and titles, and the few
// shapes a waterfall picture needs.
//
// Coordinates are pixels with (0, 0) at the top-left corner, x to the right, y downwards.
// Every drawing call clips to the image, so callers may place things partly or wholly
// outside it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// A 32-bit ARGB image in memory: pixel values 0xAARRGGBB, rows top-down, one row after the
// other with no padding (the stride is the width).
struct ArgbImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // width × height, row-major

  ArgbImage() = default;
  // w, h : size in pixels, ≥ 0;  fill : the colour of every pixel (opaque black by default)
  ArgbImage(int w, int h, std::uint32_t fill = 0xFF000000);

  // No bounds check: 0 ≤ x < width, 0 ≤ y < height.
  std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Writes the image as an 8-bit PNG: RGB when every pixel is opaque (the alpha channel would
// carry nothing), RGBA otherwise. The file appears under `path` only once it is complete: the
// data goes to a temporary file in the same folder that is flushed to disk and then renamed,
// so readers and crashes never see half a picture, and an existing file is replaced
// atomically. On failure returns false, puts a message in `error` ("cannot create PATH:
// <system reason>", "cannot write PATH: <reason>", libpng's own message for an image it
// refuses, such as a zero size) and leaves nothing new behind.
bool WritePng(const std::string& path, const ArgbImage& image, std::string& error);

// Reads any PNG (palette, grey, 16-bit and interlaced files are converted) into 8-bit ARGB.
// On failure returns false with a message in `error` and leaves `image` unchanged.
bool ReadPng(const std::string& path, ArgbImage& image, std::string& error);

// The built-in font: fixed width, printable ASCII 0x20–0x7E, every other byte (including each
// byte of a UTF-8 sequence) drawn as '?'. A glyph is 5 × 7 font pixels at the top-left of a
// 6 × 9 cell; the blank column and two blank rows separate characters and lines.
inline constexpr int kFontCellWidth = 6;   // font pixels
inline constexpr int kFontCellHeight = 9;  // font pixels
inline constexpr int kFontGlyphWidth = 5;
inline constexpr int kFontGlyphHeight = 7;

// Draws `text` on one line with the top-left of its first cell at (x, y) in `colour`
// (0xAARRGGBB, blended like FillRect when the alpha is below 255); only the glyph pixels are
// drawn, the background stays. scale : each font pixel becomes a scale × scale block, values
// below 1 draw as 1. Returns the advance in pixels, TextWidth(text, scale), clipped or not.
int DrawText(ArgbImage& image, int x, int y, std::string_view text, std::uint32_t colour, int scale = 1);
// Width of `text` in pixels: one cell per byte, including the blank column of the last cell.
int TextWidth(std::string_view text, int scale = 1);
// Height of a line in pixels (one cell, including the two blank rows under the glyphs).
int TextHeight(int scale = 1);

// Colours are 0xAARRGGBB. Alpha 255 replaces the pixel, alpha 0 leaves it, anything between
// blends the colour over the pixel (out = (c·a + p·(255 − a)) / 255 per channel, rounded;
// the pixel is taken to be opaque and stays opaque).

// The rectangle of w × h pixels with its top-left at (x, y); nothing for w ≤ 0 or h ≤ 0.
void FillRect(ArgbImage& image, int x, int y, int w, int h, std::uint32_t colour);
// A horizontal line in row y from x0 to x1, both ends included, in either order.
void HLine(ArgbImage& image, int x0, int x1, int y, std::uint32_t colour);
// A vertical line in column x from y0 to y1, both ends included, in either order.
void VLine(ArgbImage& image, int x, int y0, int y1, std::uint32_t colour);

}  // namespace zv
