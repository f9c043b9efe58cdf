#pragma once
// A folder of the library (a Folders row): container, dynamic folder, disk
// folder or external playlist. The folder owns its top-level rules and the
// statements built for it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/library/DBCriteria.h"
#include "core/library/DBItem.h"

class CDBItemFolder : public CDBItem {
public:
  static constexpr int kParentalLevels = 8;  // levels 0..7

  // A deep copy: every field, the rules included (a new field must be added to CopyTo).
  std::unique_ptr<CDBItemFolder> Clone() const;
  // Makes `copy` a deep copy of this folder.
  void CopyTo(CDBItemFolder& copy) const;

  int64_t ParentID = 0;          // -1 for the root
  int32_t FolderOrder = 0;       // position among its siblings
  int32_t SortAttribute = 0;     // sort code of the contents
  bool SortAscending = true;
  int32_t ChildFolderCount = 0;  // filled by the child count only
  int32_t ChildFileCount = 0;
  std::vector<std::unique_ptr<CDBCriteria>> Criteria;  // top-level rules
  int32_t Subtype = 0;
  std::string FileExtensions;    // extensions a disk folder takes
  int32_t UpdateType = 0;        // rescan period unit
  int32_t UpdateFrequency = 0;   // rescan period length
  double UpdateLast = 0.0;       // last rescan, OLE date
  std::array<std::string, kParentalLevels> SelectSQL;  // flat dynamic folder, per level
  std::array<std::string, kParentalLevels> CountSQL;
  int32_t LimitType = 0;         // 0 no limit
  int32_t LimitValue = 0;        // maximum number of files (counts above 0)
  int32_t ExtraData = 65001;     // code page of an external playlist file
  bool ProcessSubfolders = true;
};
