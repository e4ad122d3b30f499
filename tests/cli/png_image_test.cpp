/*
 * Tests the PNG writer and reader and the raster helpers (FillRect, HLine, VLine, DrawText,
 * TextWidth, TextHeight) that draw into an ArgbImage. The fixture gives each test its own
 * temporary folder, so Entries() can show that failed or repeated writes leave no stray or
 * temporary file behind. PNG cases write a file, check its header bytes, read it back, and also
 * check that a failed read leaves the caller's image unchanged. Shape and text cases take a
 * freshly made ArgbImage(w, h) to be opaque black (0xFF000000). They compare drawn pixels against
 * small '#' pictures or against a second rendering, for example scaled, or drawn whole and then
 * cropped.
 */
#include "cli/png_image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace zv {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed with everything in it.
class PngFolder : public ::testing::Test {
 protected:
  // The folder name joins the process id with a random number, and create_directory returns false
  // when the name already exists, so a clash just makes the loop try another name.
  PngFolder() {
    std::random_device rd;
    do {
      dir_ = fs::temp_directory_path() / ("zv_png_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
    } while (!fs::create_directory(dir_));
  }
  ~PngFolder() override {
    std::error_code ec;
    // Uses the error_code overload so that a folder which cannot be removed never throws out of
    // the destructor.
    fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Lists only the names directly inside the folder; tests compare this set to prove nothing extra
  // was created.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    return names;
  }

  // Bit depth and colour type from the IHDR chunk, which follows the 8-byte signature.
  static std::pair<int, int> DepthAndColourType(const std::string& path) {
    // The buffer starts zeroed, so a file shorter than 26 bytes gives zeros rather than garbage.
    std::ifstream in(path, std::ios::binary);
    char header[26] = {};
    in.read(header, sizeof header);
    // The 8-byte signature, 4-byte chunk length, 4-byte "IHDR", 4-byte width and 4-byte height add
    // up to 24, so the bit depth is at byte 24 and the colour type at byte 25.
    return {static_cast<unsigned char>(header[24]), static_cast<unsigned char>(header[25])};
  }

  fs::path dir_;
};

// Every pixel different in each channel, so a swapped channel or a shifted row shows.
ArgbImage DistinctImage(int w, int h, bool translucent) {
  ArgbImage image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // For the 7 x 5 image, i reaches 34: red goes up to 103, green up to 172 and blue down to
      // 182, so no channel carries into the next. Alpha (255 - 7i) runs from 255 down to 17 and
      // never repeats.
      const std::uint32_t i = static_cast<std::uint32_t>(y * w + x);
      const std::uint32_t alpha = translucent ? (255 - 7 * i) & 0xFF : 0xFF;
      image.At(x, y) = alpha << 24 | (i * 3 + 1) << 16 | (i * 5 + 2) << 8 | (250 - i * 2);
    }
  }
  return image;
}

TEST_F(PngFolder, RoundTripKeepsEveryPixel) {
  const struct {
    bool translucent;
    int colourType;  // 2 = RGB, 6 = RGBA
  } cases[] = {{false, 2}, {true, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.translucent ? "translucent" : "opaque");
    const ArgbImage written = DistinctImage(7, 5, c.translucent);
    const std::string path = Path(c.translucent ? "rgba.png" : "rgb.png");
    std::string error;
    ASSERT_TRUE(WritePng(path, written, error)) << error;
    EXPECT_EQ(DepthAndColourType(path), std::make_pair(8, c.colourType));

    ArgbImage read;
    ASSERT_TRUE(ReadPng(path, read, error)) << error;
    ASSERT_EQ(read.width, 7);
    ASSERT_EQ(read.height, 5);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(read.At(x, y), written.At(x, y)) << "at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(Entries(), (std::set<std::string>{"rgb.png", "rgba.png"}));
}

TEST_F(PngFolder, RewritingReplacesTheFileAndLeavesNoTemporary) {
  const std::string path = Path("waterfall.png");
  std::string error;
  // The second image is smaller than the first, so stale bytes from the old file would show up as
  // a wrong size or a failed read.
  ASSERT_TRUE(WritePng(path, ArgbImage(40, 30, 0xFF102030), error)) << error;
  ASSERT_TRUE(WritePng(path, ArgbImage(3, 2, 0xFFA0B0C0), error)) << error;
  ArgbImage read;
  ASSERT_TRUE(ReadPng(path, read, error)) << error;
  EXPECT_EQ(read.width, 3);
  EXPECT_EQ(read.height, 2);
  EXPECT_EQ(read.pixels, std::vector<std::uint32_t>(6, 0xFFA0B0C0));
  EXPECT_EQ(Entries(), std::set<std::string>{"waterfall.png"});
}

TEST_F(PngFolder, FailedWritesReportAndLeaveNothing) {
  // A directory already holding the target name makes creating the file fail with "Is a
  // directory".
  fs::create_directory(dir_ / "taken");
  ArgbImage mismatched(4, 4);
  // Leaves the pixel buffer one entry short of width times height, so the writer must refuse it.
  mismatched.pixels.pop_back();
  const struct {
    std::string name;
    ArgbImage image;
    std::string message;  // expected start of the error
  } cases[] = {
      {"missing/out.png", ArgbImage(4, 4), "cannot create " + Path("missing/out.png") + ": No such file or directory"},
      {"taken", ArgbImage(4, 4), "cannot create " + Path("taken") + ": Is a directory"},
      {"empty.png", ArgbImage(0, 3), "cannot write " + Path("empty.png") + ": "},
      {"mismatched.png", mismatched, "cannot write " + Path("mismatched.png") + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(WritePng(Path(c.name), c.image, error));
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
    // The message must go on past "cannot write <path>: " to give an actual reason.
    EXPECT_NE(error.back(), ' ') << "no reason given";
    // Only the pre-made directory may remain after every failing case.
    EXPECT_EQ(Entries(), std::set<std::string>{"taken"});
    EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
  }
}

// A write that fails halfway (here the file size limit, standing in for a full disk) must
// not leave a truncated picture under the final name, nor the temporary file.
TEST_F(PngFolder, WriteFailingHalfwayLeavesNothing) {
  // 200 x 200 random RGB pixels come to about 120000 bytes of data that cannot shrink much, well
  // over the 4096-byte limit.
  ArgbImage noise(200, 200);  // incompressible: far more than the limit below
  std::mt19937 rng(7);
  for (std::uint32_t& p : noise.pixels) p = 0xFF000000u | (rng() & 0xFFFFFF);
  const std::string path = Path("noise.png");

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limited = saved;
  limited.rlim_cur = 4096;
  // By default SIGXFSZ ends the process; ignoring it makes the oversized write fail with EFBIG
  // ("File too large") instead.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::string error;
  const bool written = WritePng(path, noise, error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  // rfind with position 0 works as a starts-with check.
  EXPECT_EQ(error.rfind("cannot write " + path + ": ", 0), 0u) << error;
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_TRUE(Entries().empty());
}

TEST_F(PngFolder, ReadFailuresLeaveTheImageAlone) {
  std::string error;
  const std::string good = Path("good.png");
  ASSERT_TRUE(WritePng(good, DistinctImage(30, 20, false), error)) << error;
  const auto size = fs::file_size(good);
  fs::copy_file(good, Path("truncated.png"));
  // Cutting the file to half its size keeps a valid signature but loses the tail of the image
  // data.
  fs::resize_file(Path("truncated.png"), size / 2);
  std::ofstream(Path("text.png")) << "not a picture\n";

  for (const std::string name : {"absent.png", "truncated.png", "text.png"}) {
    SCOPED_TRACE(name);
    // The image is pre-filled so that any partial overwrite by a failed read would be caught.
    ArgbImage image(2, 1, 0xFF123456);
    error.clear();
    EXPECT_FALSE(ReadPng(Path(name), image, error));
    EXPECT_NE(error.find(Path(name)), std::string::npos) << error;
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.pixels, std::vector<std::uint32_t>(2, 0xFF123456));
  }
}

TEST(PngShapes, FillRectBlendsOverOpaquePixels) {
  const struct {
    std::uint32_t background, colour, expected;
  } cases[] = {
      {0xFF000000, 0x80FFFFFF, 0xFF808080},  // half white over black: 255·128/255
      {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},  // opaque replaces
      {0xFF204060, 0x00FFFFFF, 0xFF204060},  // transparent leaves
      {0xFF204060, 0xFFC08000, 0xFFC08000},
      // 0x40 = 64: (c·64 + p·191) / 255 per channel, rounded
      {0xFFFF0000, 0x400000FF, 0xFFBF0040},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.colour << " over " << c.background);
    ArgbImage image(6, 5, c.background);
    FillRect(image, 1, 2, 3, 2, c.colour);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 6; ++x) {
        // FillRect(image, 1, 2, 3, 2, ...) covers x 1..3 and y 2..3, that is width 3 and height 2.
        const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
        const std::uint32_t want = inside ? c.expected : c.background;
        const std::uint32_t got = image.At(x, y);
        EXPECT_EQ(got >> 24, 0xFFu);
        for (int shift = 0; shift <= 16; shift += 8) {
          // A tolerance of 1 per channel accepts either rounding of the blend; for example, half
          // white over black can give 0x80 or 0x7F.
          EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), static_cast<int>(want >> shift & 0xFF), 1)
              << "at " << x << "," << y;
        }
      }
    }
  }
}

// Expected pixels of a shape as a picture: '#' drawn, '.' background.
void ExpectPicture(const ArgbImage& image, const std::vector<std::string>& rows, std::uint32_t colour) {
  // Each row string must be at least as long as the image width.
  ASSERT_EQ(static_cast<int>(rows.size()), image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      EXPECT_EQ(image.At(x, y), rows[y][x] == '#' ? colour : 0xFF000000u) << "at " << x << "," << y;
    }
  }
}

TEST(PngShapes, LinesIncludeBothEndsAndClip) {
  constexpr std::uint32_t kWhite = 0xFFFFFFFF;
  ArgbImage image(6, 4);
  HLine(image, 4, 1, 0, kWhite);          // reversed ends
  HLine(image, -100, 2, 3, kWhite);       // starts left of the image
  VLine(image, 5, 2, 1, kWhite);          // reversed ends
  VLine(image, 0, 2, INT_MAX, kWhite);    // runs off the bottom
  FillRect(image, 4, 3, INT_MAX, INT_MAX, kWhite);  // size would overflow an int
  HLine(image, 0, 5, -1, kWhite);         // rows outside: nothing
  VLine(image, 6, 0, 3, kWhite);
  // An INT_MIN corner with a 5 x 5 size ends far left of the image, and a width of 0 draws
  // nothing, so neither call may touch a pixel.
  FillRect(image, INT_MIN, INT_MIN, 5, 5, kWhite);
  FillRect(image, 2, 1, 0, 3, kWhite);
  // Row 3 comes from the clipped HLine (x 0..2), the column-0 VLine, and the FillRect at (4, 3),
  // which is clipped to x 4..5. Column 5 in rows 1..2 comes from the reversed VLine.
  ExpectPicture(image,
                {".####.",
                 ".....#",
                 "#....#",
                 "###.##"},
                kWhite);
}

// The two glyphs as designed, typed independently of the font table: row by row, '#' set.
const std::vector<std::string> kOne = {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."};
const std::vector<std::string> kEight = {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."};

TEST(RasterText, GlyphsSetExactlyTheirBitRows) {
  constexpr std::uint32_t kInk = 0xFFFFD000;
  const struct {
    char ch;
    const std::vector<std::string>* rows;
    int scale;
  } cases[] = {{'1', &kOne, 1}, {'8', &kEight, 1}, {'1', &kOne, 3}, {'8', &kEight, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ch << " at scale " << c.scale);
    constexpr int kX = 3, kY = 2;
    ArgbImage image(30, 30);
    // The returned advance is 6 columns per character at scale 1: a 5-column glyph plus one blank
    // column.
    EXPECT_EQ(DrawText(image, kX, kY, std::string(1, c.ch), kInk, c.scale), 6 * c.scale);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        // Integer division truncates toward zero, so x = 2 with kX = 3 and scale 3 gives col 0;
        // the explicit x >= kX test keeps such pixels outside the glyph.
        const int col = (x - kX) / c.scale, row = (y - kY) / c.scale;
        const bool inGlyph = x >= kX && y >= kY && col < 5 && row < 7;
        const bool set = inGlyph && (*c.rows)[row][col] == '#';
        EXPECT_EQ(image.At(x, y), set ? kInk : 0xFF000000u) << "at " << x << "," << y;
      }
    }
  }
}

TEST(RasterText, EveryGlyphStaysInItsBoxAndDiffersFromTheOthers) {
  std::set<std::vector<std::uint32_t>> seen;
  // Covers all 95 printable ASCII codes: only the space may be blank, and inserting each whole
  // pixel buffer into the set catches any two glyphs that look the same.
  for (int code = 0x20; code <= 0x7E; ++code) {
    SCOPED_TRACE(::testing::Message() << "'" << static_cast<char>(code) << "'");
    ArgbImage image(12, 18);
    DrawText(image, 0, 0, std::string(1, static_cast<char>(code)), 0xFFFFFFFF);
    int inked = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        if (image.At(x, y) == 0xFF000000u) continue;
        ++inked;
        EXPECT_TRUE(x < 5 && y < 7) << "ink outside the 5 x 7 box at " << x << "," << y;
      }
    }
    EXPECT_EQ(inked == 0, code == ' ');
    EXPECT_TRUE(seen.insert(image.pixels).second) << "same picture as an earlier glyph";
  }
}

TEST(RasterText, BytesOutsidePrintableAsciiDrawAsQuestionMarks) {
  ArgbImage expected(40, 10), drawn(40, 10);
  DrawText(expected, 1, 1, "a???b", 0xFFFFFFFF);
  // "é" in UTF-8 is two bytes, each drawn as '?'.
  EXPECT_EQ(DrawText(drawn, 1, 1, "a\xC3\xA9\tb", 0xFFFFFFFF), 5 * 6);
  EXPECT_EQ(drawn.pixels, expected.pixels);
}

TEST(RasterText, Metrics) {
  EXPECT_EQ(TextWidth("12:30:05"), 8 * 6);
  EXPECT_EQ(TextWidth("12:30:05", 2), 8 * 6 * 2);
  EXPECT_EQ(TextWidth(""), 0);
  EXPECT_EQ(TextHeight(), 9);
  EXPECT_EQ(TextHeight(3), 27);
}

// Scale 2 turns every pixel of the scale-1 rendering into a 2 × 2 block.
TEST(RasterText, ScaleTwoDoublesEveryFontPixel) {
  const std::string_view text = "98010.5 kHz";
  ArgbImage single(TextWidth(text), TextHeight()), doubled(TextWidth(text, 2), TextHeight(2));
  EXPECT_EQ(DrawText(single, 0, 0, text, 0xFFFFFFFF, 1), single.width);
  EXPECT_EQ(DrawText(doubled, 0, 0, text, 0xFFFFFFFF, 2), 2 * single.width);
  for (int y = 0; y < doubled.height; ++y) {
    for (int x = 0; x < doubled.width; ++x) {
      // x / 2 and y / 2 map each 2 x 2 block back onto its single scale-1 pixel.
      ASSERT_EQ(doubled.At(x, y), single.At(x / 2, y / 2)) << "at " << x << "," << y;
    }
  }
}

// Drawing into a small image must give exactly the matching window of the same text drawn
// whole into a large one, wherever the text sits, and never touch anything else.
TEST(RasterText, ClippingEqualsCropping) {
  constexpr int kW = 23, kH = 11;
  // With a margin of 100, offsets as low as -70 and -18 still place the text inside the large
  // image, so it is never clipped there.
  constexpr int kMargin = 100;  // where the small image's origin lies in the large one
  const std::string_view text = "2026-12-12 12:30:05";
  for (const int scale : {1, 2}) {
    // dx = 23 equals kW, so the text starts just past the right edge; at scale 2, dy = -18 puts
    // the 18-row text just above the top edge.
    for (const int dx : {-70, -13, -1, 0, 4, 20, 22, 23}) {
      for (const int dy : {-18, -5, 0, 3, 10, 11}) {
        SCOPED_TRACE(::testing::Message() << "scale " << scale << " at " << dx << "," << dy);
        ArgbImage large(2 * kMargin + kW + TextWidth(text, scale), 2 * kMargin + kH);
        DrawText(large, kMargin + dx, kMargin + dy, text, 0xFF00FF00, scale);
        ArgbImage small(kW, kH);
        DrawText(small, dx, dy, text, 0xFF00FF00, scale);
        for (int y = 0; y < kH; ++y) {
          for (int x = 0; x < kW; ++x) {
            ASSERT_EQ(small.At(x, y), large.At(kMargin + x, kMargin + y)) << "at " << x << "," << y;
          }
        }
      }
    }
  }
  // Positions so far out that cell arithmetic in int would overflow.
  ArgbImage image(kW, kH);
  for (const auto& [x, y] : {std::pair{INT_MIN, 0}, {INT_MAX, 0}, {0, INT_MIN}, {0, INT_MAX}, {INT_MAX - 3, INT_MAX - 3},
                             {-TextWidth(text, 1000) + 1, 0}}) {
    DrawText(image, x, y, text, 0xFFFFFFFF, 1000);
  }
  // No position in the list may ink any pixel or crash.
  EXPECT_EQ(image.pixels, std::vector<std::uint32_t>(kW * kH, 0xFF000000));
}

}  // namespace
}  // namespace zv
