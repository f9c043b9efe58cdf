#include "core/info/ImageHelper.h"

#include <FreeImagePlus.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <string_view>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/info/ImageLoader.h"
#include "core/library/DBItemFile.h"
#include "kit/LogManager.h"

namespace {

std::atomic<int> g_thumbnailSize{160};

void DLL_CALLCONV OnFreeImageMessage(FREE_IMAGE_FORMAT format, const char* message) {
  CImageHelper::FreeImageErrorHandler(format, message);
}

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
  std::memcpy(&number, value, sizeof number);
  return number;
}

// Calls `visit` with each tag of `model` until it returns false.
template <class Visit>
void ForEachTag(fipImage& image, FREE_IMAGE_MDMODEL model, Visit visit) {
  fipTag tag;
  fipMetadataFind finder;
  if (!finder.findFirstMetadata(model, image, tag)) return;
  do {
    if (tag.getKey() != nullptr && !visit(tag)) return;
  } while (finder.findNextMetadata(tag));
}

bool HasValue(const fipTag& tag) {
  const auto* value = static_cast<const uint8_t*>(tag.getValue());
  return value != nullptr && tag.getLength() > 0 && value[0] != 0;
}

void ReadDate(const std::string& text, CDBItemFile& item) {
  vxm::COleDateTime date;
  if (!CDBFuncs::ParseDateTime(text, date)) return;
  double ole = 0;
  bool valid = vxm::DateTimeToOle(date, ole);
  item.DateCreated = CDBDate(ole, valid);
  int day = 0, hour = 0, minute = 0, second = 0;
  CDBFuncs::SplitDate(item.Year, item.Month, day, hour, minute, second, item.DateCreated.ToDateTime());
}

void ReadMainTag(const fipTag& tag, CDBItemFile& item, CDBStream& stream) {
  std::string_view key = tag.getKey();
  if (vxm::EqualsNoCase(key, "ARTIST")) {
    std::string artist = TagText(tag);
    if (!CDBFuncs::IsInMetadataList(artist, item.Creators)) {
      auto value = std::make_unique<CDBMetadata>();
      value->Data = std::move(artist);
      item.Creators.push_back(std::move(value));
    }
  } else if (vxm::EqualsNoCase(key, "DATETIME")) {
    ReadDate(TagText(tag), item);
  } else if (vxm::EqualsNoCase(key, "ORIENTATION")) {
    stream.Rotation = static_cast<int16_t>(TagU16(tag));
  }
}

void ReadTags(fipImage& image, int format, CDBItemFile& item, CDBStream& stream) {
  using H = CImageHelper;
  if (format == H::kFormatJpeg || format == H::kFormatTiff || format == H::kFormatRaw) {
    ForEachTag(image, FIMD_EXIF_MAIN, [&](const fipTag& tag) {
      if (HasValue(tag)) ReadMainTag(tag, item, stream);
      return true;
    });
  }
  if (format == H::kFormatJpeg || format == H::kFormatPng || format == H::kFormatRaw) {
    ForEachTag(image, FIMD_EXIF_EXIF, [&](const fipTag& tag) {
      if (HasValue(tag) && vxm::EqualsNoCase(tag.getKey(), "COLORSPACE")) stream.Flags = TagU16(tag);
      return true;
    });
  }
}

const char* FormatName(int format) {
  const char* name = FreeImage_GetFormatFromFIF(static_cast<FREE_IMAGE_FORMAT>(format));
  return name ? name : "";
}

std::unique_ptr<CDBStream> MakeStream(fipImage& image, int pixelFormat) {
  auto stream = std::make_unique<CDBStream>();
  stream->Type = 12;
  stream->Width = static_cast<int32_t>(image.getWidth());
  stream->Height = static_cast<int32_t>(image.getHeight());
  stream->BitsPerPixel = static_cast<int32_t>(image.getBitsPerPixel());
  stream->Subsampling = static_cast<int32_t>(image.getColorType());
  const BITMAPINFOHEADER* header = image.getInfoHeader();
  stream->Compression = header ? static_cast<int32_t>(header->biCompression) : 0;
  stream->PixelFormat = pixelFormat;
  return stream;
}

}  // namespace

CImageHelper::CImageHelper() { FreeImage_SetOutputMessage(OnFreeImageMessage); }

const void* CImageHelper::LibraryAddress() { return reinterpret_cast<const void*>(&FreeImage_GetVersion); }

CImageHelper::~CImageHelper() = default;

void CImageHelper::FreeImageErrorHandler(int format, const char* message) {
  if (message == nullptr) message = "";
  const char* name = format == FIF_UNKNOWN ? nullptr : FreeImage_GetFormatFromFIF(static_cast<FREE_IMAGE_FORMAT>(format));
  if (name != nullptr)
    LOG_VXMM(LOG_SEVERE, "Error in format %s: %s", name, message);
  else
    LOG_VXMM(LOG_SEVERE, "Error: %s", message);
}

int CImageHelper::ThumbnailSize() { return g_thumbnailSize.load(std::memory_order_relaxed); }

void CImageHelper::SetThumbnailSize(int size) {
  g_thumbnailSize.store(size >= 1 && size <= 1024 ? size : 160, std::memory_order_relaxed);
}

// The program flag selects the thread's database connection in the design; the
// caller already holds one here, so nothing is opened.
bool CImageHelper::GetFileInformation(const std::string& path, CDBItemFile& item, int pixelFormat,
                                      bool /*serverSide*/, bool readTags) {
  const char* name = path.c_str();
  LOG_VXMM(LOG_INFO, "Starting to get image information for: %s", name);
  int format = CImageLoader::FormatOfFile(path);
  if (format == FIF_UNKNOWN) {
    LOG_VXMM(LOG_SEVERE, "%s - Unknown image format!", name);
    return false;
  }
  fipImage image;
  if (CImageLoader::LoadHeader(image, path, format, HeaderFlags(format)) != CImageLoader::EResult::kLoaded) {
    LOG_VXMM(LOG_SEVERE, "%s - Cannot load original file!", name);
    return false;
  }
  if (image.getWidth() == 0 || image.getHeight() == 0) {
    LOG_VXMM(LOG_INFO, "%s - Invalid image", name);
    return false;
  }
  item.VideoStreams.push_back(MakeStream(image, pixelFormat));
  if (readTags) {
    try {
      ReadTags(image, format, item, *item.VideoStreams.back());
    } catch (const std::exception&) {
      LOG_VXMM(LOG_SEVERE, "%s - Exception caught while processing metadata!", name);
    }
  }
  item.ContainerName = vxm::ToLowerAscii(FormatName(format));
  item.Type = 12;
  LOG_VXMM(LOG_INFO, "Finished getting image information for: %s", name);
  return true;
}

uint16_t CImageHelper::GetExifRotation(fipImage& image) {
  uint16_t rotation = 0;
  try {
    ForEachTag(image, FIMD_EXIF_MAIN, [&](const fipTag& tag) {
      if (!vxm::EqualsNoCase(tag.getKey(), "ORIENTATION")) return true;
      rotation = TagU16(tag);
      return false;
    });
  } catch (const std::exception&) {
    LOG_VXMM(LOG_SEVERE, "Exception caught while processing metadata!");
    return 0;
  }
  return rotation;
}

void CImageHelper::ApplyExifRotation(fipImage& image) {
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
  tag.setType(FIDT_SHORT);
  tag.setCount(1);
  tag.setLength(sizeof upright);
  tag.setValue(&upright);
  image.setMetadata(FIMD_EXIF_MAIN, "Orientation", tag);
}
