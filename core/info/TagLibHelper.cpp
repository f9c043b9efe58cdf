/*
 * Reads tags and an embedded picture from audio and video files into a database item.
 * GetFileInformation holds the lock and sets the item that the other methods fill; ReadFile runs
 * the MPEG reader and then at most one reader chosen by extension. Text goes straight into the
 * item, while a picture is collected in m_pPicture and m_nPictureSize and handed over at the end.
 * The helpers that write to the item rely on m_pItem being set, so they must run inside that call.
 */
#include "core/info/TagLibHelper.h"

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <cstring>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "common/TimeUtils.h"
#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"

namespace {

using Reader = int (*)(CTagLibHelper&, const std::string&, bool);

// The table's lambdas capture nothing, so they convert to plain function pointers and receive the
// helper as an argument.
struct SReader {
  const char* extension;
  Reader read;
};

// The reader run after the MPEG reader, by extension (first match).
const SReader kReaders[] = {
    {".fla", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileFLAC(p, w); }},
    {".flac", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileFLAC(p, w); }},
    {".mpc", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileMPC(p, w); }},
    {".ogg", [](CTagLibHelper& h, const std::string& p, bool) { return h.ReadFileOGG(p); }},
    {".tta", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileTTA(p, w); }},
    {".wv", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileWV(p, w); }},
    {".mp4", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileMP4(p, w); }},
    {".m4v", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileMP4(p, w); }},
    {".m4a", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileMP4(p, w); }},
    {".ape", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileAPE(p, w); }},
    {".asf", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileASF(p, w); }},
    {".wma", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileASF(p, w); }},
    {".wav", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileRIFF(p, w); }},
    {".wave", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileRIFF(p, w); }},
    {".aif", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileAIFF(p, w); }},
    {".aiff", [](CTagLibHelper& h, const std::string& p, bool w) { return h.ReadFileAIFF(p, w); }},
};

// The file name's part from its last dot on, dot included; "" without a dot.
std::string DotExtension(const std::string& path) {
  // The search covers the file name alone, so a dot in a folder name does not count. "song." gives
  // "." and ".flac" gives ".flac".
  std::string name = vxm::FileName(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Takes the function name as an argument, so a shared helper can log under its caller's name. The
// text goes through "%s", so a percent sign in it is not read as a format.
void LogAs(int level, const char* function, const char* text) {
  CLogger& logger = CLogManager::VXMM();
  if (logger.IsEnabled(level)) logger.Log(level, __FILE__, __LINE__, function, "%s", text);
}

}  // namespace

bool CTagLibHelper::GetFileInformation(const std::string& path, CDBItemFile& item, bool serverSide,
                                       std::unique_ptr<uint8_t[]>& picture, uint32_t& pictureSize,
                                       bool wantPicture) {
  // Held for the whole read, because the item pointer and the picture are members shared by the
  // readers.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bServerSide = serverSide;
  m_pItem = &item;
  int result = ReadFile(path, wantPicture);
  LOG_VXMM(LOG_INFO, "Data: %d (%d bytes)", wantPicture ? 1 : 0, static_cast<int>(m_nPictureSize));
  // The caller's picture and size stay untouched when none was found. A picture that was found is
  // handed over even if the result is a failure.
  if (m_pPicture && m_nPictureSize != 0) {
    picture = std::move(m_pPicture);
    pictureSize = m_nPictureSize;
  }
  // Resets the size as well, which moving the pointer out does not do, so the next file starts
  // without a picture.
  ClearPicture();
  m_pItem = nullptr;
  return result == 0;
}

int CTagLibHelper::ReadFile(const std::string& path, bool wantPicture) {
  std::string extension = DotExtension(path);
  LOG_VXMM(LOG_INFO, "%s: %s: %d", path.c_str(), extension.c_str(), wantPicture ? 1 : 0);
  if (extension.empty()) return -1;
  // Runs for every file that has an extension, whatever it is. A negative result ends the reading;
  // otherwise the reader from the table adds its fields, and its result replaces this one. An
  // extension outside the table, such as ".mp3", keeps the MPEG result.
  int result = ReadFileMPEG(path, wantPicture);
  if (result < 0) {
    LOG_VXMM(LOG_WARNING, "Returning: %d", result);
    return result;
  }
  for (const SReader& reader : kReaders) {
    if (vxm::EqualsNoCase(extension, reader.extension)) return reader.read(*this, path, wantPicture);
  }
  return result;
}

void CTagLibHelper::AppendValues(const std::string& text, CDBItemFile::MetadataList& list) {
  char separator = ';';
  // Commas split only when there is no semicolon: "Rock, Pop" gives two values, while "Rock, Pop;
  // Jazz" gives "Rock, Pop" and "Jazz". Both searches start at index 1, so a separator in first
  // place does not decide the choice.
  if (text.find(';', 1) == std::string::npos && text.find(',', 1) != std::string::npos) separator = ',';
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    std::string piece = vxm::Trim(std::string_view(text).substr(start, end - start));
    // Drops the empty pieces left by doubled or trailing separators, and values already in the
    // list, which matters when two readers find the same artist in one file.
    if (!piece.empty() && !CDBFuncs::IsInMetadataList(piece, list)) {
      auto value = std::make_unique<CDBMetadata>();
      value->Data = std::move(piece);
      list.push_back(std::move(value));
    }
    // For the last piece `end` is the text's size, so this steps past it and ends the loop.
    start = end + 1;
  }
}

// Empty texts and zero numbers leave the item's fields as they are, so a later tag overrides an
// earlier one only where it has something to say. Artists and genres are added to instead of
// replaced. The argument `true` asks TagLib for UTF-8.
void CTagLibHelper::ReadCommonFields(const TagLib::Tag& tag) {
  CDBItemFile& item = *m_pItem;
  std::string title = tag.title().to8Bit(true);
  if (!title.empty()) item.Title = title;
  std::string artist = tag.artist().to8Bit(true);
  if (!artist.empty()) AppendValues(artist, item.Artists);
  std::string album = tag.album().to8Bit(true);
  if (!album.empty()) item.AlbumName = album;
  std::string genre = tag.genre().to8Bit(true);
  if (!genre.empty()) AppendValues(genre, item.Genres);
  std::string comment = tag.comment().to8Bit(true);
  if (!comment.empty()) item.Description = comment;
  if (tag.year() != 0) item.Year = static_cast<int32_t>(tag.year());
  // Follows the plain year, so that a full date, when there is one, has the last word on it.
  ReadTaggedDate(tag.properties());
  if (tag.track() != 0) item.TrackOrder = static_cast<int32_t>(tag.track());
}

// A tag's date that holds more than a year ("1984-05-12") is the file's date.
void CTagLibHelper::ReadTaggedDate(const TagLib::PropertyMap& properties) {
  const auto found = properties.find("DATE");
  if (found == properties.end()) return;
  const TagLib::StringList& dates = found->second;
  if (dates.isEmpty()) return;
  const std::string text = vxm::Trim(dates.front().to8Bit(true));
  vxm::COleDateTime date;
  double ole = 0;
  // A bare year has four characters and stops here, so no month or day is made up for it. Nothing
  // in the item changes unless both conversions succeed.
  if (text.size() <= 4 || !CDBFuncs::ParseDateTime(text, date) || !vxm::DateTimeToOle(date, ole)) return;
  CDBItemFile& item = *m_pItem;
  item.DateCreated = CDBDate(ole);
  item.Year = date.year;
  item.Month = date.month;
}

// Only the first frame with this id is read. A missing tag, a missing frame and an empty text all
// give "", so callers need a single test.
std::string CTagLibHelper::GetFrameText(const TagLib::ID3v2::Tag* tag, const char* frameId) {
  if (tag == nullptr) return {};
  const TagLib::ID3v2::FrameListMap& frames = tag->frameListMap();
  auto found = frames.find(frameId);
  if (found == frames.end() || found->second.isEmpty()) return {};
  return found->second.front()->toString().to8Bit(true);
}

void CTagLibHelper::AppendFrameValues(const TagLib::ID3v2::Tag* tag, const char* frameId, int kind) {
  std::string text = GetFrameText(tag, frameId);
  if (text.empty()) return;
  CDBItemFile& item = *m_pItem;
  // Any `kind` other than kMetadataAlbumArtist adds to the creators.
  AppendValues(text, kind == kMetadataAlbumArtist ? item.AlbumArtists : item.Creators);
}

// `tag` must not be null here, unlike in GetFrameText and TakeApeCover. A null `logName` keeps the
// two failure cases silent.
CTagLibHelper::EApic CTagLibHelper::TakeApicPicture(const TagLib::ID3v2::Tag* tag, const char* logName) {
  const TagLib::ID3v2::FrameListMap& frames = tag->frameListMap();
  auto found = frames.find("APIC");
  if (found == frames.end() || found->second.isEmpty()) {
    if (logName) LogAs(LOG_INFO, logName, "No picture frame found!");
    return EApic::kNone;
  }
  // TagLib may represent an APIC frame by another class, for instance when it cannot decode the
  // frame; the cast then gives null, which is reported as kStop and not as kNone.
  const auto* frame = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(found->second.front());
  if (frame == nullptr) {
    if (logName) LogAs(LOG_WARNING, logName, "No picture frame found!");
    return EApic::kStop;
  }
  TagLib::ByteVector data = frame->picture();
  // The earlier picture goes first, so it is lost even if SetPicture then turns the new one down
  // for its size; the result is kTaken all the same.
  ClearPicture();
  SetPicture(data.data(), data.size());
  return EApic::kTaken;
}

void CTagLibHelper::TakeApeCover(const TagLib::APE::Tag* tag) {
  if (tag == nullptr) return;
  const TagLib::APE::ItemListMap& items = tag->itemListMap();
  auto found = items.find("COVER ART (FRONT)");
  if (found == items.end()) return;
  TagLib::ByteVector data = found->second.binaryData();
  const char* zero = static_cast<const char*>(std::memchr(data.data(), 0, data.size()));
  if (zero == nullptr) return;  // the part before the zero byte is a file name
  // For "cover.jpg", a zero byte and then the image, the zero is at index 9 and the image starts
  // at 10. If nothing follows the zero, the size is 0 and SetPicture ignores it.
  size_t offset = static_cast<size_t>(zero - data.data()) + 1;
  SetPicture(data.data() + offset, data.size() - offset);
}

// Empty or oversized data leaves a picture that is already held in place.
void CTagLibHelper::SetPicture(const char* bytes, size_t size) {
  if (size == 0) return;
  if (size > kMaxPictureBytes) {
    LOG_VXMM(LOG_WARNING, "Embedded picture of %zu bytes skipped", size);
    return;
  }
  // The bytes are copied because they belong to the caller's TagLib vector, which is gone once the
  // caller returns.
  m_pPicture = std::make_unique<uint8_t[]>(size);
  std::memcpy(m_pPicture.get(), bytes, size);
  m_nPictureSize = static_cast<uint32_t>(size);
}

void CTagLibHelper::ClearPicture() {
  m_pPicture.reset();
  m_nPictureSize = 0;
}
