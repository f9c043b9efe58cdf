// Container and stream tags as FFmpeg exports them, mapped into the file item
// and its stream records.
#include <charconv>
#include <string_view>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/info/FFmpegHelper.h"
#include "core/library/DBItemFile.h"
#include "kit/LogManager.h"

namespace {

using MetadataList = CDBItemFile::MetadataList;

// Walks the non-empty entries of `dictionary` in FFmpeg's order.
template <class Visit>
void ForEachEntry(CFFmpegHelper& helper, const AVDictionary* dictionary, Visit visit) {
  // Each entry found is handed back as the starting point of the next lookup; null ends the walk.
  for (const AVDictionaryEntry* entry = nullptr;
       (entry = helper.DictGet(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr;) {
    // The views point into the dictionary, so a visitor must copy what it keeps.
    if (entry->value && *entry->value) visit(std::string_view(entry->key), std::string_view(entry->value));
  }
}

void AppendValue(MetadataList& list, std::string_view value) {
  // Keeps the list free of repeated values, also across several tags that feed the same list.
  if (CDBFuncs::IsInMetadataList(value, list)) return;
  auto record = std::make_unique<CDBMetadata>();
  record->Data = std::string(value);
  list.push_back(std::move(record));
}

// Parts of `text` between `separator`s, empty ones included.
std::vector<std::string_view> SplitKeepingEmpty(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    // "a;;b" gives "a", "" and "b", and an empty text gives one empty part. The parts are views
    // into `text` and must not outlive it.
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// ";"-separated when a ";" follows the first character, else ","-separated likewise, else ";".
void AppendList(MetadataList& list, std::string_view value) {
  // "Rock;Pop,Funk" splits at the semicolon into "Rock" and "Pop,Funk". In ";a,b" the semicolon
  // comes first and doesn't count, so the comma splits it into ";a" and "b".
  const size_t semicolon = value.find(';'), comma = value.find(',');
  const char separator = semicolon != std::string_view::npos && semicolon > 0 ? ';'
                         : comma != std::string_view::npos && comma > 0   ? ','
                                                                          : ';';
  for (std::string_view part : SplitKeepingEmpty(value, separator)) {
    const std::string trimmed = vxm::Trim(part);
    if (!trimmed.empty()) AppendValue(list, trimmed);
  }
}

// Windows Media credits: groups by ";", names by "/"; group 2 are creators, the others artists.
void AppendCredits(CDBItemFile& item, std::string_view value) {
  int group = 0;
  for (std::string_view names : SplitKeepingEmpty(value, ';')) {
    // "A/B;C;D" makes A, B and D artists and C a creator. Empty groups must be counted: in ";C"
    // the name is still in group 2.
    MetadataList& list = ++group == 2 ? item.Creators : item.Artists;
    for (std::string_view name : SplitKeepingEmpty(names, '/'))
      if (!name.empty()) AppendValue(list, name);
  }
}

// The number at the start of the text before a "/" that follows the first character.
int32_t TrackNumber(std::string_view value) {
  const size_t slash = value.find('/');
  if (slash != std::string_view::npos && slash > 0) value = value.substr(0, slash);
  int32_t number = 0;
  // "3/12" gives 3. Text that doesn't start with a number, such as "/12" or "A3", and a number too
  // large for 32 bits leave the 0.
  std::from_chars(value.data(), value.data() + value.size(), number);
  return number;
}

void SetDate(CDBItemFile& item, std::string_view value) {
  vxm::COleDateTime date;
  // Text that can't be parsed leaves the item's date as it was. A parsed but invalid date replaces
  // it, with year and month set to -1.
  if (!CDBFuncs::ParseDateTime(std::string(value), date)) return;
  double ole = 0;
  const bool valid = date.valid && vxm::DateTimeToOle(date, ole);
  item.DateCreated = CDBDate(ole, valid);
  item.Year = valid ? date.year : -1;
  item.Month = valid ? date.month : -1;
}

void SetTitle(CDBItemFile& item, std::string_view value) {
  item.Title = std::string(value);
  item.SortTitle = item.Title;
}

bool IsKey(std::string_view key, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (vxm::EqualsNoCase(key, name)) return true;
  return false;
}

// The second walk: every key with an effect; the others are only logged.
void ApplyEntry(CDBItemFile& item, std::string_view key, std::string_view value) {
  if (IsKey(key, {"creation_time", "WM/MediaOriginalBroadcastDateTime", "date_released"})) {
    SetDate(item, value);
  } else if (IsKey(key, {"comment", "WM/SubTitleDescription"})) {
    item.Description = std::string(value);
  } else if (IsKey(key, {"genre"})) {
    AppendList(item.Genres, value);
  } else if (IsKey(key, {"artist"})) {
    AppendList(item.Artists, value);
  } else if (IsKey(key, {"album_artist"})) {
    AppendList(item.AlbumArtists, value);
  } else if (IsKey(key, {"composer"})) {
    AppendList(item.Creators, value);
  } else if (IsKey(key, {"album"})) {
    const std::string album = vxm::Trim(value);
    // A name that differs only in case doesn't replace the one already there.
    if (!vxm::EqualsNoCase(album, item.AlbumName)) item.AlbumName = album;
  } else if (IsKey(key, {"track", "ITRK"})) {
    item.TrackOrder = TrackNumber(value);
  } else if (IsKey(key, {"WM/SubTitle"})) {
    // The title must move to the album before it is overwritten: title "Show" with subtitle
    // "Pilot" ends as album "Show", title "Pilot". This relies on the title walk having run first.
    item.AlbumName = item.Title;
    SetTitle(item, value);
  } else if (IsKey(key, {"WM/MediaCredits"})) {
    AppendCredits(item, value);
  } else if (IsKey(key, {"major_brand"}) && vxm::EqualsNoCase(vxm::Trim(value), "qt")) {
    // Trimming is needed because brands are padded to four characters, as in "qt  ". Other brands
    // are only logged.
    item.Advanced = 1;
  } else {
    // Also reached by "title", which the first walk has handled. The lengths are passed because
    // the views need not end in a null character.
    LOG_VXMM(LOG_INFO, "Found stream metadata: %.*s = %.*s", static_cast<int>(key.size()), key.data(),
             static_cast<int>(value.size()), value.data());
  }
}

}  // namespace

void CFFmpegHelper::GetFileMetadata(const AVDictionary* dictionary, CDBItemFile& item) {
  ApplyContainerTags(ReadContainerTags(dictionary), item);
}

ContainerTags CFFmpegHelper::ReadContainerTags(const AVDictionary* dictionary) {
  ContainerTags tags;
  ForEachEntry(*this, dictionary,
               [&](std::string_view key, std::string_view value) { tags.emplace_back(key, value); });
  return tags;
}

void CFFmpegHelper::ApplyContainerTags(const ContainerTags& tags, CDBItemFile& item) {
  for (const auto& [key, value] : tags) {
    if (!vxm::EqualsNoCase(key, "title")) continue;
    // An earlier title that isn't just the file name is kept as the album name. With two title
    // tags, the first therefore ends up as the album and the second as the title.
    if (!item.Title.empty() && !vxm::EqualsNoCase(item.Title, item.FileName)) item.AlbumName = item.Title;
    SetTitle(item, value);
  }
  // A separate walk, so that entries depending on the title work wherever "title" stands among the
  // tags.
  for (const auto& [key, value] : tags) ApplyEntry(item, key, value);
}

void CFFmpegHelper::GetStreamMetadata(const AVDictionary* dictionary, CDBStream& stream) {
  ForEachEntry(*this, dictionary, [&](std::string_view key, std::string_view value) {
    // The first title wins and never replaces an existing description, while for "language" the
    // last entry wins.
    if (vxm::EqualsNoCase(key, "title") && stream.Description.empty()) stream.Description = std::string(value);
    else if (vxm::EqualsNoCase(key, "language")) stream.StreamLanguage = std::string(value);
  });
}
