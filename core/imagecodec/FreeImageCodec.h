#pragma once
// The image module's codec on FreeImage: the picture reading, thumbnails and
// device conversions behind CImageHelper. No state of its own; any thread.
// The module's entry point (VxmImageCodec) initialises FreeImage and routes
// its messages to the log before it hands out the one codec.
#include "core/info/ImageCodec.h"

class CFreeImageCodec final : public IImageCodec {
public:
  bool ReadHeader(const std::string& path, bool readTags, SImageHeader& header) override;
  bool FileThumbnail(const std::string& path, int boxSide, std::unique_ptr<uint8_t[]>& data, uint32_t& size,
                     int format, int flags) override;
  bool RowsThumbnail(int width, int height, const RowReader& row, int boxSide, std::unique_ptr<uint8_t[]>& data,
                     uint32_t& size, int format, int flags) override;
  bool ConvertThumbnail(const uint8_t* bytes, uint32_t length, int side, std::unique_ptr<uint8_t[]>& data,
                        uint32_t& size) override;
  bool SaveImageToMemory(fipImage& image, std::unique_ptr<uint8_t[]>& data, uint32_t& size, int format,
                         int flags) override;
  bool SaveFileToFile(const std::string& outPath, const std::string& sourcePath, int boxSide, int format, int flags,
                      bool deviceRotates, const CImageFormatChoice& choice, int srgb) override;
  bool SaveBytesToFile(const std::string& outPath, const uint8_t* bytes, uint32_t length, int boxSide, int format,
                       int flags, const CImageFormatChoice& choice, int srgb) override;
  bool ResourcePicture(int resourceId, const uint8_t* png, uint32_t length, int side, fipImage& image) override;
  bool ResourceThumbnail(int resourceId, const uint8_t* png, uint32_t length, int side,
                         std::unique_ptr<uint8_t[]>& data, uint32_t& size) override;
  bool DecodeMemory(const uint8_t* bytes, uint32_t length, fipImage& image) override;
  // Logs at 600 "Error in format %s: %s" when `format` names a known format, else "Error: %s".
  void LogMessage(int format, const char* message) override;

  // The Exif orientation of a loaded picture; 0 when it has none.
  static uint16_t GetExifRotation(fipImage& image);
  // Turns the picture upright by its Exif orientation and sets the orientation to 1.
  static void ApplyExifRotation(fipImage& image);
};
