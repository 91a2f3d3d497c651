// Decodes a PNG file to 8-bit unpremultiplied RGBA, rows top to bottom, for
// the built-in default window icon.
//   png_rgba <in.png> <out.rgba> <width> <height>
#include <png.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

// Exits with 2 for wrong usage and 1 for any failure. The expected size is an argument because the
// raw output has no header to tell it.
int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: png_rgba <in.png> <out.rgba> <width> <height>\n";
    return 2;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::cerr << "png_rgba: " << argv[1] << ": " << image.message << '\n';
    return 1;
  }
  // Must be set between begin and finish: it selects the conversion, and PNG_IMAGE_SIZE depends on
  // it, here four bytes per pixel.
  image.format = PNG_FORMAT_RGBA;
  // An argument that is not a number parses as 0 and so fails the comparison.
  if (image.width != std::strtoul(argv[3], nullptr, 10) || image.height != std::strtoul(argv[4], nullptr, 10)) {
    std::cerr << "png_rgba: " << argv[1] << " is " << image.width << "x" << image.height << '\n';
    png_image_free(&image);
    return 1;
  }
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows. This call releases the reader's state itself, so
  // only the size mismatch above needs png_image_free.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::cerr << "png_rgba: " << argv[1] << ": " << image.message << '\n';
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  return out ? 0 : 1;
}
