#pragma once
// The picture operations of the image module (libvxmimage.so, on FreeImage),
// which the programs load with their first picture (CImageModule). The module
// reaches the program only through SImageHost. Buffers handed out are owned by
// the caller; failures are logged by the module.
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class fipImage;

// The image part of a device's format choice that a conversion reads.
struct CImageFormatChoice {
  int32_t Width = 0;       // target width (the canvas when padding)
  int32_t Height = 0;      // target height
  int32_t MinWidth = 0;    // lower width bound; 0 none
  bool Pad = false;        // pad to Width x Height with the colour below
  uint8_t PadBlue = 0;
  uint8_t PadGreen = 0;
  uint8_t PadRed = 0;
};

// What the program lends the module: its log and two helpers of the core.
struct SImageHost {
  bool (*logEnabled)(int level);
  void (*log)(int level, const char* file, int line, const char* function, const char* format, va_list args);
  void (*scaleToFit)(int width, int height, int maxWidth, int maxHeight, int& outWidth, int& outHeight);
  bool (*equalsNoCase)(std::string_view a, std::string_view b);
};

// A picture's header: its size and kind, and the Exif values read with the tags.
struct SImageHeader {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 0;
  int32_t ColorType = 0;
  int32_t Compression = 0;
  std::string FormatName;                // FreeImage's name of the format
  std::optional<std::string> Artist;     // Exif artist, date and orientation
  std::optional<std::string> DateTime;
  std::optional<int16_t> Orientation;
  std::optional<uint16_t> ColorSpace;    // Exif colour space
};

// The operations behind CImageHelper; see there for each contract. Any thread.
class IImageCodec {
public:
  using RowReader = std::function<void(int y, uint8_t* rgb)>;

  // False (logged) when the format is unknown or the header cannot be read.
  virtual bool ReadHeader(const std::string& path, bool readTags, SImageHeader& header) = 0;
  virtual bool FileThumbnail(const std::string& path, int boxSide, std::unique_ptr<uint8_t[]>& data, uint32_t& size,
                             int format, int flags) = 0;
  virtual bool RowsThumbnail(int width, int height, const RowReader& row, int boxSide,
                             std::unique_ptr<uint8_t[]>& data, uint32_t& size, int format, int flags) = 0;
  // A JPEG thumbnail fitted into `side`.
  virtual bool ConvertThumbnail(const uint8_t* bytes, uint32_t length, int side, std::unique_ptr<uint8_t[]>& data,
                                uint32_t& size) = 0;
  virtual bool SaveImageToMemory(fipImage& image, std::unique_ptr<uint8_t[]>& data, uint32_t& size, int format,
                                 int flags) = 0;
  virtual bool SaveFileToFile(const std::string& outPath, const std::string& sourcePath, int boxSide, int format,
                              int flags, bool deviceRotates, const CImageFormatChoice& choice, int srgb) = 0;
  virtual bool SaveBytesToFile(const std::string& outPath, const uint8_t* bytes, uint32_t length, int boxSide,
                               int format, int flags, const CImageFormatChoice& choice, int srgb) = 0;
  virtual bool ResourcePicture(int resourceId, const uint8_t* png, uint32_t length, int side, fipImage& image) = 0;
  virtual bool ResourceThumbnail(int resourceId, const uint8_t* png, uint32_t length, int side,
                                 std::unique_ptr<uint8_t[]>& data, uint32_t& size) = 0;
  // Picture bytes (format by content, size checked first) decoded into `image`.
  virtual bool DecodeMemory(const uint8_t* bytes, uint32_t length, fipImage& image) = 0;
  // Logs a FreeImage message as its output handler does.
  virtual void LogMessage(int format, const char* message) = 0;

protected:
  ~IImageCodec() = default;
};

// The module's one entry point: its codec, made on the first call (which also
// initialises FreeImage and routes its messages to the log); never freed.
extern "C" __attribute__((visibility("default"))) IImageCodec* VxmImageCodec(const SImageHost* host);
inline constexpr const char* kImageCodecEntry = "VxmImageCodec";
inline constexpr const char* kImageModuleFile = "libvxmimage.so";
