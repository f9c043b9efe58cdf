// Merging newly read file information into a stored file.
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <memory>

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/db/DBStoreCheck.h"
#include "core/db/DBWriteTransaction.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBStream.h"
#include "kit/LogManager.h"

namespace {

// Reads one code point of UTF-8 from `text` at `i`; a byte that starts no
// valid sequence reads as itself.
char32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto byte = static_cast<unsigned char>(text[i++]);
  int extra = byte >= 0xF0 && byte < 0xF8 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
  if (byte >= 0xF8 || i + extra > text.size()) extra = 0;
  char32_t cp = extra ? byte & (0x3F >> extra) : byte;
  for (int k = 0; k < extra; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return byte;
    cp = (cp << 6) | (next & 0x3F);
  }
  i += extra;
  return cp;
}

// True when the two texts are equal after Unicode lower-casing.
bool EqualsNoCaseWide(std::string_view a, std::string_view b) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<wint_t>(NextCodePoint(a, i));
    const auto cb = static_cast<wint_t>(NextCodePoint(b, j));
    if (ca == cb) continue;
    if (!utf8 || towlower_l(ca, utf8) != towlower_l(cb, utf8)) return false;
  }
  return i == a.size() && j == b.size();
}

template <class T>
void TakeIfSet(T& stored, T value, bool set) {
  if (set && value != stored) stored = value;
}

void MergeNumbers(CDBItemFile& stored, const CDBItemFile& file) {
  TakeIfSet(stored.Rating, file.Rating, file.Rating > 0);
  TakeIfSet(stored.TrackOrder, file.TrackOrder, file.TrackOrder > 0);
  TakeIfSet(stored.Year, file.Year, file.Year > 0);
  TakeIfSet(stored.Month, file.Month, file.Month > 0);
  TakeIfSet(stored.Duration, file.Duration, file.Duration > 0);
  TakeIfSet(stored.Parental, file.Parental, file.Parental != 0);
  TakeIfSet(stored.DateCreated.Value, file.DateCreated.Value, file.DateCreated.Value > 0);
  TakeIfSet(stored.DateModified.Value, file.DateModified.Value, file.DateModified.Value > 0);
}

void MergeTexts(CDBItemFile& stored, const CDBItemFile& file) {
  if (!file.Title.empty() && !EqualsNoCaseWide(file.Title, stored.Title)) {
    stored.Title = file.Title;
    stored.SortTitle = file.SortTitle;
  }
  if (!file.Description.empty()) stored.Description = file.Description;
}

// Adds the values of `values` missing from `stored` (ASCII case ignored);
// nothing is unlinked.
void LinkNewValues(CDB& db, int64_t fileId, int32_t kind, CDBItemFile::MetadataList& stored,
                   const CDBItemFile::MetadataList& values) {
  for (const auto& value : values) {
    if (!value || CDBFuncs::IsInMetadataList(value->Data, stored)) continue;
    const int64_t id = db.SetMetadata(kind, value->Data);
    if (id <= 0) continue;
    db.AddMetadataToFile(fileId, id);
    auto linked = std::make_unique<CDBMetadata>();
    linked->ID = id;
    linked->Data = value->Data;
    linked->DataType = kind;
    stored.push_back(std::move(linked));  // a value twice in `values` is linked once
  }
}

}  // namespace

// The file is read and written back in one transaction: a play counted or an
// edit made meanwhile by another connection is not overwritten.
void CDB::UpdateFileMetadata(int64_t fileId, const CDBItemFile& file) {
  const CDBStoreCheck check;  // a write not stored rolls the merge back
  CDBWriteTransaction transaction(Handle(), "UpdateFileMetadata");
  std::unique_ptr<CDBItemFile> stored;
  if (!GetItemFile(fileId, stored) || !stored) {
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve file: %lld", static_cast<long long>(fileId));
    return;
  }
  if (!file.AlbumName.empty() && !vxm::EqualsNoCase(file.AlbumName, stored->AlbumName)) {
    const int64_t album = SetMetadata(kMetadataAlbum, file.AlbumName);
    stored->AlbumID = album;
    if (album > 0) AddMetadataToFile(fileId, album);
  }
  LinkNewValues(*this, fileId, kMetadataArtist, stored->Artists, file.Artists);
  LinkNewValues(*this, fileId, kMetadataAlbumArtist, stored->AlbumArtists, file.AlbumArtists);
  LinkNewValues(*this, fileId, kMetadataCreator, stored->Creators, file.Creators);
  LinkNewValues(*this, fileId, kMetadataGenre, stored->Genres, file.Genres);
  LinkNewValues(*this, fileId, kMetadataStudio, stored->Studios, file.Studios);
  MergeNumbers(*stored, file);
  MergeTexts(*stored, file);
  UpdateFile(*stored);
  if (transaction.IsOpen() && check.Stored()) transaction.Commit();
}

// The embedded-subtitle reader owns the subtitle streams (Type 14); the other
// streams are what the full read found now. A stored stream of the same type
// at the same index keeps its row and ID (the tracks a user chose and queued
// conversions name streams by ID); new ones are added, the others go.
void CDB::ReplaceFileStreams(int64_t fileId, const CDBItemFile& file) {
  const CDBStoreCheck check;
  CDBWriteTransaction transaction(Handle(), "ReplaceFileStreams");
  StreamList stored;
  {
    CDBStatement st;
    if (!st.Prepare(Handle(), "SELECT * FROM FileStreams WHERE FileID=?1 AND Type<>14 ORDER BY ID")) return;
    st.BindInt64(1, fileId);
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
      auto stream = std::make_unique<CDBStream>();
      CDBFuncs::ReadRowStream(st, *stream);
      stored.push_back(std::move(stream));
    }
    if (rc != SQLITE_DONE) return;
  }
  for (const CDBItemFile::StreamList* list : {&file.VideoStreams, &file.AudioStreams})
    for (const auto& stream : *list) {
      if (!stream) continue;
      const auto same = std::find_if(stored.begin(), stored.end(), [&stream](const auto& old) {
        return old && old->Type == stream->Type && old->StreamIndex == stream->StreamIndex;
      });
      const int64_t id = same != stored.end() ? (*same)->ID : 0;
      if (same != stored.end()) stored.erase(same);
      if (!WriteStream(fileId, *stream, id)) return;
    }
  for (const auto& old : stored) {
    CDBStatement drop;
    if (!drop.Prepare(Handle(), "DELETE FROM FileStreams WHERE ID=?1")) return;
    drop.BindInt64(1, old->ID);
    if (drop.Step() != SQLITE_DONE) return;
  }
  if (file.Bitrate > 0) {
    CDBStatement bitrate;
    if (!bitrate.Prepare(Handle(), "UPDATE Files SET Bitrate=?2 WHERE ID=?1")) return;
    bitrate.BindInt64(1, fileId);
    bitrate.BindInt(2, file.Bitrate);
    if (bitrate.Step() != SQLITE_DONE) return;
  }
  if (transaction.IsOpen() && check.Stored()) transaction.Commit();
}
