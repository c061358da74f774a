// write_app_icons FOLDER NAME SIZE...: writes the application icon as the pictures of an icon
// theme, FOLDER/SIZExSIZE/apps/NAME.png for each size.
#include <cstdio>
#include <filesystem>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "lib/app_icon.hpp"

namespace {

// Wraps the icon's bytes in a pixbuf without copying them, so `icon` must outlive it; the row
// stride `width * 4` matches Icon's unpadded RGBA rows. On failure it prints the GError's message
// to stderr and returns false.
bool write_png(const shell::Icon& icon, const std::filesystem::path& file) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                               icon.width * 4, nullptr, nullptr);
  GError* error = nullptr;
  bool written = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
  // The pixbuf is released before the result is checked, so it is freed on both paths.
  g_object_unref(pixbuf);
  if (!written) {
    std::fprintf(stderr, "write_app_icons: %s: %s\n", file.c_str(), error->message);
    g_error_free(error);
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  // At least one SIZE is required; a usage error exits with 2, a failed write with 1.
  if (argc < 4) {
    std::fprintf(stderr, "usage: write_app_icons FOLDER NAME SIZE...\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::string name = argv[2];
  for (int i = 3; i < argc; ++i) {
    const int size = std::stoi(argv[i]);
    // For example, size 48 gives FOLDER/48x48/apps/NAME.png.
    const auto apps = folder / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::filesystem::create_directories(apps);
    // Stops at the first failed write; files already written stay.
    if (!write_png(pinlet::app_icon(size), apps / (name + ".png"))) return 1;
  }
  return 0;
}
