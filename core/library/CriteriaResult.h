#pragma once
// One node of the tree the criteria thread builds while it files one file
// into a dynamic folder with generated subfolders: one subfolder to find or
// make. A node owns its first child (the next level) and its next sibling;
// destroying it frees both, the sibling chain without deep recursion.
#include <cstdint>
#include <memory>
#include <string>

class CCriteriaResult {
public:
  CCriteriaResult() = default;
  ~CCriteriaResult();
  CCriteriaResult(const CCriteriaResult&) = delete;
  CCriteriaResult& operator=(const CCriteriaResult&) = delete;

  int64_t FolderID = 0;     // the dynamic folder whose rule matched
  std::string Title;        // the subfolder's title: the file's value of the rule's attribute
  int64_t FileID = 0;       // the file to put into the subfolder
  int32_t FolderOrder = 0;  // the subfolder's FolderOrder
  int32_t Parental = 0;     // the subfolder's Parental (rating and parental groupings)
  int64_t ThumbnailID = 0;  // thumbnail to copy to a subfolder without one
  int32_t GroupType = 0;    // 8 or 10: the subfolder keeps its own sort; else 0
  std::unique_ptr<CCriteriaResult> FirstChild;
  std::unique_ptr<CCriteriaResult> NextSibling;
};
