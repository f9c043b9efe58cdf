/*
 * Hands picture operations on to the module's codec and turns a picture's header into item fields.
 * The constructor takes the codec pointer once, and the member operations test it before use,
 * returning false when it is null. GetFileInformation has work of its own: the codec reads the
 * header, then the functions at the top help fill the item. The thumbnail side is one atomic for
 * the process, read at each ConvertThumbnail call.
 */
#include "core/info/ImageHelper.h"

#include <atomic>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/info/ImageModule.h"
#include "core/library/DBItemFile.h"
#include "kit/LogManager.h"

namespace {

// Relaxed order is enough because the number stands alone: no other data is published with it.
std::atomic<int> g_thumbnailSize{160};

// Text that does not parse leaves the item as it was. DateCreated is set before the split because
// SplitDate is given its value; only year and month are kept, the smaller parts go into locals.
void ReadDate(const std::string& text, CDBItemFile& item) {
  vxm::COleDateTime date;
  if (!CDBFuncs::ParseDateTime(text, date)) return;
  double ole = 0;
  bool valid = vxm::DateTimeToOle(date, ole);
  item.DateCreated = CDBDate(ole, valid);
  int day = 0, hour = 0, minute = 0, second = 0;
  CDBFuncs::SplitDate(item.Year, item.Month, day, hour, minute, second, item.DateCreated.ToDateTime());
}

// A picture borrows the fields of a video stream: Subsampling holds the colour type, Flags the
// colour space, and Rotation the orientation value as read, so 6 stays 6 and is not turned into
// degrees. Absent tags leave the stream's defaults.
std::unique_ptr<CDBStream> MakeStream(const SImageHeader& header, int pixelFormat) {
  auto stream = std::make_unique<CDBStream>();
  stream->Type = 12;
  stream->Width = header.Width;
  stream->Height = header.Height;
  stream->BitsPerPixel = header.BitsPerPixel;
  stream->Subsampling = header.ColorType;
  stream->Compression = header.Compression;
  stream->PixelFormat = pixelFormat;
  if (header.Orientation) stream->Rotation = *header.Orientation;
  if (header.ColorSpace) stream->Flags = *header.ColorSpace;
  return stream;
}

void AddCreator(const std::string& artist, CDBItemFile& item) {
  if (CDBFuncs::IsInMetadataList(artist, item.Creators)) return;
  auto value = std::make_unique<CDBMetadata>();
  value->Data = artist;
  item.Creators.push_back(std::move(value));
}

}  // namespace

CImageHelper::CImageHelper() : m_codec(CImageModule::Codec()) {}

CImageHelper::~CImageHelper() = default;

// Static, so it asks CImageModule instead of m_codec, and that call may load the module. Without a
// codec `format` is dropped; a null message becomes empty text because %s needs a string.
void CImageHelper::FreeImageErrorHandler(int format, const char* message) {
  if (IImageCodec* codec = CImageModule::Codec()) {
    codec->LogMessage(format, message);
    return;
  }
  LOG_VXMM(LOG_SEVERE, "Error: %s", message ? message : "");
}

int CImageHelper::ThumbnailSize() { return g_thumbnailSize.load(std::memory_order_relaxed); }

void CImageHelper::SetThumbnailSize(int size) {
  // Sizes out of range are replaced, not clamped: 1024 is kept, while 0 and 1025 both become 160.
  g_thumbnailSize.store(size >= 1 && size <= 1024 ? size : 160, std::memory_order_relaxed);
}

// The program flag selects the thread's database connection in the design; the
// caller already holds one here, so nothing is opened.
bool CImageHelper::GetFileInformation(const std::string& path, CDBItemFile& item, int pixelFormat,
                                      bool /*serverSide*/, bool readTags) {
  const char* name = path.c_str();
  LOG_VXMM(LOG_INFO, "Starting to get image information for: %s", name);
  SImageHeader header;
  // Nothing has been written to the item yet, so a failure here leaves it unchanged; the steps
  // below no longer return false.
  if (!m_codec || !m_codec->ReadHeader(path, readTags, header)) return false;
  if (header.Artist) AddCreator(*header.Artist, item);
  if (header.DateTime) ReadDate(*header.DateTime, item);
  // Appends, so a second call for the same item adds another stream.
  item.VideoStreams.push_back(MakeStream(header, pixelFormat));
  item.ContainerName = vxm::ToLowerAscii(header.FormatName);
  item.Type = 12;
  LOG_VXMM(LOG_INFO, "Finished getting image information for: %s", name);
  return true;
}

bool CImageHelper::GetFileThumbnail(const std::string& path, int boxSide, std::unique_ptr<uint8_t[]>& data,
                                    uint32_t& size, int format, int flags) {
  // The null test comes first, so without a codec `data` and `size` keep what they held.
  return m_codec && m_codec->FileThumbnail(path, boxSide, data, size, format, flags);
}

bool CImageHelper::GetRowsThumbnail(int width, int height, const RowReader& row, int boxSide,
                                    std::unique_ptr<uint8_t[]>& data, uint32_t& size, int format, int flags) {
  return m_codec && m_codec->RowsThumbnail(width, height, row, boxSide, data, size, format, flags);
}

bool CImageHelper::ConvertThumbnail(const uint8_t* bytes, uint32_t length, std::unique_ptr<uint8_t[]>& data,
                                    uint32_t& size) {
  return m_codec && m_codec->ConvertThumbnail(bytes, length, ThumbnailSize(), data, size);
}

bool CImageHelper::SaveImageToMemory(fipImage& image, std::unique_ptr<uint8_t[]>& data, uint32_t& size, int format,
                                     int flags) {
  return m_codec && m_codec->SaveImageToMemory(image, data, size, format, flags);
}

bool CImageHelper::SaveImageToFile(const std::string& outPath, const std::string& sourcePath, int boxSide, int format,
                                   int flags, bool deviceRotates, const CImageFormatChoice& choice, int srgb) {
  return m_codec &&
         m_codec->SaveFileToFile(outPath, sourcePath, boxSide, format, flags, deviceRotates, choice, srgb);
}

bool CImageHelper::SaveImageToFile(const std::string& outPath, const uint8_t* bytes, uint32_t length, int boxSide,
                                   int format, int flags, const CImageFormatChoice& choice, int srgb) {
  return m_codec && m_codec->SaveBytesToFile(outPath, bytes, length, boxSide, format, flags, choice, srgb);
}

bool CImageHelper::GetFileThumbnail(int resourceId, const uint8_t* png, uint32_t length, int side,
                                    fipImage& image) {
  // The output arguments pick the overload: a fipImage takes the decoded picture, a buffer and
  // size the encoded one.
  return m_codec && m_codec->ResourcePicture(resourceId, png, length, side, image);
}

bool CImageHelper::GetFileThumbnail(int resourceId, const uint8_t* png, uint32_t length, int side,
                                    std::unique_ptr<uint8_t[]>& data, uint32_t& size) {
  return m_codec && m_codec->ResourceThumbnail(resourceId, png, length, side, data, size);
}

bool CImageHelper::DecodeMemory(const uint8_t* bytes, uint32_t length, fipImage& image) {
  return m_codec && m_codec->DecodeMemory(bytes, length, image);
}
