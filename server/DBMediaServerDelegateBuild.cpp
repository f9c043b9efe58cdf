// Containers and items: one library record turned into one DIDL-Lite object
// for the client device.
#include <cstdio>

#include "common/StringUtils.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/devices/Device.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/DBObjectID.h"
#include "core/library/ItemTypes.h"
#include "kit/Didl.h"
#include "kit/LogManager.h"
#include "server/DBMediaServerDelegate.h"

namespace {

// 160,000,000,000 microseconds is 160,000 seconds, a little over 44 hours. FillFromItemFile gives
// this length to online audio on clients other than type 2, and to live streams on clients of the
// PS3 description type, in place of the stored duration.
constexpr int64_t kLongDuration = 160000000000LL;  // microseconds: an endless stream
// 10,800,000,000 microseconds is 10,800 seconds. It replaces kLongDuration for online audio when
// the client's type is kTypeLg.
constexpr int64_t kLgOnlineDuration = 10800000000LL;  // three hours
constexpr int kOnlineAudioSubtype = 18;
constexpr int kTypeLg = 2, kTypePcha = 7, kTypePchc = 8, kDescriptionPs3 = 5;

// Appends the date as W3C date and time, or as a date alone at midnight (a
// tag's year or day names no time); nothing for an unknown date (the stored
// zero, 1899-12-30, until processing finds one) or one before year 0.
void AppendW3CDate(std::string& text, const CDBDate& value) {
  // The zero test comes before SplitDate, so the stored zero never turns into a date in 1899 on
  // the client's screen.
  if (!value.Valid || value.Value == 0.0)
    return;
  int year, month, day, hour, minute, second;
  CDBFuncs::SplitDate(year, month, day, hour, minute, second, value.ToDateTime());
  if (year < 0)
    return;
  CDidl::AppendPadded(text, year, 4);
  text += '-';
  CDidl::AppendPadded(text, month, 2);
  text += '-';
  CDidl::AppendPadded(text, day, 2);
  // 2011-05-01 00:00:00 ends here as "2011-05-01", while 2011-05-01 08:03:09 goes on to
  // "2011-05-01T08:03:09Z". An item really dated at the stroke of midnight also loses its time.
  if (hour == 0 && minute == 0 && second == 0)
    return;
  text += 'T';
  CDidl::AppendPadded(text, hour, 2);
  text += ':';
  CDidl::AppendPadded(text, minute, 2);
  text += ':';
  CDidl::AppendPadded(text, second, 2);
  text += 'Z';
}

// Album artists and artists name the creator of music only; authors of every item.
void AddPeople(CVXMMediaItem& item, const CDBItemFile& file) {
  const bool music = file.Type == vxm::kTypeMusic || file.Type == 40;
  // Adds the non-empty names of one list under the given role. With creator set, the first name
  // found fills item.creator, and later names leave it alone, so the order of the three calls
  // below decides who wins.
  auto add = [&](const CDBItemFile::MetadataList& list, std::vector<CMediaPerson>& people, const char* role,
                 bool creator) {
    for (const auto& value : list) {
      if (value->Data.empty())
        continue;
      people.push_back({value->Data, role});
      if (creator && item.creator.empty())
        item.creator = value->Data;
    }
  };
  // For music the creator comes from the album artists, then the artists, then the authors. A
  // video with artist "A" and author "B" still lists "A" as an artist but gets "B" as its creator.
  add(file.AlbumArtists, item.authors, "albumartist", music);
  add(file.Artists, item.artists, "artist", music);
  add(file.Creators, item.authors, "author", true);
}

}  // namespace

// Fills a new container from the folder record. The container is built with pointers to folder and
// device, and the caller owns the result. device.Definition is read without a null test, so a
// caller must have checked it, as ServeHTML does.
std::unique_ptr<CVXMMediaContainer> CDBMediaServerDelegate::BuildFromContainer(const CDBItemFolder& folder,
                                                                               const CHttpRequest& request,
                                                                               CDBObjectID& objectId, bool rebase,
                                                                               const CDBDevice& device) {
  auto container = std::make_unique<CVXMMediaContainer>(&folder, &device, request);
  const CDevice& definition = *device.Definition;
  container->title = folder.Title.empty() ? "Untitled" : folder.Title;
  container->description = folder.Description;
  // Two client types get the plain container class; the rest get the storage folder class.
  container->classType =
      definition.Type == kTypePcha || definition.Type == kTypePchc ? "object.container" : "object.container.storageFolder";
  objectId.BuildContainerID(container->id, folder, folder.Type, rebase);
  container->parentId = objectId.GetParentID();
  // For this client type the folders directly under the root get fixed ids in place of the built
  // ones: subtype 1 becomes "2", 2 becomes "3" and 3 becomes "1". Other subtypes keep the id from
  // BuildContainerID. The test needs parentId, so it has to follow the assignment above.
  if (definition.Type == kTypePchc && vxm::EqualsNoCase(container->parentId, "0")) {
    // Indexed by subtype. Slot 0 is a null pointer that must not reach the string, which is why
    // the range test below starts at 1.
    static constexpr const char* kRootIds[] = {nullptr, "2", "3", "1"};
    if (folder.Subtype >= 1 && folder.Subtype <= 3)
      container->id = kRootIds[folder.Subtype];
  }
  container->restricted = true;
  container->searchable = false;
  // Subfolders and files are counted together: 3 folders and 12 files announce 15 children.
  container->childCount = folder.ChildFolderCount + folder.ChildFileCount;
  // A picture is added when the folder has one and the client's definition wants folder pictures.
  if (folder.ThumbnailID > 0 && definition.FolderThumbs)
    BuildFolderThumbnail(*container, BaseURL(request), folder, device, objectId);
  return container;
}

// Makes the item and leaves the work to FillFromItemFile. The forced choices are passed by
// reference and come back changed, so a caller that reuses them for several files must prepare
// them again for each, as ServeHTML does.
std::unique_ptr<CVXMMediaItem> CDBMediaServerDelegate::BuildFromItemFile(const CDBItemFile& file,
                                                                         const CHttpRequest& request,
                                                                         CDBObjectID& objectId,
                                                                         const CDBDevice& device,
                                                                         CDBForcedFile& forced,
                                                                         const CPageSettings& settings) {
  auto item = std::make_unique<CVXMMediaItem>(&file, &device, settings.HostPort(request));
  FillFromItemFile(*item, file, request, objectId, device, forced, settings);
  return item;
}

// Turns one file record into the client's item in three stages: the descriptive fields, then the
// resources for the file's type, then the title's extension. The resource builders are handed the
// extension string to fill, so the title can be finished only after them. device.Definition must
// not be null.
void CDBMediaServerDelegate::FillFromItemFile(CVXMMediaItem& item, const CDBItemFile& file,
                                              const CHttpRequest& request, CDBObjectID& objectId,
                                              const CDBDevice& device, CDBForcedFile& forced,
                                              const CPageSettings& settings) {
  const CDevice& definition = *device.Definition;
  if (file.Title.empty())
    item.title = "Untitled";
  else
    item.title = file.Title;
  // The play counter setting picks the mark for a file played before. With a count of 3, mode 1
  // gives "* Title" and mode 2 gives "Title (3)"; other modes and unplayed files keep the plain
  // title.
  if (file.PlayCount > 0 && settings.PlayCounter() == 1)
    item.title = "* " + item.title;
  else if (file.PlayCount > 0 && settings.PlayCounter() == 2)
    item.title += " (" + std::to_string(file.PlayCount) + ")";
  item.description = item.longDescription = file.Description;
  objectId.BuildItemID(item.id, file, file.Type, 0);
  item.parentId = objectId.ParentPath;
  vxm::AppendDecimal(item.refId, file.ID);
  AppendW3CDate(item.date, file.DateCreated);
  item.album = file.AlbumName;
  AddPeople(item, file);
  for (const auto& genre : file.Genres) {
    if (!genre->Data.empty())
      item.genres.push_back(genre->Data);
  }
  // Zero or a negative order means no track number, so the field is left as it was.
  if (file.TrackOrder > 0)
    item.originalTrackNumber = file.TrackOrder;

  // The base address is handed over as a function, so the settings object decides whether it has
  // to be worked out.
  const std::string& base = settings.BaseURL([&] { return BaseURL(settings.HostPort(request)); });
  std::string extension;
  // A client without formats for a media kind gets no resource of that kind, though the item
  // itself is still returned with its title and other fields.
  switch (file.Type) {
    case vxm::kTypeVideo:
      if (!definition.VideoFormats.empty()) {
        AddVideoResources(item, base, file, device, objectId, forced, extension, settings);
        // With a subtitle index above zero, BuildExternal skips the side files but still adds the
        // Samsung metadata entry.
        BuildExternal(item, base, file, device, objectId, forced.SubtitleIndex > 0);
      }
      break;
    case vxm::kTypeMusic:
      if (!definition.AudioFormats.empty())
        BuildAudio(item, base, file, file.Duration, device, objectId, forced, extension, settings);
      break;
    case vxm::kTypePhoto:
      if (!definition.ImageFormats.empty())
        BuildImage(item, base, file, device, objectId, forced, extension, settings);
      break;
    case vxm::kTypeOnline:
      // Online items get a resource here only for the audio subtype. They are marked for
      // TranscodeNative and get an assumed length, shorter for clients of type kTypeLg.
      if (file.Subtype == kOnlineAudioSubtype) {
        forced.TranscodeNative = true;
        const int64_t duration = definition.Type == kTypeLg ? kLgOnlineDuration : kLongDuration;
        BuildAudio(item, base, file, duration, device, objectId, forced, extension, settings);
      }
      break;
    case vxm::kTypeLiveStream: {
      // Set explicitly, because forced belongs to the caller and may hold a value from elsewhere.
      forced.TranscodeNative = false;
      const int64_t duration = definition.DescriptionType == kDescriptionPs3 ? kLongDuration : file.Duration;
      // BuildVideo needs this out parameter. A live stream is built once and not per system, so
      // its value is not looked at here.
      bool bySystem = false;
      BuildVideo(item, base, file, duration, device, objectId, forced, extension, bySystem, settings);
      break;
    }
    default:
      LOG_VXMM(LOG_SEVERE, "Unknown item type: %d", file.Type);
      item.classType = "object.item";
      break;
  }
  // The picture is offered for each item type, the unknown ones included, but only to clients that
  // have image formats.
  if (file.ThumbnailID > 0 && !definition.ImageFormats.empty())
    BuildThumbnail(item, base, file, device, objectId, settings);

  // For clients of type kTypeLg a non-zero FileExt adds an extension to the titles of music,
  // videos and photos. Photos become ".jpg" whatever their source format, except "mpo" files,
  // which keep ".mpo". Other clients need FileExt to be exactly 1 and a known extension.
  if (definition.FileExt != 0 && definition.Type == kTypeLg) {
    if (file.Type == vxm::kTypeMusic || file.Type == vxm::kTypeVideo)
      item.title += "." + extension;
    else if (file.Type == vxm::kTypePhoto)
      item.title += vxm::EqualsNoCase(file.ExtensionName, "mpo") ? ".mpo" : ".jpg";
  } else if (definition.FileExt == 1 && !extension.empty()) {
    item.title += "." + extension;
  }
}

// Adds the video once per television system where the system matters. A device with its own region
// is built for that region alone. With region 0 the systems in the definition are tried in turn,
// and the first build that does not depend on the system ends the loop, since more passes would
// only repeat the same resource.
void CDBMediaServerDelegate::AddVideoResources(CVXMMediaItem& item, const std::string& base,
                                               const CDBItemFile& file, const CDBDevice& device,
                                               CDBObjectID& objectId, CDBForcedFile& forced, std::string& extension,
                                               const CPageSettings& settings) {
  bool tried = false;
  if (device.DeviceRegion == 0) {
    for (int system : device.Definition->Systems) {
      // Zero marks an unused slot in the list and does not count as a try.
      if (system == 0)
        continue;
      // Must be set before BuildVideo, which learns the system through forced.
      forced.DeviceSystem = system;
      bool bySystem = false;
      BuildVideo(item, base, file, file.Duration, device, objectId, forced, extension, bySystem, settings);
      tried = true;
      if (!bySystem)
        break;
    }
  }
  // Reached for a device with a region, or when the definition names no system at all;
  // DeviceSystem is then 0. Without this fallback such a client would get a video without
  // resources.
  if (device.DeviceRegion != 0 || !tried) {
    forced.DeviceSystem = device.DeviceRegion;
    bool bySystem = false;
    BuildVideo(item, base, file, file.Duration, device, objectId, forced, extension, bySystem, settings);
  }
}
