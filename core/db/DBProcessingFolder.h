#pragma once
// One folder being walked by a scanning thread (a row of ProcessingFolders).
// Made by its producer, owned and deleted by whoever receives it.
#include <cstdint>
#include <string>

class CDBProcessingFolder {
public:
  int64_t FolderID = 0;
  std::string Path;  // UTF-8
  int FileCount = 0;
  int CurrentCount = 0;
  int FileOrigin = 0;
  int64_t ParentID = 0;
  int ActionType = 0;
};
