/*
 * Decodes images through gdk-pixbuf, from memory with a loader or from a path after a file type
 * check. Both ways end in to_rgba, which packs the pixels in the layout that ImageResource::create
 * checks. Each failure comes back as a message.
 */
#include "modules/image_decoder.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "support/gerror.hpp"
#include "support/gobject_ptr.hpp"

namespace orvalis {

namespace {

// Copies the pixbuf's rows into packed RGBA, adding an opaque alpha where the
// image has none.
Result<std::shared_ptr<ImageResource>> to_rgba(GdkPixbuf* pixbuf) {
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return fail("unsupported pixel format in the image");
  // This makes a new pixbuf even if the image already has alpha, so the result is owned here.
  // FALSE means that no colour is turned transparent.
  GObjectPtr<GdkPixbuf> with_alpha = adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  if (!with_alpha) return fail("the image could not be converted to RGBA");
  const int width = gdk_pixbuf_get_width(with_alpha.get());
  const int height = gdk_pixbuf_get_height(with_alpha.get());
  const int stride = gdk_pixbuf_get_rowstride(with_alpha.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(with_alpha.get());
  // A pixbuf row may end in padding, so rows are copied one by one: an image 3 pixels wide gives
  // 12 bytes per row whatever its stride.
  const std::size_t row = std::size_t(width) * 4;
  RawBytes rgba(row * std::size_t(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(rgba.data() + row * std::size_t(y), pixels + std::size_t(stride) * y, row);
  return ImageResource::create(std::move(rgba), static_cast<std::uint32_t>(width),
                               static_cast<std::uint32_t>(height));
}

}  // namespace

Result<std::shared_ptr<ImageResource>> decode_image_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return fail("no image data: the bytes are empty");
  GObjectPtr<GdkPixbufLoader> loader = adopt(gdk_pixbuf_loader_new());
  GErrorSlot error;
  if (!gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), error.out())) {
    std::string message = error.message_or("unreadable image data");
    // A loader must be closed before its last reference goes, even after a failed write. The close
    // gets its own slot because a GError slot that is already set must not be passed again.
    GErrorSlot unfinished;  // the write's error is the one reported
    gdk_pixbuf_loader_close(loader.get(), unfinished.out());
    return fail("the bytes are not an image that can be read: " + message);
  }
  // Closing tells the loader that no more data will come, which is when a truncated image shows up
  // as an error.
  if (!gdk_pixbuf_loader_close(loader.get(), error.out()))
    return fail("the bytes are not an image that can be read: " + error.message_or("incomplete image data"));
  // The loader owns this pixbuf, so it is not adopted; the loader stays alive until to_rgba has
  // copied the pixels.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return fail("the bytes are not an image that can be read");
  return to_rgba(pixbuf);
}

Result<std::shared_ptr<ImageResource>> decode_image_file(const std::string& path) {
  // A FIFO or a device would block the main thread or never end: only
  // regular files are read.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return fail("cannot open image `" + path + "`: " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail("cannot open image `" + path + "`: not a regular file");
  GErrorSlot error;
  GObjectPtr<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new_from_file(path.c_str(), error.out()));
  if (!pixbuf) return fail("cannot read image `" + path + "`: " + error.message_or("unreadable image"));
  return to_rgba(pixbuf.get());
}

}  // namespace orvalis
