#pragma once
// Picture reading, thumbnails and device conversions, done by the image
// module (FreeImage), which the first helper made in the process loads
// (CImageModule); until then FreeImage is not in the process. Creating a
// helper routes FreeImage's error messages to the log. When the module cannot
// be loaded every operation fails as on an unreadable picture. Any thread may
// use its own helper.
//
// Pictures are outside input: every full decode reads the header first and is
// refused beyond kMaxDecodePixels, or when the format cannot tell its size
// without decoding. Buffers handed out are owned by the caller.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/info/ImageCodec.h"

class CDBItemFile;

class CImageHelper {
public:
  // FreeImage format numbers treated specially.
  static constexpr int kFormatJpeg = 2;
  static constexpr int kFormatPng = 13;
  static constexpr int kFormatTiff = 18;
  static constexpr int kFormatRaw = 34;
  // Save flags of thumbnails: best quality, 4:2:2, baseline; JPEG sources add kJpegOptimize.
  static constexpr int kThumbnailFlags = 295040;
  static constexpr int kJpegOptimize = 131072;
  // Largest picture decoded in full.
  static constexpr int64_t kMaxDecodePixels = 64LL * 1024 * 1024;

  // Loads the image module once per process.
  CImageHelper();
  ~CImageHelper();
  CImageHelper(const CImageHelper&) = delete;
  CImageHelper& operator=(const CImageHelper&) = delete;

  // Logs a FreeImage message as its output handler does: at 600 "Error in
  // format %s: %s" when `format` names a known format, else "Error: %s".
  static void FreeImageErrorHandler(int format, const char* message);

  // The picture's size, kind and (with `readTags`) Exif artist, date,
  // orientation and colour space into `item` (Type 12, container name, one
  // picture stream appended). Header only, never the pixels. `pixelFormat` is
  // stored as it is (-1 none). `serverSide` is the program flag. False, item
  // unchanged, when the format is unknown or the picture cannot be read.
  bool GetFileInformation(const std::string& path, CDBItemFile& item, int pixelFormat, bool serverSide,
                          bool readTags);

  // A thumbnail of a picture file fitted into `boxSide` (width compared),
  // upright, metadata stripped, encoded with `format` and `flags`. True once the
  // picture loaded, even when encoding gave nothing (`size` 0).
  bool GetFileThumbnail(const std::string& path, int boxSide, std::unique_ptr<uint8_t[]>& data, uint32_t& size,
                        int format, int flags);
  // The same for a picture given row by row (`row` fills row y, 0 at the top,
  // with `width` R, G, B triples), as for a PNG file of it. False when the
  // size is refused or the bitmap cannot be made.
  using RowReader = IImageCodec::RowReader;
  bool GetRowsThumbnail(int width, int height, const RowReader& row, int boxSide, std::unique_ptr<uint8_t[]>& data,
                        uint32_t& size, int format, int flags);
  // A JPEG thumbnail of picture bytes (format by content) within the process's
  // thumbnail size. False when the bytes cannot be loaded.
  bool ConvertThumbnail(const uint8_t* bytes, uint32_t length, std::unique_ptr<uint8_t[]>& data, uint32_t& size);
  // Encodes `image` into a new buffer, converting to 24 bits once when the
  // format cannot store its depth. True whenever a memory stream was made.
  bool SaveImageToMemory(fipImage& image, std::unique_ptr<uint8_t[]>& data, uint32_t& size, int format, int flags);
  // A picture file converted for a device into `outPath`. `deviceRotates`: the
  // device turns pictures itself ("canrotateimages"). `srgb` > 0 tags a JPEG as
  // sRGB. True when the file was written.
  bool SaveImageToFile(const std::string& outPath, const std::string& sourcePath, int boxSide, int format,
                       int flags, bool deviceRotates, const CImageFormatChoice& choice, int srgb);
  // The same for a stored thumbnail's bytes (already upright; not stripped).
  bool SaveImageToFile(const std::string& outPath, const uint8_t* bytes, uint32_t length, int boxSide, int format,
                       int flags, const CImageFormatChoice& choice, int srgb);

  // The manager's built-in pictures: `png` holds the PNG bytes of picture
  // `resourceId` (null or empty: no such picture), which names it in the log.
  // Decoded into `image`; wider than `side`: scaled into a side x side square;
  // converted to 24 bits when PNG cannot store its depth. True when `image`
  // holds a picture.
  bool GetFileThumbnail(int resourceId, const uint8_t* png, uint32_t length, int side, fipImage& image);
  // The same picture as a thumbnail whose longer side is `side`, encoded as
  // uncompressed PNG into a new buffer (the caller owns it; possibly empty).
  // False, outputs untouched, when it cannot be found, decoded or made smaller.
  bool GetFileThumbnail(int resourceId, const uint8_t* png, uint32_t length, int side,
                        std::unique_ptr<uint8_t[]>& data, uint32_t& size);
  // Picture bytes decoded into `image` (format by content, size checked
  // first). False when they do not decode.
  bool DecodeMemory(const uint8_t* bytes, uint32_t length, fipImage& image);

  // The box side of ConvertThumbnail: the ThumbnailSize setting, read once by
  // the first processing or transcoding thread (160 until then).
  static int ThumbnailSize();
  static void SetThumbnailSize(int size);

private:
  IImageCodec* m_codec;  // the module's, never freed; null when it did not load
};
