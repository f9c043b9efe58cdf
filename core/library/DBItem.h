#pragma once
// Base of the library items (rows of Files and Folders). Items are owned
// through std::unique_ptr<CDBItem>; deleting through the base runs the
// derived destructor. Texts are UTF-8.
#include <cstdint>
#include <string>

class CDBItem {
public:
  CDBItem() = default;
  virtual ~CDBItem() = default;
  CDBItem(const CDBItem&) = delete;
  CDBItem& operator=(const CDBItem&) = delete;

  int64_t ID = 0;            // row ID in Files or Folders
  int32_t Type = 0;          // 10 music, 11 video, 12 photo, 50 online, 60 live; 30..34 folders
  std::string Path;          // file, disk folder or playlist file
  std::string Title;
  std::string SortTitle;
  std::string Description;
  int64_t ThumbnailID = 0;   // row in Thumbnails, 0 for none
  int32_t Parental = 0;      // 0 none, else a parental rating level 1..7
};
