// Row readers of the library records: a statement positioned on a row of
// "SELECT *" of the table (or the same column order) fills a record by column
// position. They always succeed; a NULL column reads as 0, 0.0 or "".
#include <sqlite3.h>

#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBCriteria.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/DBStream.h"
#include "core/library/DBSubtitle.h"
#include "core/library/ItemTypes.h"

namespace {

CDBDate ReadDate(const CDBStatement& row, int column) { return CDBDate(row.ColumnDouble(column)); }

}  // namespace

bool CDBFuncs::ReadRowFile(const CDBStatement& row, CDBItemFile& file) {
  file.ID = row.ColumnInt64(0);
  file.Type = row.ColumnInt(1);
  file.Subtype = row.ColumnInt(2);
  file.Path = row.ColumnText(3);
  file.Title = row.ColumnText(4);
  file.SortTitle = row.ColumnText(5);
  file.FileName = row.ColumnText(6);
  file.ThumbnailID = row.ColumnInt64(7);
  file.ContainerID = row.ColumnInt64(8);
  file.ExtensionID = row.ColumnInt64(9);
  file.AlbumID = row.ColumnInt64(10);
  file.FileSize = row.ColumnInt64(11);
  file.Duration = row.ColumnInt64(12);
  file.Bitrate = row.ColumnInt(13);
  file.DateAdded = ReadDate(row, 14);  // a FILETIME kept as a number
  file.DateCreated = ReadDate(row, 15);
  file.DateModified = ReadDate(row, 16);
  file.Description = row.ColumnText(17);
  file.PlayCount = row.ColumnInt(18);
  file.DateLastPlayed = ReadDate(row, 19);
  file.Rating = row.ColumnInt(20);
  file.Parental = row.ColumnInt(21);
  file.Year = row.ColumnInt(22);
  file.Month = row.ColumnInt(23);
  file.TrackOrder = row.ColumnInt(24);
  file.Advanced = row.ColumnInt(25);
  return true;
}

bool CDBFuncs::ReadRowFolder(const CDBStatement& row, CDBItemFolder& folder) {
  folder.ID = row.ColumnInt64(0);
  folder.Type = row.ColumnInt(1);
  folder.Subtype = row.ColumnInt(2);
  folder.ParentID = row.ColumnInt64(3);
  folder.FolderOrder = row.ColumnInt(4);
  folder.SortAttribute = row.ColumnInt(5);
  folder.SortAscending = row.ColumnBool(6);
  folder.LimitType = row.ColumnInt(7);
  folder.LimitValue = row.ColumnInt(8);
  // Only disk folders and playlists have a path; other kinds keep codes there.
  if (folder.Type == vxm::kTypeDiskFolder || folder.Type == vxm::kTypePlaylist) folder.Path = row.ColumnText(9);
  folder.Title = row.ColumnText(10);
  folder.SortTitle = row.ColumnText(11);
  folder.Description = row.ColumnText(12);
  folder.ThumbnailID = row.ColumnInt64(13);
  folder.FileExtensions = row.ColumnText(14);
  folder.UpdateType = row.ColumnInt(15);
  folder.UpdateFrequency = row.ColumnInt(16);
  folder.UpdateLast = row.ColumnDouble(17);
  folder.Parental = row.ColumnInt(18);
  folder.ExtraData = row.ColumnInt(19);
  folder.ProcessSubfolders = row.ColumnBool(20);
  return true;
}

bool CDBFuncs::ReadRowStream(const CDBStatement& row, CDBStream& stream) {
  stream.ID = row.ColumnInt64(0);
  stream.FileID = row.ColumnInt64(1);
  stream.Type = row.ColumnInt(2);
  stream.Codec = row.ColumnText(3);
  int32_t* const numbers[] = {
      &stream.CodecID,       &stream.Width,        &stream.Height,         &stream.Bitrate,
      &stream.Level,         &stream.Profile,      &stream.Framerate,      &stream.AspectRatioNum,
      &stream.AspectRatioDen, &stream.Flags,       &stream.Flags2,         &stream.Channels,
      &stream.Samplerate,    &stream.SampleFormat, &stream.BitsPerPixel,   &stream.Subsampling,
      &stream.Compression,   &stream.Rotation,     &stream.PixelFormat,    &stream.StreamIndex,
  };
  int column = 4;
  for (int32_t* field : numbers) *field = row.ColumnInt(column++);
  stream.StreamLanguage = row.ColumnText(24);
  stream.FourCCTag = row.ColumnInt(25);
  stream.StreamDisposition = row.ColumnInt(26);  // named FileDisposition in migrated files
  stream.Description = row.ColumnText(27);
  return true;
}

bool CDBFuncs::ReadRowSubtitle(const CDBStatement& row, CDBSubtitle& subtitle) {
  subtitle.ID = row.ColumnInt64(0);
  subtitle.FileID = row.ColumnInt64(1);
  subtitle.SubtitleType = row.ColumnInt(2);
  subtitle.SubtitleLanguage = row.ColumnText(3);
  subtitle.SubtitleFile = row.ColumnText(4);
  const void* data = sqlite3_column_blob(row.Get(), 5);
  const int length = sqlite3_column_bytes(row.Get(), 5);
  if (data && length > 0)
    subtitle.SubtitleData.assign(static_cast<const char*>(data), static_cast<size_t>(length));
  else
    subtitle.SubtitleData.clear();
  return true;
}

bool CDBFuncs::ReadRowForcedFile(const CDBStatement& row, CDBForcedFile& forced) {
  forced.FileID = row.ColumnInt64(0);
  forced.DeviceID = row.ColumnInt64(1);
  forced.ContainerID = row.ColumnText(2);
  forced.VideoCodecID = row.ColumnText(3);
  forced.VideoIndex = row.ColumnInt64(4);
  forced.AudioCodecID = row.ColumnText(5);
  forced.AudioIndex = row.ColumnInt64(6);
  forced.SubtitleCodecID = row.ColumnText(7);
  forced.SubtitleIndex = row.ColumnInt64(8);
  forced.AspectRatio = row.ColumnInt(9);
  forced.Upscale = row.ColumnBool(10);
  forced.IsRemuxing = row.ColumnBool(11);
  forced.AudioSync = row.ColumnBool(12);
  forced.FrameRate = row.ColumnInt(13);
  forced.DeviceSystem = row.ColumnInt(14);
  return true;
}

bool CDBFuncs::ReadRowCriteria(const CDBStatement& row, CDBCriteria& criteria) {
  criteria.ID = row.ColumnInt64(0);
  criteria.FolderID = row.ColumnInt64(1);
  criteria.ParentID = row.ColumnInt64(2);
  criteria.Type = row.ColumnInt(3);
  criteria.Operand = row.ColumnInt(4);
  criteria.NumericValue = row.ColumnInt64(5);
  criteria.Value = row.ColumnText(5);
  criteria.RelationSibling = row.ColumnInt(6);
  criteria.RelationChild = row.ColumnInt(7);
  criteria.Folders = row.ColumnBool(8);
  return true;
}
