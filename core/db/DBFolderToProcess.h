#pragma once
// One folder change queued for the manager's folder tree (a row of
// FoldersToProcess). Made by the queue's reader, owned and deleted by whoever
// receives it.
#include <cstdint>
#include <string>

class CDBFolderToProcess {
public:
  int64_t RowID = 0;  // the row's own ID (its place in the queue)
  int64_t FolderID = 0;
  std::string Title;  // UTF-8
  int64_t ParentID = 0;
  int Type = 0;  // 1 created, 2 removed, 3 changed, 4 generated folders may be empty
};
