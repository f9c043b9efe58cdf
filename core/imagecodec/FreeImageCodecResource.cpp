// The manager's built-in pictures, decoded and fitted by the FreeImage codec. The
// manager finds the bytes; this side decodes, scales and encodes them.
#include <FreeImagePlus.h>

#include <cerrno>
#include <cstring>

#include "core/imagecodec/FreeImageCodec.h"
#include "core/imagecodec/ImageHost.h"
#include "core/imagecodec/ImageLoader.h"

namespace {

// A PNG save flag that stores the pixels without compression, trading size for speed.
constexpr int kPngNoCompression = 256;

// Decodes the picture's bytes; false (logged) when they are missing or broken.
bool Decode(int resourceId, const uint8_t* png, uint32_t length, fipImage& image) {
  if (!png || length == 0) {
    LOG_IMAGE(LOG_SEVERE, "Failed to find resource %d with error %ld", resourceId, static_cast<long>(ENOENT));
    return false;
  }
  const int format = CImageLoader::FormatOfMemory(png, length);
  // An unknown format is -1 and is refused before any attempt to load.
  if (format < 0 || CImageLoader::LoadMemory(image, png, length, format, 0) != CImageLoader::EResult::kLoaded) {
    LOG_IMAGE(LOG_SEVERE, "Unable to load resource %d", resourceId);
    return false;
  }
  return true;
}

// Concerns ordinary bitmaps: PNG takes 1, 4, 8, 24 and 32 bits per pixel, but not 16, for example.
bool PngCannotStore(fipImage& image) {
  return !FreeImage_FIFSupportsExportBPP(FIF_PNG, static_cast<int>(image.getBitsPerPixel()));
}

}  // namespace

bool CFreeImageCodec::ResourcePicture(int resourceId, const uint8_t* png, uint32_t length, int side,
                                      fipImage& image) {
  if (!Decode(resourceId, png, length, image)) return false;
  const int width = static_cast<int>(image.getWidth());
  // Only the width decides whether the picture is scaled: with a side of 200, one of 100x400 keeps
  // its size. When scaling fails, the picture is handed out at its full size.
  if (width > side) {
    int newWidth = 0, newHeight = 0;
    CImageHost::ScaleToFit(width, static_cast<int>(image.getHeight()), side, side, newWidth, newHeight);
    if (!image.rescale(newWidth, newHeight, FILTER_BILINEAR))
      LOG_IMAGE(LOG_SEVERE, "Unable to make thumbnail for resource %d", resourceId);
  }
  // The depth is changed here so that the caller gets a picture PNG can store. Types other than
  // plain bitmaps are left as they are.
  if (image.getImageType() == FIT_BITMAP && PngCannotStore(image)) image.convertTo24Bits();
  return image.isValid();
}

// A true result says that decoding and scaling worked, not that the encoding did; the caller has
// to look at `size`, which is 0 when the stream stayed empty.
bool CFreeImageCodec::ResourceThumbnail(int resourceId, const uint8_t* png, uint32_t length, int side,
                                        std::unique_ptr<uint8_t[]>& data, uint32_t& size) {
  fipImage image;
  if (!Decode(resourceId, png, length, image)) return false;
  // The side is tested before the cast, because a negative one would become a huge unsigned
  // number.
  if (side <= 0 || !image.makeThumbnail(static_cast<unsigned>(side))) {
    LOG_IMAGE(LOG_SEVERE, "Unable to make thumbnail for resource %d", resourceId);
    return false;
  }
  auto io = std::make_unique<fipMemoryIO>();
  // The picture is first saved in its own depth, and converted only when that fails. This keeps a
  // 32-bit picture's transparency, which 24 bits would lose.
  if (!image.saveToMemory(FIF_PNG, *io, kPngNoCompression)) {
    LOG_IMAGE(LOG_INFO, "%d - Unable to save thumbnail to memory, trying to adjust it!", resourceId);
    if (image.getImageType() != FIT_BITMAP) {
      LOG_IMAGE(LOG_SEVERE, "%d - Unknown image type for thumbnail: %d", resourceId,
               static_cast<int>(image.getImageType()));
    } else if (PngCannotStore(image)) {
      LOG_IMAGE(LOG_FINE, "%d - BPP not supported by PNG, so converting to 24 bpp", resourceId);
      if (!image.convertTo24Bits()) {
        LOG_IMAGE(LOG_SEVERE, "%d - Unable to convert to 24 bpp", resourceId);
      } else {
        // A new stream discards what the failed attempt may have written, which would otherwise
        // stand before the picture.
        io = std::make_unique<fipMemoryIO>();
        if (!image.saveToMemory(FIF_PNG, *io, kPngNoCompression))
          LOG_IMAGE(LOG_SEVERE, "%d - Unable to save to memory!", resourceId);
      }
    }
  }
  BYTE* bytes = nullptr;
  DWORD count = 0;
  // acquire() lends a pointer into the stream's own buffer. The bytes are copied because that
  // buffer disappears with `io` at the end of the method.
  io->acquire(&bytes, &count);
  data.reset();
  size = 0;
  if (bytes && count > 0) {
    data = std::make_unique<uint8_t[]>(count);
    std::memcpy(data.get(), bytes, count);
    size = count;
  }
  return true;
}

// Adds no log line of its own on failure, unlike Decode, so it suits bytes that may not be a
// picture at all.
bool CFreeImageCodec::DecodeMemory(const uint8_t* bytes, uint32_t length, fipImage& image) {
  const int format = CImageLoader::FormatOfMemory(bytes, length);
  return format >= 0 && CImageLoader::LoadMemory(image, bytes, length, format, 0) == CImageLoader::EResult::kLoaded;
}
