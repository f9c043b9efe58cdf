// Thumbnails and device conversions of the FreeImage codec.
#include <FreeImagePlus.h>

#include <cstring>
#include <exception>
#include <utility>

#include "core/imagecodec/FreeImageCodec.h"
#include "core/imagecodec/ImageHost.h"
#include "core/imagecodec/ImageLoader.h"
#include "core/info/ImageHelper.h"

namespace {

using EResult = CImageLoader::EResult;

FREE_IMAGE_FORMAT Fif(int format) { return static_cast<FREE_IMAGE_FORMAT>(format); }

// Shrinks `image` into a square of `side` when it is wider; `source` names
// the picture in the log line of a failure (null: no name).
void FitToBox(fipImage& image, int side, const char* source) {
  int width = static_cast<int>(image.getWidth());
  int height = static_cast<int>(image.getHeight());
  // The height alone never causes scaling: with a side of 400, a picture of 300x900 stays as it
  // is. A side of 0 or less means no limit.
  if (side <= 0 || width <= side) return;
  int newWidth = 0, newHeight = 0;
  CImageHost::ScaleToFit(width, height, side, side, newWidth, newHeight);
  // A failed rescale is not passed on; the picture keeps its size and the caller goes on with it.
  if (image.rescale(newWidth, newHeight, FILTER_BILINEAR)) return;
  if (source)
    LOG_IMAGE(LOG_SEVERE, "%s - Unable to rescale image to %dx%d", source, newWidth, newHeight);
  else
    LOG_IMAGE(LOG_SEVERE, "Unable to rescale image to %dx%d", newWidth, newHeight);
}

// A bitmap the format cannot store. FreeImage lists 32 bits for JPEG (CMYK
// only), so a JPEG target takes 24 bits whatever else it reports.
bool NeedsTwentyFourBits(fipImage& image, int format) {
  unsigned bpp = image.getBitsPerPixel();
  // 8 bits pass for JPEG because FreeImage can write them directly. PrepareDepth is stricter and
  // turns them into 24 as well.
  if (format == CImageHelper::kFormatJpeg) return bpp != 24 && bpp != 8;
  return !FreeImage_FIFSupportsExportBPP(Fif(format), static_cast<int>(bpp));
}

void ConvertTo24(fipImage& image) {
  if (!image.convertTo24Bits()) LOG_IMAGE(LOG_SEVERE, "Unable to convert to 24 bpp");
}

// Converts the depth for `format` and tags sRGB; true when the picture can be saved in it.
bool PrepareDepth(fipImage& image, int format, int srgb) {
  FREE_IMAGE_TYPE type = image.getImageType();
  if (type == FIT_BITMAP) {
    unsigned bpp = image.getBitsPerPixel();
    // A 32-bit picture bound for JPEG passes this test, because the library lists that depth, and
    // is caught by the second branch instead. Each converted picture loses its alpha channel.
    if (!FreeImage_FIFSupportsExportBPP(Fif(format), static_cast<int>(bpp))) {
      LOG_IMAGE(LOG_INFO, "BPP not supported by format: %d, so converting to 24 bpp", format);
      ConvertTo24(image);
    } else if (format == CImageHelper::kFormatJpeg && bpp != 24) {
      ConvertTo24(image);
    }
  }
  if (format == CImageHelper::kFormatJpeg && srgb > 0) {
    fipTag tag;
    // In Exif a ColorSpace of 1 stands for sRGB. The tag is attached only when its value could be
    // set.
    if (tag.setKeyValue("ColorSpace", "1")) image.setMetadata(FIMD_EXIF_EXIF, "ColorSpace", tag);
  }
  // A plain bitmap has been given a suitable depth above, so it is enough that the format can be
  // written. Other types, such as 16-bit grey, are not converted, and the format has to accept
  // them as they are.
  if (type == FIT_BITMAP) return FreeImage_FIFSupportsWriting(Fif(format));
  return FreeImage_FIFSupportsExportType(Fif(format), type);
}

// Drops the embedded thumbnail and the animation, custom and raw Exif metadata.
void Strip(fipImage& image) {
  // A null key with a null tag clears a whole metadata group. The raw Exif block has to go once
  // the pixels may have been turned, as it still holds the old orientation. The parsed Exif groups
  // stay, and with them the tags set by PrepareDepth and ApplyExifRotation.
  FIBITMAP* dib = image;
  FreeImage_SetThumbnail(dib, nullptr);
  FreeImage_SetMetadata(FIMD_ANIMATION, dib, nullptr, nullptr);
  FreeImage_SetMetadata(FIMD_CUSTOM, dib, nullptr, nullptr);
  FreeImage_SetMetadata(FIMD_EXIF_RAW, dib, nullptr, nullptr);
}

// Borders of half the difference to the target on both sides; a dimension in
// which the picture is already as large as the target gets none.
void Pad(fipImage& image, const CImageFormatChoice& choice) {
  if (!choice.Pad) return;
  int width = static_cast<int>(image.getWidth());
  int height = static_cast<int>(image.getHeight());
  // A 1440x1080 picture for a 1920x1080 target gets dx = 480 / 2 = 240 and dy = 0. The division
  // drops a remainder, so a width of 1441 gives 239 on each side and a result of 1919, one pixel
  // short of the target.
  int dx = choice.Width > width ? (choice.Width - width) / 2 : 0;
  int dy = choice.Height > height ? (choice.Height - height) / 2 : 0;
  if (dx == 0 && dy == 0) return;
  RGBQUAD colour{choice.PadBlue, choice.PadGreen, choice.PadRed, 0};
  FIBITMAP* larger = FreeImage_EnlargeCanvas(image, dx, dy, dx, dy, &colour, FI_COLOR_IS_RGB_COLOR);
  // The assignment makes the image the owner of the new bitmap and frees the old one. When the
  // enlargement fails, the picture stays without borders.
  if (larger) image = larger;
}

bool Write(fipImage& image, const std::string& outPath, int format, int flags) {
  // An exception from the library counts as an ordinary failed save, so callers have one result to
  // check.
  try {
    return image.save(Fif(format), outPath.c_str(), flags);
  } catch (const std::exception&) {
    return false;
  }
}

bool Encode(fipImage& image, fipMemoryIO& io, int format, int flags) {
  // The unknown format is refused before the cast value reaches the library.
  if (format == FIF_UNKNOWN) return false;
  try {
    return image.saveToMemory(Fif(format), io, flags);
  } catch (const std::exception&) {
    return false;
  }
}

int FileLoadFlags(int format, int jpeg, int raw) {
  if (format == CImageHelper::kFormatJpeg) return jpeg;
  if (format == CImageHelper::kFormatRaw) return raw;
  return 0;
}

}  // namespace

bool CFreeImageCodec::FileThumbnail(const std::string& path, int boxSide, std::unique_ptr<uint8_t[]>& data,
                                    uint32_t& size, int format, int flags) {
  const char* name = path.c_str();
  LOG_IMAGE(LOG_INFO, "%s - Trying to create thumbnail", name);
  int source = CImageLoader::FormatOfFile(path);
  fipImage image;
  // JPEG decodes straight to no less than the box (the coder's own scaling).
  int jpegFlags = JPEG_FAST | (boxSide > 0 && boxSide <= 0xFFFF ? boxSide << 16 : 0);
  // The upper 16 bits of the JPEG flags carry the wanted size, so a side of 160 adds 0x00A00000. A
  // side that is not positive or does not fit into 16 bits adds nothing, and the file is decoded
  // in full. An unknown format counts as a failed load without touching the loader.
  EResult loaded = source == FIF_UNKNOWN
                       ? EResult::kFailed
                       : CImageLoader::LoadFile(image, path, source,
                                                FileLoadFlags(source, jpegFlags, RAW_PREVIEW | RAW_DISPLAY));
  if (loaded != EResult::kLoaded) {
    LOG_IMAGE(LOG_SEVERE, "%s - Cannot load original file!", name);
    return false;
  }
  if (image.getWidth() == 0 || image.getHeight() == 0) {
    LOG_IMAGE(LOG_INFO, "%s - Invalid image", name);
    return false;
  }
  // The picture is shrunk before it is turned, so fewer pixels are moved, but the box is measured
  // against the width as stored. With a side of 1000, a 4000x3000 photo of orientation 6 becomes
  // 1000x750 and then 750x1000.
  FitToBox(image, boxSide, nullptr);
  using H = CImageHelper;
  if (source == H::kFormatJpeg || source == H::kFormatTiff || source == H::kFormatRaw) ApplyExifRotation(image);
  if (source == H::kFormatJpeg) flags |= H::kJpegOptimize;
  Strip(image);
  SaveImageToMemory(image, data, size, format, flags);
  return true;
}

bool CFreeImageCodec::RowsThumbnail(int width, int height, const RowReader& row, int boxSide,
                                    std::unique_ptr<uint8_t[]>& data, uint32_t& size, int format, int flags) {
  fipImage image;
  // The size is checked before setSize allocates three bytes for each pixel.
  if (!CImageLoader::SizeAllowed(width, height) || !image.setSize(FIT_BITMAP, width, height, 24)) return false;
  for (int y = 0; y < height; ++y) {
    // Bitmaps are stored bottom up, in the byte order FreeImage keeps.
    BYTE* line = image.getScanLine(static_cast<unsigned>(height - 1 - y));
    row(y, line);
    // Rows arrive as red, green, blue. Where FreeImage keeps blue first, the outer two bytes of
    // each pixel are exchanged; where red comes first, the loop is compiled out.
    if constexpr (FI_RGBA_RED != 0)
      for (int x = 0; x < width; ++x) std::swap(line[3 * x], line[3 * x + 2]);
  }
  FitToBox(image, boxSide, nullptr);
  SaveImageToMemory(image, data, size, format, flags);
  return true;
}

bool CFreeImageCodec::ConvertThumbnail(const uint8_t* bytes, uint32_t length, int side,
                                       std::unique_ptr<uint8_t[]>& data, uint32_t& size) {
  fipImage image;
  int format = CImageLoader::FormatOfMemory(bytes, length);
  if (CImageLoader::LoadMemory(image, bytes, length, format, 0) != EResult::kLoaded) {
    LOG_IMAGE(LOG_SEVERE, "Unable to load thumbnail!");
    return false;
  }
  // Only a picture wider than `side` is scaled. If that fails, it is encoded at its original size.
  if (static_cast<int>(image.getWidth()) > side) {
    int width = 0, height = 0;
    CImageHost::ScaleToFit(static_cast<int>(image.getWidth()), static_cast<int>(image.getHeight()), side, side, width,
                           height);
    if (!image.rescale(width, height, FILTER_BILINEAR))
      LOG_IMAGE(LOG_SEVERE, "Unable to make thumbnail for the image!");
  }
  // The result is a JPEG whatever the format of the incoming bytes.
  return SaveImageToMemory(image, data, size, CImageHelper::kFormatJpeg, CImageHelper::kThumbnailFlags);
}

// Encodes the picture as it is, and changes its depth only when that fails. A 32-bit picture for
// JPEG takes this way: the first attempt fails, it is converted to 24 bits in place, and the
// second attempt writes it. The caller's picture is therefore changed too. True does not promise a
// picture; `size` is 0 when the stream stayed empty.
bool CFreeImageCodec::SaveImageToMemory(fipImage& image, std::unique_ptr<uint8_t[]>& data, uint32_t& size, int format,
                                     int flags) {
  auto io = std::make_unique<fipMemoryIO>();
  if (!io->isValid()) return false;
  if (!Encode(image, *io, format, flags)) {
    LOG_IMAGE(LOG_INFO, "Unable to save thumbnail to memory, trying to adjust it!");
    // Only plain bitmaps can be helped by a change of depth; for other types there is no second
    // attempt.
    if (image.getImageType() != FIT_BITMAP) {
      LOG_IMAGE(LOG_SEVERE, "Unknown image type for thumbnail: %d", static_cast<int>(image.getImageType()));
    } else if (NeedsTwentyFourBits(image, format)) {
      LOG_IMAGE(LOG_INFO, "BPP not supported by format: %d, so converting to 24 bpp", format);
      if (!image.convertTo24Bits()) {
        LOG_IMAGE(LOG_SEVERE, "Unable to convert to 24 bpp");
      } else {
        io = std::make_unique<fipMemoryIO>();  // nothing of the failed attempt stays
        if (!Encode(image, *io, format, flags)) LOG_IMAGE(LOG_SEVERE, "Unable to save to memory!");
      }
    }
  }
  BYTE* bytes = nullptr;
  DWORD count = 0;
  // The stream keeps ownership of the buffer it lends here, so the bytes must be copied before
  // `io` is destroyed. Old data of the caller is released even when there is nothing to copy.
  io->acquire(&bytes, &count);
  data.reset();
  size = 0;
  if (bytes != nullptr && count > 0) {
    data = std::make_unique<uint8_t[]>(count);
    std::memcpy(data.get(), bytes, count);
    size = count;
  }
  return true;
}

bool CFreeImageCodec::SaveFileToFile(const std::string& outPath, const std::string& sourcePath, int boxSide, int format,
                                   int flags, bool deviceRotates, const CImageFormatChoice& choice, int srgb) {
  const char* name = sourcePath.c_str();
  int source = CImageLoader::FormatOfFile(sourcePath);
  if (source == FIF_UNKNOWN) {
    LOG_IMAGE(LOG_SEVERE, "%s - Unknown image format!", name);
    return false;
  }
  fipImage image;
  if (CImageLoader::LoadFile(image, sourcePath, source, FileLoadFlags(source, JPEG_ACCURATE, RAW_DISPLAY)) !=
      EResult::kLoaded) {
    LOG_IMAGE(LOG_SEVERE, "%s - Cannot load original file!", name);
    return false;
  }
  if (image.getWidth() == 0 || image.getHeight() == 0) {
    LOG_IMAGE(LOG_INFO, "%s - Invalid image", name);
    return false;
  }
  // A picture the target format cannot hold is refused here, before any turning or scaling and
  // before the output file is opened.
  if (!PrepareDepth(image, format, srgb)) return false;
  // The turn comes before the scaling, so the box is measured against the upright picture, unlike
  // in FileThumbnail: 4000x3000 with orientation 6 becomes 3000x4000, and a side of 1000 then
  // gives 750x1000. When the device rotates by itself, the pixels stay as stored.
  if (!deviceRotates) ApplyExifRotation(image);
  Strip(image);
  FitToBox(image, boxSide, name);
  // The borders come last because they are worked out from the final size; a later scaling would
  // shrink them along with the picture.
  Pad(image, choice);
  return Write(image, outPath, format, flags);
}

// Takes a picture from memory through depth, minimum size, box and borders to a file. Unlike
// SaveFileToFile it neither turns the picture by its orientation nor strips its metadata.
bool CFreeImageCodec::SaveBytesToFile(const std::string& outPath, const uint8_t* bytes, uint32_t length, int boxSide,
                                   int format, int flags, const CImageFormatChoice& choice, int srgb) {
  fipImage image;
  int source = CImageLoader::FormatOfMemory(bytes, length);
  if (CImageLoader::LoadMemory(image, bytes, length, source, 0) != EResult::kLoaded) {
    LOG_IMAGE(LOG_SEVERE, "Unable to load thumbnail!");
    return false;
  }
  bool canSave = PrepareDepth(image, format, srgb);
  int width = static_cast<int>(image.getWidth());
  int height = static_cast<int>(image.getHeight());
  // A minimum of 0 or less sets no lower limit. This step runs before FitToBox, so when boxSide is
  // smaller than MinWidth, the box has the last word.
  if (choice.MinWidth > 0 && width < choice.MinWidth) {
    int newWidth = 0, newHeight = 0;
    CImageHost::ScaleToFit(width, height, choice.MinWidth, choice.MinWidth, newWidth, newHeight);
    // Nothing is rescaled when the computed size equals the present one, which saves a needless
    // resampling.
    if ((newWidth != width || newHeight != height) && !image.rescale(newWidth, newHeight, FILTER_BILINEAR))
      LOG_IMAGE(LOG_SEVERE, "Unable to rescale image to %dx%d", newWidth, newHeight);
  }
  if (!canSave) return false;
  FitToBox(image, boxSide, nullptr);
  Pad(image, choice);
  return Write(image, outPath, format, flags);
}
