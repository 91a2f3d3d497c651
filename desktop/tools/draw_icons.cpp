// Draws the program's pictures: the teal rounded square with a white double
// check mark at every package size, the tray pictures and the unread badge.
//   draw_icons <desktop-icons-dir> <web-public-icons-dir>
// Coverage is computed by supersampling, so the output is the same on every
// machine and run.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Components run from 0 to 1 and the colour is not multiplied by alpha, which is why fill divides
// by the resulting alpha when it blends.
struct Rgba {
  double r, g, b, a;
};
constexpr Rgba kTeal{0x04 / 255.0, 0x6D / 255.0, 0x72 / 255.0, 1};
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kRed{0xE5 / 255.0, 0x39 / 255.0, 0x35 / 255.0, 1};

// A shape is a test "is this point (in pixel units) inside".
using Shape = std::function<bool(double x, double y)>;

// A square picture that starts fully transparent. Pixels lie row by row from the top, so (x, y) is
// at index y * size + x.
struct Canvas {
  int size;
  std::vector<Rgba> px;
  explicit Canvas(int s) : size(s), px(static_cast<std::size_t>(s * s), Rgba{0, 0, 0, 0}) {}

  // Paints `color` over the canvas with the shape's coverage (source over).
  void fill(const Shape& inside, Rgba color) {
    // Each pixel is tested at the centres of an 8 by 8 grid of cells, at offsets 1/16, 3/16 up to
    // 15/16, which gives 64 steps of coverage at an edge.
    constexpr int n = 8;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        int hits = 0;
        for (int sy = 0; sy < n; ++sy)
          for (int sx = 0; sx < n; ++sx) hits += inside(x + (sx + 0.5) / n, y + (sy + 0.5) / n);
        // Skipping untouched pixels saves work and also keeps out_a above zero: on a transparent
        // pixel, zero coverage would make mix divide 0 by 0.
        if (hits == 0) continue;
        const double a = color.a * hits / (n * n);
        Rgba& d = px[static_cast<std::size_t>(y * size + x)];
        // On an empty pixel out_a equals a and mix returns the paint colour unchanged, so a soft
        // edge carries its coverage in alpha alone. White with 16 of 64 hits over opaque teal has
        // a = 0.25, out_a = 1 and red = 0.25 + 0.75 * 4/255, about 0.26.
        const double out_a = a + d.a * (1 - a);
        auto mix = [&](double s, double t) { return (s * a + t * d.a * (1 - a)) / out_a; };
        d = {mix(color.r, d.r), mix(color.g, d.g), mix(color.b, d.b), out_a};
      }
  }

  std::vector<png_byte> bytes() const {
    std::vector<png_byte> out;
    // Gives four bytes per pixel in R, G, B, A order, the layout encode_png declares. Rounding
    // instead of truncating brings a constant such as 0x6D / 255.0 back to exactly 0x6D.
    for (const Rgba& p : px)
      for (double c : {p.r, p.g, p.b, p.a}) out.push_back(static_cast<png_byte>(std::lround(std::clamp(c, 0.0, 1.0) * 255)));
    return out;
  }
};

// Projects the point on the line and clamps t to the segment, so past an end the distance is to
// the end point. For (0,0)-(2,0) and the point (3,1), t = 1.5 becomes 1 and the distance is about
// 1.41. The end points must differ, or the division is 0 by 0.
double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A polyline of unit coordinates, stroked with round caps and joins.
Shape stroke(std::vector<std::pair<double, double>> points, double width, double scale) {
  return [=](double x, double y) {
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
      if (segment_distance(x / scale, y / scale, points[i].first, points[i].second, points[i + 1].first,
                           points[i + 1].second) <= width / 2)
        return true;
    return false;
  };
}

Shape rounded_square(double size, double radius) {
  return [=](double x, double y) {
    // (cx, cy) is the nearest point of the square inset by radius, so only the corners get
    // rounded. With size 32 and radius 7.04, (1,16) is 6.04 away and inside, while (1,1) is about
    // 8.54 away and outside. The radius must not exceed half the size, since clamp needs its lower
    // bound first.
    const double cx = std::clamp(x, radius, size - radius), cy = std::clamp(y, radius, size - radius);
    return std::hypot(x - cx, y - cy) <= radius;
  };
}

Shape disc(double cx, double cy, double r) {
  return [=](double x, double y) { return std::hypot(x - cx, y - cy) <= r; };
}

Canvas app_icon(int size) {
  Canvas c(size);
  const double s = size;
  // The background goes first because each fill paints over the earlier ones. Every measure is a
  // fraction of the size, so the picture keeps its proportions at all sizes.
  c.fill(rounded_square(s, s * 0.22), kTeal);
  const double w = 0.085;
  c.fill(stroke({{0.17, 0.53}, {0.33, 0.69}, {0.61, 0.37}}, w, s), kWhite);
  // The second mark's short arm spans 0.06 instead of 0.16, so its centre line does not cross the
  // first mark's long arm.
  c.fill(stroke({{0.47, 0.63}, {0.53, 0.69}, {0.83, 0.37}}, w, s), kWhite);
  return c;
}

std::vector<png_byte> encode_png(const Canvas& c, bool with_phys) {
  std::vector<png_byte> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("PNG encoding failed");
  // libpng hands over its output piece by piece; each piece is appended to `out`, reached through
  // the io pointer.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<png_byte>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(c.size), static_cast<png_uint_32>(c.size), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Must come before png_write_info, which writes the chunk. 96 / 0.0254 is about 3779 pixels per
  // metre.
  if (with_phys) png_set_pHYs(png, info, 3779, 3779, PNG_RESOLUTION_METER);  // 96 dpi
  png_write_info(png, info);
  std::vector<png_byte> pixels = c.bytes();
  for (int y = 0; y < c.size; ++y) png_write_row(png, pixels.data() + static_cast<std::size_t>(y * c.size * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void put_u16le(std::vector<png_byte>& v, unsigned x) {
  v.push_back(x & 0xff);
  v.push_back((x >> 8) & 0xff);
}
void put_u32le(std::vector<png_byte>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back((x >> (8 * i)) & 0xff);
}
void put_u32be(std::vector<png_byte>& v, std::uint32_t x) {
  for (int i = 3; i >= 0; --i) v.push_back((x >> (8 * i)) & 0xff);
}

// An icon directory whose pictures are PNG streams.
std::vector<png_byte> ico(const std::vector<int>& sizes) {
  // All pictures are encoded first, because the directory ahead of them needs their byte lengths.
  std::vector<std::vector<png_byte>> pngs;
  for (int s : sizes) pngs.push_back(encode_png(app_icon(s), false));
  std::vector<png_byte> out;
  put_u16le(out, 0);
  put_u16le(out, 1);
  put_u16le(out, static_cast<unsigned>(sizes.size()));
  // Picture data starts after the 6-byte header and one 16-byte entry per size: six sizes put the
  // first picture at 102. Each entry then moves the offset on by its picture's length.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // Width and height have one byte each, and the format reads 0 as 256.
    out.push_back(sizes[i] >= 256 ? 0 : static_cast<png_byte>(sizes[i]));
    out.push_back(sizes[i] >= 256 ? 0 : static_cast<png_byte>(sizes[i]));
    out.push_back(0);
    out.push_back(0);
    put_u16le(out, 1);
    put_u16le(out, 32);
    put_u32le(out, static_cast<std::uint32_t>(pngs[i].size()));
    put_u32le(out, offset);
    offset += static_cast<std::uint32_t>(pngs[i].size());
  }
  for (const auto& p : pngs) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An Apple icon family of PNG elements.
std::vector<png_byte> icns() {
  const std::vector<std::pair<std::string, int>> elements = {
      {"icp4", 16}, {"icp5", 32}, {"icp6", 64}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}, {"ic10", 1024}};
  std::vector<png_byte> body;
  for (const auto& [type, size] : elements) {
    const std::vector<png_byte> png = encode_png(app_icon(size), false);
    body.insert(body.end(), type.begin(), type.end());
    // An element's length counts its own 8 bytes of type and length as well as the data, and is
    // big-endian, unlike the fields in ico. The total in the file header below follows the same
    // rule.
    put_u32be(body, static_cast<std::uint32_t>(png.size() + 8));
    body.insert(body.end(), png.begin(), png.end());
  }
  std::vector<png_byte> out = {'i', 'c', 'n', 's'};
  put_u32be(out, static_cast<std::uint32_t>(body.size() + 8));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void save(const fs::path& file, const std::vector<png_byte>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: draw_icons <desktop-icons-dir> <web-public-icons-dir>\n";
    return 2;
  }
  try {
    const fs::path desk = argv[1], web = argv[2];
    fs::create_directories(desk);
    fs::create_directories(web);
    save(desk / "32x32.png", encode_png(app_icon(32), false));
    save(desk / "128x128.png", encode_png(app_icon(128), false));
    save(desk / "128x128@2x.png", encode_png(app_icon(256), false));
    save(desk / "icon.ico", ico({16, 24, 32, 48, 64, 256}));
    save(desk / "icon.icns", icns());

    const Canvas tray = app_icon(32);
    Canvas unread = app_icon(32);
    // The white disc is 2 pixels larger in radius than the red one, leaving a ring that sets the
    // badge off from the icon. It reaches x = 33 and y = -1, and the canvas cuts off what lies
    // outside.
    unread.fill(disc(24, 8, 9), kWhite);
    unread.fill(disc(24, 8, 7), kRed);
    Canvas badge(16);
    badge.fill(disc(8, 8, 7), kWhite);
    badge.fill(disc(8, 8, 5.5), kRed);
    // Both directories get the same three pictures, the ones written with a pHYs chunk.
    for (const fs::path& dir : {desk, web}) {
      save(dir / "tray.png", encode_png(tray, true));
      save(dir / "tray-unread.png", encode_png(unread, true));
      save(dir / "unread-overlay.png", encode_png(badge, true));
    }
  } catch (const std::exception& e) {
    std::cerr << "draw_icons: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
