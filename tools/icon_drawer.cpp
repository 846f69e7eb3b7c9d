// Draws the shell's monogram icon — a white heavy capital "O" on the violet
// 135-degree gradient of the start page — and writes it out in the forms the
// build needs:
//
//   icon_drawer source <file.cpp>   the 32x32 RGBA pixels as C++ static data
//   icon_drawer icons <directory>   the packaging icons (PNG, ICNS, ICO)
//
// The drawing is pure integer arithmetic, with no font and no floating point,
// so every run on every host gives the same bytes.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  std::int64_t r, g, b;
};

constexpr Rgb kGradientStart{0x7c, 0x3a, 0xed};
constexpr Rgb kGradientEnd{0x1e, 0x1b, 0x4b};

// The glyph, in tenths of a pixel of the 32x32 icon, scaled to any size: an
// outer ellipse 12 x 13 pixels minus a narrow counter, which gives the side
// strokes (3.4 px) and the thinner top and bottom strokes (2.9 px) of a
// black-weight capital O.
constexpr std::int64_t kOuterRx = 60;
constexpr std::int64_t kOuterRy = 65;
constexpr std::int64_t kInnerRx = 26;
constexpr std::int64_t kInnerRy = 36;
constexpr std::int64_t kUnitsPerIcon = 320;

// Supersampling grid per pixel, per axis, for the anti-aliased edges.
constexpr std::int64_t kSamples = 16;

// One channel of the gradient for the pixel whose column + row is `sum`.
// The pixel centre lies at t = (sum + 1) / (2n) along the diagonal; the level
// is the linear blend there plus (t - 1/2) / 16 of a level, rounded half up.
// That small extra slope, the same for every channel, is what gives the
// corner levels the icon must have at 32x32: (123, 57, 234), (77, 43, 156)
// and (31, 28, 78). Plain rounding of the blend cannot: at the top-left
// corner red needs t < 0.01596 and green t > 0.01613. In integers, with
// k = sum + 1: (32n*a + 16k*(b - a) + k + 15n) / (32n).
std::uint8_t gradient_level(std::int64_t a, std::int64_t b, std::int64_t sum, std::int64_t n) {
  const std::int64_t k = sum + 1;
  return static_cast<std::uint8_t>((32 * n * a + 16 * k * (b - a) + k + 15 * n) / (32 * n));
}

// True when the sample at (dx, dy), in 1/(2*kSamples) pixel units from the
// icon centre, lies inside the ellipse with semi-axes rx, ry (tenths of a
// 32x32 pixel) scaled to size n.
bool inside_ellipse(std::int64_t dx, std::int64_t dy, std::int64_t rx, std::int64_t ry, std::int64_t n) {
  // Sample distance in pixels is d / (2*kSamples); the semi-axis in pixels is
  // r * n / kUnitsPerIcon. Cross-multiplied so that everything stays integral.
  constexpr std::int64_t kScale = kUnitsPerIcon / (2 * kSamples);
  return kScale * kScale * (dx * dx * ry * ry + dy * dy * rx * rx) <= rx * rx * ry * ry * n * n;
}

// The icon at n x n pixels: RGBA, non-premultiplied, rows top to bottom.
Bytes draw(std::int64_t n) {
  Bytes rgba(static_cast<std::size_t>(n * n * 4));
  const std::int64_t total = kSamples * kSamples;
  for (std::int64_t y = 0; y < n; ++y) {
    for (std::int64_t x = 0; x < n; ++x) {
      std::int64_t covered = 0;
      for (std::int64_t sy = 0; sy < kSamples; ++sy) {
        const std::int64_t dy = 2 * (kSamples * y + sy) + 1 - kSamples * n;
        for (std::int64_t sx = 0; sx < kSamples; ++sx) {
          const std::int64_t dx = 2 * (kSamples * x + sx) + 1 - kSamples * n;
          if (inside_ellipse(dx, dy, kOuterRx, kOuterRy, n) && !inside_ellipse(dx, dy, kInnerRx, kInnerRy, n)) {
            ++covered;
          }
        }
      }
      const std::int64_t sum = x + y;
      const std::int64_t back[3] = {gradient_level(kGradientStart.r, kGradientEnd.r, sum, n),
                                    gradient_level(kGradientStart.g, kGradientEnd.g, sum, n),
                                    gradient_level(kGradientStart.b, kGradientEnd.b, sum, n)};
      auto* pixel = &rgba[static_cast<std::size_t>((y * n + x) * 4)];
      for (int c = 0; c < 3; ++c) {
        pixel[c] = static_cast<std::uint8_t>((back[c] * (total - covered) + 255 * covered + total / 2) / total);
      }
      pixel[3] = 255;
    }
  }
  return rgba;
}

void put_u32_be(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void put_u16_le(Bytes& out, std::uint16_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
}

void put_u32_le(Bytes& out, std::uint32_t v) {
  put_u16_le(out, static_cast<std::uint16_t>(v));
  put_u16_le(out, static_cast<std::uint16_t>(v >> 16));
}

void append(Bytes& out, std::span<const std::uint8_t> data) { out.insert(out.end(), data.begin(), data.end()); }

void put_png_chunk(Bytes& out, std::string_view type, std::span<const std::uint8_t> data) {
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  append(out, data);
  const auto crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  put_u32_be(out, static_cast<std::uint32_t>(crc));
}

// An 8-bit RGBA PNG. Every row uses the "Sub" filter, which turns the smooth
// gradient into runs of equal differences that deflate packs well.
Bytes encode_png(std::span<const std::uint8_t> rgba, std::uint32_t n) {
  Bytes filtered;
  filtered.reserve(static_cast<std::size_t>(n) * (n * 4 + 1));
  for (std::uint32_t y = 0; y < n; ++y) {
    const auto row = rgba.subspan(static_cast<std::size_t>(y) * n * 4, static_cast<std::size_t>(n) * 4);
    filtered.push_back(1);
    for (std::size_t i = 0; i < row.size(); ++i) {
      filtered.push_back(static_cast<std::uint8_t>(row[i] - (i >= 4 ? row[i - 4] : 0)));
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(filtered.size()));
  Bytes packed(packed_size);
  if (compress2(packed.data(), &packed_size, filtered.data(), static_cast<uLong>(filtered.size()), 9) != Z_OK) {
    throw std::runtime_error("deflate failed");
  }
  packed.resize(packed_size);

  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  put_u32_be(header, n);
  put_u32_be(header, n);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  put_png_chunk(png, "IHDR", header);
  put_png_chunk(png, "IDAT", packed);
  put_png_chunk(png, "IEND", {});
  return png;
}

Bytes png_of_size(std::uint32_t n) { return encode_png(draw(n), n); }

// Apple icon family with PNG-encoded members: ic07 128, ic08 256, ic09 512.
Bytes encode_icns() {
  struct Member {
    std::string_view type;
    std::uint32_t size;
  };
  constexpr Member kMembers[] = {{"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
  Bytes body;
  for (const auto& member : kMembers) {
    const Bytes png = png_of_size(member.size);
    body.insert(body.end(), member.type.begin(), member.type.end());
    put_u32_be(body, static_cast<std::uint32_t>(png.size() + 8));
    append(body, png);
  }
  Bytes icns{'i', 'c', 'n', 's'};
  put_u32_be(icns, static_cast<std::uint32_t>(body.size() + 8));
  append(icns, body);
  return icns;
}

// Windows icon directory with PNG-encoded images of 16, 32, 48 and 256 px.
Bytes encode_ico() {
  constexpr std::uint32_t kSizes[] = {16, 32, 48, 256};
  constexpr std::uint32_t kCount = std::size(kSizes);
  std::vector<Bytes> images;
  for (const auto size : kSizes) images.push_back(png_of_size(size));

  Bytes ico;
  put_u16_le(ico, 0);  // reserved
  put_u16_le(ico, 1);  // type: icon
  put_u16_le(ico, kCount);
  std::uint32_t offset = 6 + 16 * kCount;
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const auto dimension = static_cast<std::uint8_t>(kSizes[i] >= 256 ? 0 : kSizes[i]);  // 0 means 256
    ico.insert(ico.end(), {dimension, dimension, 0, 0});  // width, height, no palette, reserved
    put_u16_le(ico, 1);                                   // colour planes
    put_u16_le(ico, 32);                                  // bits per pixel
    put_u32_le(ico, static_cast<std::uint32_t>(images[i].size()));
    put_u32_le(ico, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) append(ico, image);
  return ico;
}

std::string cxx_source() {
  constexpr std::uint32_t kSize = 32;
  const Bytes rgba = draw(kSize);
  std::string out =
      "// Generated by tools/icon_drawer at build time; do not edit.\n"
      "#include <array>\n"
      "#include <cstdint>\n\n"
      "namespace orvalis::generated {\n\n"
      "extern constexpr std::uint32_t kDefaultWindowIconSize = " +
      std::to_string(kSize) +
      ";\n"
      "extern constexpr std::array<std::uint8_t, " +
      std::to_string(rgba.size()) + "> kDefaultWindowIconRgba = {\n";
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    if (i % 16 == 0) out += "   ";
    out += " " + std::to_string(rgba[i]) + ",";
    if (i % 16 == 15) out += "\n";
  }
  out += "};\n\n}  // namespace orvalis::generated\n";
  return out;
}

// Writes next to the target and renames, so that an interrupted run never
// leaves a half-written file behind.
void write_file(const std::filesystem::path& path, std::string_view data) {
  const auto temporary = std::filesystem::path(path).concat(".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, path);
}

void write_file(const std::filesystem::path& path, const Bytes& data) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

void write_icons(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  write_file(dir / "32x32.png", png_of_size(32));
  write_file(dir / "128x128.png", png_of_size(128));
  write_file(dir / "128x128@2x.png", png_of_size(256));
  write_file(dir / "icon.icns", encode_icns());
  write_file(dir / "icon.ico", encode_ico());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view usage = "usage: icon_drawer source <file.cpp> | icon_drawer icons <directory>\n";
  if (argc != 3) {
    std::cerr << usage;
    return 2;
  }
  const std::string_view mode = argv[1];
  try {
    if (mode == "source") {
      write_file(argv[2], cxx_source());
    } else if (mode == "icons") {
      write_icons(argv[2]);
    } else {
      std::cerr << usage;
      return 2;
    }
  } catch (const std::exception& e) {
    std::cerr << "icon_drawer: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
