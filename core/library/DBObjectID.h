#pragma once
// ContentDirectory object ids: "0" for the root, else "0" followed by steps
// "I<id>I<kind>" from the top container down to the object, then optional
// suffixes "S<n>" (resource number), "D<n>" (client device), ".<ext>" (subtitle).
// A record lives for one request: constructed, parsed once, then used to build
// the ids of the answer (the builders update its parent fields).
#include <cstdint>
#include <string>
#include <string_view>

class CDBObjectID {
public:
  std::string IDText;      // the id without its suffixes
  std::string ParentPath;  // the parent's id, "-1" for the root
  int64_t ID = 0;
  int64_t ParentID = -1;
  int32_t Type = 0;
  int32_t ParentType = 0;
  int64_t DeviceID = 0;       // "D" suffix, 0 for none
  int32_t SubtitleKind = 0;   // "." suffix, 0 for none
  int32_t ResourceIndex = 0;  // "S" suffix, 0 for none

  // Fills a freshly constructed record. True when the text gave a non-zero Type.
  // Accepts any bytes (a null pointer or empty text is refused); work is linear in the length.
  bool Parse(const char* text);
  bool Parse(std::string_view text);

  // The id of a top-level container (kind 30); "0" for folder IDs of 1 or below.
  const std::string& BuildTopContainerID(std::string& out, int64_t folderId);
  // The id of a folder reached from the parsed object. `takeOwnId` makes the
  // folder a child of the parsed object. "0" for folder IDs of 1 or below.
  const std::string& BuildContainerID(std::string& out, int64_t folderId, int64_t folderParentId,
                                      int32_t kind, bool takeOwnId);
  // The id of an item (kind = its type) or of one of its resources, reached from
  // the parsed object; `resourceIndex` 0 for none. "0" for item IDs of 0 or below.
  const std::string& BuildItemID(std::string& out, int64_t itemId, int32_t itemType, int32_t kind,
                                 uint32_t resourceIndex);

  // The same builders taking the folder or item record (anything with ID, ParentID, Type).
  template <class Folder>
  const std::string& BuildContainerID(std::string& out, const Folder& folder, int32_t kind, bool takeOwnId) {
    return BuildContainerID(out, folder.ID, folder.ParentID, kind, takeOwnId);
  }
  template <class Item>
  const std::string& BuildItemID(std::string& out, const Item& item, int32_t kind, uint32_t resourceIndex) {
    return BuildItemID(out, item.ID, item.Type, kind, resourceIndex);
  }

  // The parent's id, which the server writes as the parent of the object it describes.
  std::string GetParentID() const { return ParentPath; }

private:
  void CutSuffixes();
  void ReadSteps();
  void ReadParentSteps();
};
