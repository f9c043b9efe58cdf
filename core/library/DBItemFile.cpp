#include "core/library/DBItemFile.h"

namespace {

template <class T>
std::vector<std::unique_ptr<T>> CloneList(const std::vector<std::unique_ptr<T>>& list) {
  std::vector<std::unique_ptr<T>> copy;
  copy.reserve(list.size());
  for (const auto& entry : list) copy.push_back(std::make_unique<T>(*entry));
  return copy;
}

}  // namespace

std::unique_ptr<CDBItemFile> CDBItemFile::Clone() const {
  auto copy = std::make_unique<CDBItemFile>();
  copy->ID = ID;
  copy->Type = Type;
  copy->Path = Path;
  copy->Title = Title;
  copy->SortTitle = SortTitle;
  copy->Description = Description;
  copy->ThumbnailID = ThumbnailID;
  copy->Parental = Parental;
  copy->FileName = FileName;
  copy->ContainerID = ContainerID;
  copy->ContainerName = ContainerName;
  copy->ExtensionID = ExtensionID;
  copy->ExtensionName = ExtensionName;
  copy->AlbumID = AlbumID;
  copy->AlbumName = AlbumName;
  copy->FileSize = FileSize;
  copy->Duration = Duration;
  copy->Bitrate = Bitrate;
  copy->DateAdded = DateAdded;
  copy->DateCreated = DateCreated;
  copy->DateModified = DateModified;
  copy->PlayCount = PlayCount;
  copy->DateLastPlayed = DateLastPlayed;
  copy->Rating = Rating;
  copy->Year = Year;
  copy->Month = Month;
  copy->TrackOrder = TrackOrder;
  copy->AudioStreams = CloneList(AudioStreams);
  copy->VideoStreams = CloneList(VideoStreams);
  copy->SubtitleStreams = CloneList(SubtitleStreams);
  copy->Artists = CloneList(Artists);
  copy->AlbumArtists = CloneList(AlbumArtists);
  copy->Creators = CloneList(Creators);
  copy->Genres = CloneList(Genres);
  copy->Studios = CloneList(Studios);
  copy->Subtype = Subtype;
  copy->Advanced = Advanced;
  return copy;
}
