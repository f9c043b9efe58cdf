// Pictures and thumbnails converted for a device, in this process.
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/devices/Transcoder.h"
#include "core/info/ImageHelper.h"
#include "core/library/DBForcedFile.h"
#include "kit/LogManager.h"

namespace {

// JPEG chroma subsampling by the FFmpeg pixel format of the target.
struct SJpegFlags {
  // Compared with the PixelFormat of the choice in GetImageSaveFormat.
  int pixelFormat;
  int flags;
};
// A pixel format missing from this table keeps kJpegDefaultFlags: 12 gives 0x24080, while 13 gives
// 0x28080.
constexpr SJpegFlags kJpegFlags[] = {{12, 0x24080}, {14, 0x30080}, {7, 0x21080}};
constexpr int kJpegDefaultFlags = 0x28080;
constexpr int kPngFlags = 0x100;

CImageFormatChoice ImageChoice(const CDevicesFormatChoice& c) {
  CImageFormatChoice image;
  image.Width = c.ImageWidth;
  image.Height = c.ImageHeight;
  image.MinWidth = c.ImageMinWidth;
  image.Pad = c.ImageExact;
  // The background is packed as 0xRRGGBB and each cast keeps the low byte: 0x336699 gives red
  // 0x33, green 0x66 and blue 0x99.
  image.PadRed = static_cast<uint8_t>(c.ImageBackground >> 16);
  image.PadGreen = static_cast<uint8_t>(c.ImageBackground >> 8);
  image.PadBlue = static_cast<uint8_t>(c.ImageBackground);
  return image;
}

}  // namespace

// The codec name is matched in any letter case. An unknown or empty codec gives -1 with flags 0,
// and both callers test for a value below zero before they save.
int CDevicesFormatChoice::GetImageSaveFormat(int& flags) const {
  flags = 0;
  if (vxm::EqualsNoCase(ImageCodec, "jpeg") || vxm::EqualsNoCase(ImageCodec, "jpg")) {
    flags = kJpegDefaultFlags;
    for (const SJpegFlags& entry : kJpegFlags)
      if (entry.pixelFormat == PixelFormat) flags = entry.flags;
    return CImageHelper::kFormatJpeg;
  }
  if (vxm::EqualsNoCase(ImageCodec, "png")) {
    flags = kPngFlags;
    return CImageHelper::kFormatPng;
  }
  return -1;
}

std::string CTranscoder::GetPathImage(CDBItemFile& item, const std::string& path, const CDBDevice& device,
                                      const CDevices& devices, CDBForcedFile request) const {
  CDevicesFormatChoice choice;
  // The lookup fills choice, which the save below reads. The fourth argument is false for a full
  // picture and true for a thumbnail. The request is a copy, so GetFilePath later records its own
  // version, not this one.
  const CDevicesFormat* format = devices.FindTranscodingFormatImage(device, item, choice, false, request, false);
  if (!format) {
    LOG_VXMM(LOG_SEVERE, "Format not found in the device definition!");
    return {};
  }
  int flags = 0;
  const int saveFormat = choice.GetImageSaveFormat(flags);
  CDB* db = CDB::GetDB(m_server);
  // A device without a definition counts as one that cannot rotate.
  const bool rotates = device.Definition && device.Definition->CanRotateImages;
  // The tests run left to right, so db is used only when it is there and open, and nothing is
  // written for an unsupported codec.
  if (db && db->IsOpen() && saveFormat >= 0 &&
      db->Image()->SaveImageToFile(path, item.Path, choice.ImageWidth, saveFormat, flags, rotates, ImageChoice(choice),
                                   format->Flags))
    return path;
  LOG_VXMM(LOG_SEVERE, "Failed to save image to disk for item: %lld: %s", static_cast<long long>(item.ID), path.c_str());
  return {};
}

std::string CTranscoder::GetPathThumbnail(CDBItemFile& item, const std::string& path, const CDBDevice& device,
                                          const CDevices& devices, CDBForcedFile request) const {
  CDB* db = CDB::GetDB(m_server);
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t length = 0;
  // The stored bytes are loaded before the format is looked up, so an item without a thumbnail
  // ends here. This test also covers the use of db further down.
  if (!db || !db->IsOpen() || !db->GetThumbnailImage(item.ThumbnailID, bytes, length)) {
    LOG_VXMM(LOG_SEVERE, "Failed to load thumbnail for item: %lld", static_cast<long long>(item.ID));
    return {};
  }
  CDevicesFormatChoice choice;
  const CDevicesFormat* format = devices.FindTranscodingFormatImage(device, item, choice, true, request, false);
  if (!format) {
    LOG_VXMM(LOG_SEVERE, "Format not found in the device definition!");
    return {};
  }
  int flags = 0;
  const int saveFormat = choice.GetImageSaveFormat(flags);
  // The source is the buffer in memory, which bytes owns until the method returns. Unlike the call
  // for full pictures, no rotation setting is passed.
  if (saveFormat >= 0 && db->Image()->SaveImageToFile(path, bytes.get(), length, choice.ImageWidth, saveFormat, flags,
                                                      ImageChoice(choice), format->Flags))
    return path;
  LOG_VXMM(LOG_SEVERE, "Failed to save thumbnail to disk for item: %lld: %s", static_cast<long long>(item.ID),
           path.c_str());
  return {};
}
