#pragma once
// The state of one processing run of CThreadProcessFile.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/PathUtils.h"
#include "core/info/ContainerTags.h"
#include "core/info/GrabSource.h"
#include "core/library/DBItemFile.h"
#include "core/scan/ThreadProcessFile.h"
#include "platform/FolderNames.h"

class CDB;
class CDBHelper;

struct CThreadProcessFile::SWork {
  CDB* db = nullptr;
  CDBHelper* helper = nullptr;
  std::string path;
  // The name a title comes from when the file gives none: the file's name
  // without folder and extension, a DVD-Video title's disc name.
  std::string name;
  bool dvdTitle = false;
  int type = 0;
  int subtype = 0;
  int64_t duration = 0;
  CDBItemFile item;  // gathered values
  std::optional<ContainerTags> probedTags;  // read when the file was added, in this program
  std::optional<CGrabSource> grabSource;    // likewise
  bool mayStoreThumbnail = false;
  int64_t replacedThumbnailId = 0;  // replaced once a new picture is stored
  std::unique_ptr<uint8_t[]> picture;
  uint32_t pictureSize = 0;
  bool embedded = false;  // the picture comes from the media file itself
  bool tagPictureRead = false;  // the tags were read with their picture (taken when it converted)
  int position = -1;
  std::shared_ptr<const vxm::CFolderNames> mediaFolder;

  // The names in the media file's folder, taken on first use.
  const vxm::CFolderNames& MediaFolder() {
    if (!mediaFolder) mediaFolder = vxm::CFolderNames::Shared(vxm::FolderOf(path));
    return *mediaFolder;
  }
  bool HasPicture() const { return picture && pictureSize > 0; }
  void TakePicture(std::unique_ptr<uint8_t[]>& data, uint32_t size) {
    picture = std::move(data);
    pictureSize = size;
  }
};
