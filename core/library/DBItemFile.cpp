#include "core/library/DBItemFile.h"

namespace {

// Makes `target` a copy of `list`, its entries assigned in place where it has them.
template <class T>
void CopyList(const std::vector<std::unique_ptr<T>>& list, std::vector<std::unique_ptr<T>>& target) {
  if (target.size() > list.size()) target.resize(list.size());
  for (size_t i = 0; i < target.size(); ++i) *target[i] = *list[i];
  for (size_t i = target.size(); i < list.size(); ++i) target.push_back(std::make_unique<T>(*list[i]));
}

}  // namespace

std::unique_ptr<CDBItemFile> CDBItemFile::Clone() const {
  auto copy = std::make_unique<CDBItemFile>();
  CopyTo(*copy);
  return copy;
}

void CDBItemFile::CopyTo(CDBItemFile& copy) const {
  copy.ID = ID;
  copy.Type = Type;
  copy.Path = Path;
  copy.Title = Title;
  copy.SortTitle = SortTitle;
  copy.Description = Description;
  copy.ThumbnailID = ThumbnailID;
  copy.Parental = Parental;
  copy.FileName = FileName;
  copy.ContainerID = ContainerID;
  copy.ContainerName = ContainerName;
  copy.ExtensionID = ExtensionID;
  copy.ExtensionName = ExtensionName;
  copy.AlbumID = AlbumID;
  copy.AlbumName = AlbumName;
  copy.FileSize = FileSize;
  copy.Duration = Duration;
  copy.Bitrate = Bitrate;
  copy.DateAdded = DateAdded;
  copy.DateCreated = DateCreated;
  copy.DateModified = DateModified;
  copy.PlayCount = PlayCount;
  copy.DateLastPlayed = DateLastPlayed;
  copy.Rating = Rating;
  copy.Year = Year;
  copy.Month = Month;
  copy.TrackOrder = TrackOrder;
  CopyList(AudioStreams, copy.AudioStreams);
  CopyList(VideoStreams, copy.VideoStreams);
  CopyList(SubtitleStreams, copy.SubtitleStreams);
  CopyList(Artists, copy.Artists);
  CopyList(AlbumArtists, copy.AlbumArtists);
  CopyList(Creators, copy.Creators);
  CopyList(Genres, copy.Genres);
  CopyList(Studios, copy.Studios);
  copy.Subtype = Subtype;
  copy.Advanced = Advanced;
}
