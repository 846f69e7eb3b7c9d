/*
 * Checks the icon files used for packaging. Each committed file is compared with a freshly drawn
 * one, then read as a PNG, ICNS or ICO file, and the images inside are decoded and passed to
 * expect_monogram(). The container tests walk the headers by hand, keeping a running offset to
 * prove that images follow each other without gaps and end exactly at the end of the file. The
 * 32-pixel PNG must also equal the window icon built into the program.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/default_window_icon.hpp"

namespace orvalis {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector rather than an error, so callers have to
// check the size or content.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Needs at + 3 to be inside the buffer. Each byte is widened to unsigned before the shift, since
// 0x80 << 24 would not fit an int.
std::uint32_t u32_be(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
std::uint32_t u16_le(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}
// Low half first: the bytes 78 56 34 12 give 0x5678 | 0x1234 << 16 = 0x12345678.
std::uint32_t u32_le(const Bytes& b, std::size_t at) { return u16_le(b, at) | u16_le(b, at + 2) << 16; }

struct Decoded {
  int width = 0, height = 0;
  bool has_alpha = false;
  // Filled only when the image has an alpha channel; otherwise it stays empty.
  Bytes rgba;  // packed, stride width * 4
  std::string error;
};

// Decodes PNG data with the toolkit's image loader.
Decoded decode_png(const std::uint8_t* data, std::size_t size) {
  Decoded out;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GError* error = nullptr;
  // Closing marks the end of the input, so data that stops short is reported there. A failed write
  // skips the close, which keeps the first error in place.
  if (!gdk_pixbuf_loader_write(loader, data, size, &error) || !gdk_pixbuf_loader_close(loader, &error)) {
    out.error = error ? error->message : "unknown error";
    g_clear_error(&error);
    g_object_unref(loader);
    return out;
  }
  // The pixbuf belongs to the loader, which therefore has to live until the pixels are copied.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  out.width = gdk_pixbuf_get_width(pixbuf);
  out.height = gdk_pixbuf_get_height(pixbuf);
  out.has_alpha = gdk_pixbuf_get_has_alpha(pixbuf) && gdk_pixbuf_get_n_channels(pixbuf) == 4;
  if (out.has_alpha) {
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < out.height; ++y) {
      // Rows may be padded in memory, so only width * 4 bytes of each are taken and the padding is
      // dropped.
      out.rgba.insert(out.rgba.end(), pixels + y * stride, pixels + y * stride + out.width * 4);
    }
  }
  g_object_unref(loader);
  return out;
}

// Every packaging icon is the same picture: opaque, gradient corners, white
// strokes left and right of the centre and the gradient in the counter.
void expect_monogram(const Decoded& image, int size, const std::string& what) {
  // A failed ASSERT leaves only this helper; the calling test goes on with its next image.
  ASSERT_TRUE(image.error.empty()) << what << ": " << image.error;
  ASSERT_EQ(image.width, size) << what;
  ASSERT_EQ(image.height, size) << what;
  ASSERT_TRUE(image.has_alpha) << what;
  auto at = [&](int x, int y) { return &image.rgba[static_cast<std::size_t>((y * size + x) * 4)]; };
  // Starts at byte 3 and moves by whole pixels, so it visits just the alpha bytes.
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) ASSERT_EQ(image.rgba[i], 255) << what << " byte " << i;
  EXPECT_GT(at(0, 0)[0], at(size - 1, size - 1)[0]) << what << ": gradient runs the wrong way";
  EXPECT_LT(at(0, 0)[0], 200) << what << ": top-left is not the gradient";
  // The side strokes are centred 4.3 / 32 of the size left and right of the
  // middle; at 16 px the nearest pixel is not quite fully covered.
  const int left_stroke = size * 117 / 320, middle = size / 2;
  // The strokes lie at (16 - 4.3) / 32 = 117 / 320 of the size, rounded down: columns 11 and 20 at
  // 32 px, 5 and 10 at 16 px.
  for (int c = 0; c < 3; ++c) {
    EXPECT_GE(at(left_stroke, middle)[c], 224) << what << ": left stroke";
    EXPECT_GE(at(size - 1 - left_stroke, middle)[c], 224) << what << ": right stroke";
  }
  EXPECT_LT(at(middle, middle)[0], 200) << what << ": counter is not open";
}

// Images are decoded from kCommitted only; kDrawn serves the comparison of the two sets.
const std::filesystem::path kCommitted = SHELL_ICONS_SOURCE_DIR;
const std::filesystem::path kDrawn = SHELL_ICONS_DRAWN_DIR;

TEST(PackagingIcons, CommittedFilesMatchWhatTheDrawerMakesToday) {
  for (const char* name : {"32x32.png", "128x128.png", "128x128@2x.png", "icon.icns", "icon.ico"}) {
    const Bytes committed = read_file(kCommitted / name);
    const Bytes drawn = read_file(kDrawn / name);
    // Without this check, two unreadable files would both be empty and compare as equal.
    ASSERT_FALSE(drawn.empty()) << name << " was not drawn into " << kDrawn;
    EXPECT_TRUE(committed == drawn) << "icons/" << name << " is stale; run the update-icons target";
  }
}

TEST(PackagingIcons, PngFilesDecodeAtTheirSizes) {
  struct Case {
    const char* name;
    int size;
  };
  // The @2x file has twice the pixels its name states: 256, not 128.
  for (const Case c : {Case{"32x32.png", 32}, Case{"128x128.png", 128}, Case{"128x128@2x.png", 256}}) {
    const Bytes file = read_file(kCommitted / c.name);
    expect_monogram(decode_png(file.data(), file.size()), c.size, c.name);
  }
}

TEST(PackagingIcons, SmallPngIsTheCompiledInWindowIcon) {
  const Bytes file = read_file(kCommitted / "32x32.png");
  const Decoded png = decode_png(file.data(), file.size());
  ASSERT_TRUE(png.error.empty()) << png.error;
  const IconImage icon = default_window_icon();
  // The form with four iterators also compares the lengths, so a PNG without alpha, whose rgba is
  // empty, fails.
  EXPECT_TRUE(std::equal(png.rgba.begin(), png.rgba.end(), icon.rgba.begin(), icon.rgba.end()));
}

TEST(PackagingIcons, IcnsHasValidHeaderAndPngMembers) {
  const Bytes file = read_file(kCommitted / "icon.icns");
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "icns");
  // ICNS numbers are big-endian, and this length covers the whole file, its 8-byte header
  // included.
  EXPECT_EQ(u32_be(file, 4), file.size());
  struct Member {
    std::string type;
    int size;
  };
  const std::vector<Member> expected = {{"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
  std::size_t at = 8;
  for (const auto& member : expected) {
    ASSERT_LE(at + 8, file.size()) << member.type;
    EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 4), member.type);
    const std::uint32_t length = u32_be(file, at + 4);
    // A member's length counts its own 8-byte header. A smaller value would make length - 8 wrap
    // around, and a zero would keep the offset from advancing.
    ASSERT_GT(length, 8u);
    ASSERT_LE(at + length, file.size()) << member.type;
    expect_monogram(decode_png(&file[at + 8], length - 8), member.size, member.type);
    at += length;
  }
  EXPECT_EQ(at, file.size()) << "trailing bytes after the last member";
}

TEST(PackagingIcons, IcoHasValidDirectoryAndPngImages) {
  const Bytes file = read_file(kCommitted / "icon.ico");
  ASSERT_GE(file.size(), 6u);
  EXPECT_EQ(u16_le(file, 0), 0u);
  // Type 1 marks an icon; the same format uses 2 for cursors.
  EXPECT_EQ(u16_le(file, 2), 1u);
  const std::vector<int> sizes = {16, 32, 48, 256};
  ASSERT_EQ(u16_le(file, 4), sizes.size());
  // The images start right after the 6-byte header and the 16-byte entries: 6 + 16 * 4 = 70.
  std::size_t next_image = 6 + 16 * sizes.size();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::size_t entry = 6 + 16 * i;
    // Width and height take one byte each, so 256 does not fit and is written as 0.
    const int stated = sizes[i] == 256 ? 0 : sizes[i];
    EXPECT_EQ(file[entry], stated);
    EXPECT_EQ(file[entry + 1], stated);
    EXPECT_EQ(u16_le(file, entry + 4), 1u);
    EXPECT_EQ(u16_le(file, entry + 6), 32u);
    const std::uint32_t length = u32_le(file, entry + 8);
    const std::uint32_t offset = u32_le(file, entry + 12);
    EXPECT_EQ(offset, next_image) << "image " << i << " is not where the directory says";
    // Widened before adding, so that with a 64-bit size_t a huge offset plus length cannot wrap
    // and pass.
    ASSERT_LE(std::size_t{offset} + length, file.size());
    expect_monogram(decode_png(&file[offset], length), sizes[i], "ico " + std::to_string(sizes[i]));
    next_image = std::size_t{offset} + length;
  }
  EXPECT_EQ(next_image, file.size());
}

}  // namespace
}  // namespace orvalis
