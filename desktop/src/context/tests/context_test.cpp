/*
 * Checks the context that inner() builds from the fixture table, then the icon files on disk and
 * the version parser. Expected values are mostly literals, but the version comes from the web
 * client's package file and the icon pixels from the PNG itself, so a drift between those sources
 * fails here. Images are decoded through libpng, while container headers are read byte by byte at
 * fixed offsets. The tests keep no state between them and can run in any order.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <cstring>

#include "quillet/context/application_context.hpp"
#include "test_support.hpp"

namespace quillet {
namespace {

TEST(Context, IdentityAndVersion) {
  const ApplicationContext c = inner(testing::fixture_assets());
  EXPECT_EQ(c.identifier, "ru.quillet.messenger");
  // UTF-8 written byte by byte: a Latin K, then six Cyrillic letters of two bytes each, 13 bytes
  // in all.
  EXPECT_EQ(c.product_name, "K\xD0\xB2\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB5\xD1\x82");
  EXPECT_EQ(c.version, "1.0.7");
  EXPECT_EQ(c.semantic_version, (SemanticVersion{1, 0, 7, "", ""}));
  // Compares addresses: the context points at the table it was built from, so that table has to
  // outlive it.
  EXPECT_EQ(c.assets, &testing::fixture_assets());
  EXPECT_EQ(c.package_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                        "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(c.capabilities.size(), 117u);
}

TEST(Context, VersionIsTheWebClientsVersion) {
  // at() below throws when the key is absent, so a package file without a version fails the test
  // instead of comparing an empty text.
  const auto web = nlohmann::json::parse(testing::read_file(QUILLET_WEB_PACKAGE));
  EXPECT_EQ(inner(testing::fixture_assets()).version, web.at("version").get<std::string>());
}

TEST(Context, MainWindow) {
  const ApplicationContext c = inner(testing::fixture_assets());
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowEntry& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, c.product_name);
  EXPECT_EQ(w.width, 1180);
  EXPECT_EQ(w.height, 760);
  EXPECT_EQ(w.min_width, 360);
  EXPECT_EQ(w.min_height, 520);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.incognito);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.visible && w.decorations);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.skip_taskbar || w.center || w.always_on_top);
}

TEST(Context, PolicyText) {
  const std::string csp = inner(testing::fixture_assets()).csp;
  EXPECT_FALSE(csp.ends_with(";"));
  std::vector<std::string> names;
  // Splits at "; ". For "a b; c" (6 characters) the first end is 3 and the next start 5; then
  // find() gives npos, min() clamps it to 6, and start becomes 8, which ends the loop.
  for (std::size_t start = 0; start <= csp.size();) {
    const std::size_t end = std::min(csp.find("; ", start), csp.size());
    const std::string directive = csp.substr(start, end - start);
    // A directive without sources has no space; find() then gives npos and substr() keeps the
    // whole word.
    names.push_back(directive.substr(0, directive.find(' ')));
    start = end + 2;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "connect-src", "img-src", "media-src", "style-src",
                                              "font-src", "script-src"}));
  // These fragments stop at the scheme of an origin; the full comparison at the end pins the
  // hosts.
  EXPECT_NE(csp.find("default-src 'self'; connect-src ipc: http://"), std::string::npos) << csp;
  EXPECT_NE(csp.find(" ws: wss: http: https:; img-src 'self' https: asset: http://"), std::string::npos) << csp;
  EXPECT_NE(csp.find(" data: blob:; media-src 'self' blob:; style-src 'self' 'unsafe-inline' https://"),
            std::string::npos)
      << csp;
  EXPECT_NE(csp.find("; font-src 'self' https://"), std::string::npos) << csp;
  EXPECT_TRUE(csp.ends_with(" data:; script-src 'self'")) << csp;
  // The whole text, each deployment origin in its own place.
  EXPECT_EQ(csp, "default-src 'self'; "
                 "connect-src ipc: " QUILLET_IPC_ORIGIN " ws: wss: http: https:; "
                 "img-src 'self' https: asset: " QUILLET_ASSET_ORIGIN " data: blob:; "
                 "media-src 'self' blob:; "
                 "style-src 'self' 'unsafe-inline' " QUILLET_FONT_STYLESHEET_ORIGIN "; "
                 "font-src 'self' " QUILLET_FONT_FILE_ORIGIN " data:; "
                 "script-src 'self'");
}

// 8-bit RGBA pixels of a PNG file, rows top to bottom; empty when it does not decode.
std::vector<png_byte> png_pixels(const std::string& file) {
  png_image image{};
  // libpng's simplified reader wants a zeroed struct with the version set before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
  // Asks libpng to convert whatever the file stores into four bytes per pixel. It must be set
  // before PNG_IMAGE_SIZE, which is computed from the format: 32 x 32 x 4 = 4096.
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without padding, which the byte comparisons in the tests
  // rely on.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

TEST(Context, DefaultIconIsThePackageIcon) {
  const Icon icon = inner(testing::fixture_assets()).default_window_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  const std::vector<png_byte> pixels = png_pixels(QUILLET_ICONS_DIR "/32x32.png");
  // Stops here on a failed decode, since the memcmp below reads pixels.size() bytes from both
  // sides.
  ASSERT_EQ(pixels.size(), 4096u);
  EXPECT_EQ(std::memcmp(pixels.data(), icon.rgba, pixels.size()), 0);
  // Teal in the middle of the left edge, transparent in the corner.
  const auto at = [&](int x, int y) { return icon.rgba + (y * 32 + x) * 4; };
  // Pixel (2, 16) starts at byte (16 * 32 + 2) * 4 = 2056; the indexes 0 to 3 are red, green, blue
  // and alpha.
  EXPECT_EQ(at(2, 16)[0], 0x04);
  EXPECT_EQ(at(2, 16)[1], 0x6D);
  EXPECT_EQ(at(2, 16)[2], 0x72);
  EXPECT_EQ(at(2, 16)[3], 0xFF);
  EXPECT_EQ(at(0, 0)[3], 0);
}

TEST(Context, TrayPicturesMatchThePackageIcon) {
  // The plain tray picture carries the same pixels as the package icon, and
  // the web client's copies are byte-identical to the program's.
  const std::string icons = QUILLET_ICONS_DIR;
  const std::vector<png_byte> tray = png_pixels(icons + "/tray.png");
  // Two files that both fail to decode would give equal empty vectors, so the size is checked
  // before the comparison.
  ASSERT_EQ(tray.size(), 4096u);
  EXPECT_EQ(tray, png_pixels(icons + "/32x32.png"));
  for (const char* name : {"tray.png", "tray-unread.png", "unread-overlay.png"})
    EXPECT_EQ(testing::read_file(icons + "/" + name), testing::read_file(icons + "/../../web/public/icons/" + name))
        << name;
}

// The casts to unsigned char keep bytes from 0x80 up from being sign-extended, and the top byte is
// widened before its shift so that it doesn't run into the sign bit of an int. Bounds are not
// checked: b must hold four bytes from at on.
std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
         static_cast<unsigned char>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint32_t be32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 | static_cast<unsigned char>(b[at + 1]) << 16 |
         static_cast<unsigned char>(b[at + 2]) << 8 | static_cast<unsigned char>(b[at + 3]);
}
// Eight bytes without a NUL, so the view built from the literal covers them all; the tests compare
// it with eight-byte substrings.
constexpr std::string_view kPngMagic = "\x89PNG\r\n\x1a\n";

TEST(Context, PackageIconFilesAreWellFormed) {
  const std::string dir = QUILLET_ICONS_DIR;
  // Icon directory: each entry a PNG of the size it claims, within the file.
  const std::string ico = testing::read_file(dir + "/icon.ico");
  ASSERT_GE(ico.size(), 6u);
  // Reads two 16-bit fields at once: reserved 0 in the low half and type 1 (icon) in the high half
  // give 0x10000.
  EXPECT_EQ(le32(ico, 0), 0x10000u);
  const unsigned count = static_cast<unsigned char>(ico[4]);
  std::vector<unsigned> sizes;
  for (unsigned i = 0; i < count; ++i) {
    // Entries of 16 bytes follow the 6-byte header, so entry 2 starts at byte 38. The data size is
    // at +8 and the data offset at +12.
    const std::size_t e = 6 + 16 * i;
    const std::uint32_t size = le32(ico, e + 8), offset = le32(ico, e + 12);
    ASSERT_LE(std::size_t{offset} + size, ico.size());
    EXPECT_EQ(ico.substr(offset, 8), kPngMagic);
    const unsigned w = static_cast<unsigned char>(ico[e]);
    // The width field is one byte, so 256 is stored as 0.
    sizes.push_back(w == 0 ? 256 : w);
    // In a PNG the width follows the 8-byte signature and the 8-byte length and type of the first
    // chunk, big-endian.
    EXPECT_EQ(be32(ico, offset + 16), sizes.back());
  }
  EXPECT_EQ(sizes, (std::vector<unsigned>{16, 24, 32, 48, 64, 256}));

  // Apple icon family: elements that add up to the length in the header.
  const std::string icns = testing::read_file(dir + "/icon.icns");
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(icns.substr(0, 4), "icns");
  EXPECT_EQ(be32(icns, 4), icns.size());
  std::size_t at = 8, elements = 0;
  while (at + 8 <= icns.size()) {
    const std::uint32_t length = be32(icns, at + 4);
    // The length includes the element's own 8-byte header, so 16 leaves room for the signature. It
    // also keeps the loop moving: a zero length stops the test instead of repeating forever.
    ASSERT_GE(length, 16u);
    EXPECT_EQ(icns.substr(at + 8, 8), kPngMagic) << icns.substr(at, 4);
    at += length;
    ++elements;
  }
  // An overlong last element would push the position past the end, and a few stray bytes would
  // leave it short.
  EXPECT_EQ(at, icns.size());
  EXPECT_GT(elements, 0u);

  for (const char* png : {"32x32.png", "128x128.png", "128x128@2x.png"})
    EXPECT_EQ(testing::read_file(dir + "/" + png).substr(0, 8), kPngMagic) << png;
}

// The version is compared for valid rows; the others leave it empty and expect a throw.
struct VersionCase {
  const char* text;
  bool valid;
  SemanticVersion version;
};

// A leading zero is refused in the three numbers and in a numeric pre-release part ("1.0.7-01")
// but kept in build data ("1.2.3+001"). In "rc-1" the second hyphen belongs to the pre-release
// text. The last row exceeds 64 bits.
const VersionCase kVersions[] = {
    {"1.0.7", true, {1, 0, 7, "", ""}},
    {"0.0.0", true, {0, 0, 0, "", ""}},
    {"10.20.30", true, {10, 20, 30, "", ""}},
    {"1.2.3-beta.1", true, {1, 2, 3, "beta.1", ""}},
    {"1.2.3-rc-1+build.5", true, {1, 2, 3, "rc-1", "build.5"}},
    {"1.2.3+001", true, {1, 2, 3, "", "001"}},
    {"1.0", false, {}},
    {"1.0.7.1", false, {}},
    {"01.0.7", false, {}},
    {"1.0.07", false, {}},
    {"1.0.7-", false, {}},
    {"1.0.7-01", false, {}},
    {"1.0.7-a..b", false, {}},
    {"1.0.7+", false, {}},
    {"v1.0.7", false, {}},
    {"1.0.x", false, {}},
    {"", false, {}},
    {"99999999999999999999.0.0", false, {}},
};

TEST(Context, SemanticVersionParsing) {
  for (const auto& c : kVersions) {
    // Adds the input text to a failure message, which would otherwise name just the shared line in
    // the loop.
    SCOPED_TRACE(c.text);
    if (c.valid) EXPECT_EQ(parse_semantic_version(c.text), c.version);
    else EXPECT_THROW(parse_semantic_version(c.text), std::invalid_argument);
  }
}

}  // namespace
}  // namespace quillet
