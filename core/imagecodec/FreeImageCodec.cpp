/*
 * Reads picture headers and Exif tags through FreeImage, turns loaded pictures upright and hands
 * out the shared codec. A header read determines the format, loads the file without its pixels,
 * refuses an empty picture, and then fills in the size and, on request, the tags. All tag reading
 * runs through one walker, which stops as soon as its visitor returns false. VxmImageCodec has to
 * come first: it sets the host, starts FreeImage and installs the handler through which the
 * library's messages reach LogMessage.
 */
#include "core/imagecodec/FreeImageCodec.h"

#include <FreeImagePlus.h>

#include <cstring>
#include <exception>
#include <string_view>

#include "core/imagecodec/ImageHost.h"
#include "core/imagecodec/ImageLoader.h"
#include "core/info/ImageHelper.h"

namespace {

void DLL_CALLCONV OnFreeImageMessage(FREE_IMAGE_FORMAT format, const char* message);

// Header-only load flags: fast JPEG decoding, RAW display conversion.
int HeaderFlags(int format) {
  if (format == CImageHelper::kFormatJpeg) return FIF_LOAD_NOPIXELS | JPEG_FAST;
  if (format == CImageHelper::kFormatRaw) return FIF_LOAD_NOPIXELS | RAW_DISPLAY;
  return FIF_LOAD_NOPIXELS;
}

// A tag's value as text (ASCII tags need not end in a zero byte).
std::string TagText(const fipTag& tag) {
  const char* value = static_cast<const char*>(tag.getValue());
  if (value == nullptr) return {};
  return std::string(value, strnlen(value, tag.getLength()));
}

// A tag's value as a 16-bit number (a one-byte value as itself).
uint16_t TagU16(const fipTag& tag) {
  const auto* value = static_cast<const uint8_t*>(tag.getValue());
  if (value == nullptr || tag.getLength() == 0) return 0;
  if (tag.getLength() == 1) return value[0];
  uint16_t number = 0;
  // At least two bytes are present here. memcpy avoids a misaligned read, takes them in the
  // machine's byte order, and ignores the rest of a longer value.
  std::memcpy(&number, value, sizeof number);
  return number;
}

// Calls `visit` with each tag of `model` until it returns false.
template <class Visit>
void ForEachTag(fipImage& image, FREE_IMAGE_MDMODEL model, Visit visit) {
  // Tags without a key are skipped, so visitors may use getKey() without a null check. The finder
  // closes its search when it goes out of scope, also when a visitor stops early or throws.
  fipTag tag;
  fipMetadataFind finder;
  if (!finder.findFirstMetadata(model, image, tag)) return;
  do {
    if (tag.getKey() != nullptr && !visit(tag)) return;
  } while (finder.findNextMetadata(tag));
}

// Looks at the first byte only, so an empty string counts as no value, and so does a number whose
// first stored byte is zero. On a little-endian machine orientation 6 is stored as 06 00 and
// passes.
bool HasValue(const fipTag& tag) {
  const auto* value = static_cast<const uint8_t*>(tag.getValue());
  return value != nullptr && tag.getLength() > 0 && value[0] != 0;
}

void ReadMainTag(const fipTag& tag, SImageHeader& header) {
  std::string_view key = tag.getKey();
  if (CImageHost::EqualsNoCase(key, "ARTIST"))
    header.Artist = TagText(tag);
  else if (CImageHost::EqualsNoCase(key, "DATETIME"))
    header.DateTime = TagText(tag);
  else if (CImageHost::EqualsNoCase(key, "ORIENTATION"))
    header.Orientation = static_cast<int16_t>(TagU16(tag));
}

// The two groups are read for different formats: TIFF only for the main tags, PNG only for the
// colour space, JPEG and RAW for both. A tag that is missing or empty leaves its header field as
// it was.
void ReadTags(fipImage& image, int format, SImageHeader& header) {
  using H = CImageHelper;
  if (format == H::kFormatJpeg || format == H::kFormatTiff || format == H::kFormatRaw) {
    ForEachTag(image, FIMD_EXIF_MAIN, [&](const fipTag& tag) {
      if (HasValue(tag)) ReadMainTag(tag, header);
      return true;
    });
  }
  if (format == H::kFormatJpeg || format == H::kFormatPng || format == H::kFormatRaw) {
    ForEachTag(image, FIMD_EXIF_EXIF, [&](const fipTag& tag) {
      if (HasValue(tag) && CImageHost::EqualsNoCase(tag.getKey(), "COLORSPACE")) header.ColorSpace = TagU16(tag);
      return true;
    });
  }
}

const char* FormatName(int format) {
  const char* name = FreeImage_GetFormatFromFIF(static_cast<FREE_IMAGE_FORMAT>(format));
  // FreeImage returns null for a format it does not know, and a std::string must not be built from
  // null.
  return name ? name : "";
}

void ReadSize(fipImage& image, SImageHeader& header) {
  header.Width = static_cast<int32_t>(image.getWidth());
  header.Height = static_cast<int32_t>(image.getHeight());
  header.BitsPerPixel = static_cast<int32_t>(image.getBitsPerPixel());
  header.ColorType = static_cast<int32_t>(image.getColorType());
  const BITMAPINFOHEADER* info = image.getInfoHeader();
  header.Compression = info ? static_cast<int32_t>(info->biCompression) : 0;
}

void DLL_CALLCONV OnFreeImageMessage(FREE_IMAGE_FORMAT format, const char* message) {
  // A temporary object is enough, since the codec has no fields; the handler needs neither the
  // host nor the shared codec.
  CFreeImageCodec().LogMessage(format, message);
}

}  // namespace

void CFreeImageCodec::LogMessage(int format, const char* message) {
  // A null pointer must not reach the "%s" of the log line. For the same reason a format without a
  // name takes the shorter message below.
  if (message == nullptr) message = "";
  const char* name =
      format == FIF_UNKNOWN ? nullptr : FreeImage_GetFormatFromFIF(static_cast<FREE_IMAGE_FORMAT>(format));
  if (name != nullptr)
    LOG_IMAGE(LOG_SEVERE, "Error in format %s: %s", name, message);
  else
    LOG_IMAGE(LOG_SEVERE, "Error: %s", message);
}

// The header is filled only after every check has passed, so a false result leaves it untouched.
bool CFreeImageCodec::ReadHeader(const std::string& path, bool readTags, SImageHeader& header) {
  const char* name = path.c_str();
  int format = CImageLoader::FormatOfFile(path);
  if (format == FIF_UNKNOWN) {
    LOG_IMAGE(LOG_SEVERE, "%s - Unknown image format!", name);
    return false;
  }
  fipImage image;
  if (CImageLoader::LoadHeader(image, path, format, HeaderFlags(format)) != CImageLoader::EResult::kLoaded) {
    LOG_IMAGE(LOG_SEVERE, "%s - Cannot load original file!", name);
    return false;
  }
  if (image.getWidth() == 0 || image.getHeight() == 0) {
    LOG_IMAGE(LOG_INFO, "%s - Invalid image", name);
    return false;
  }
  ReadSize(image, header);
  if (readTags) {
    // Broken metadata does not fail the read. The size is already in place, the tags read before
    // the exception are kept, and the result is still true.
    try {
      ReadTags(image, format, header);
    } catch (const std::exception&) {
      LOG_IMAGE(LOG_SEVERE, "%s - Exception caught while processing metadata!", name);
    }
  }
  header.FormatName = FormatName(format);
  return true;
}

uint16_t CFreeImageCodec::GetExifRotation(fipImage& image) {
  uint16_t rotation = 0;
  try {
    ForEachTag(image, FIMD_EXIF_MAIN, [&](const fipTag& tag) {
      // The walk ends at the first orientation tag. Its number is returned without a range check,
      // so callers have to cope with values beyond 1 to 8.
      if (!CImageHost::EqualsNoCase(tag.getKey(), "ORIENTATION")) return true;
      rotation = TagU16(tag);
      return false;
    });
  } catch (const std::exception&) {
    LOG_IMAGE(LOG_SEVERE, "Exception caught while processing metadata!");
    return 0;
  }
  return rotation;
}

void CFreeImageCodec::ApplyExifRotation(fipImage& image) {
  // FreeImage turns counter-clockwise for positive angles, so -90 is a quarter turn clockwise, as
  // orientation 6 needs. Orientations 5 and 7 are mirrored as well, and the flip is made only when
  // the turn succeeded, since a flip alone would give yet another wrong position. 0, 1 and unknown
  // values leave the pixels alone.
  switch (GetExifRotation(image)) {
    case 2: image.flipHorizontal(); break;
    case 3: image.rotate(180); break;
    case 4: image.flipVertical(); break;
    case 5: if (image.rotate(-90)) image.flipHorizontal(); break;
    case 6: image.rotate(-90); break;
    case 7: if (image.rotate(90)) image.flipHorizontal(); break;
    case 8: image.rotate(90); break;
    default: break;
  }
  // No later reader turns the picture again.
  fipTag tag;
  uint16_t upright = 1;
  tag.setKey("Orientation");
  tag.setID(0x0112);
  // Type, count and length have to be set before the value, because FreeImage checks them against
  // each other and copies that many bytes when the value is set: one short of two bytes.
  tag.setType(FIDT_SHORT);
  tag.setCount(1);
  tag.setLength(sizeof upright);
  tag.setValue(&upright);
  image.setMetadata(FIMD_EXIF_MAIN, "Orientation", tag);
}

IImageCodec* VxmImageCodec(const SImageHost* host) {
  // The static is initialised once, even when several threads call at the same time. The first
  // call must therefore pass a valid host, and the host of later calls is ignored. The host is set
  // before the message handler is installed, because the handler logs through it. The codec is
  // never deleted.
  static CFreeImageCodec* const codec = [host] {
    CImageHost::Set(*host);
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(OnFreeImageMessage);
    return new CFreeImageCodec();
  }();
  return codec;
}
