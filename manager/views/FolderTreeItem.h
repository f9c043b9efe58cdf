#pragma once
// One folder shown in the folder tree: its record, its place among its
// siblings and its children in shown order. The entry owns its record and its
// children; the model owns the root entry. GUI thread only.
#include <QString>

#include <memory>
#include <vector>

#include "core/library/DBItemFolder.h"

struct CFolderTreeItem {
  std::unique_ptr<CDBItemFolder> Folder;
  CFolderTreeItem* Parent = nullptr;  // none for the root
  std::vector<std::unique_ptr<CFolderTreeItem>> Children;
  int Row = 0;                   // index in the parent's Children
  bool ChildrenSorted = false;   // sorted on expansion; cleared by an insertion while collapsed
  QString Title;                 // the record's Title and SortTitle as shown and sorted
  QString SortTitle;

  void TakeTitles() {
    Title = QString::fromStdString(Folder->Title);
    SortTitle = QString::fromStdString(Folder->SortTitle.empty() ? Folder->Title : Folder->SortTitle);
  }
  void Renumber(size_t from = 0) {
    for (size_t i = from; i < Children.size(); ++i) Children[i]->Row = static_cast<int>(i);
  }
  // True when `entry` is this one or lies below it.
  bool Contains(const CFolderTreeItem* entry) const {
    for (; entry; entry = entry->Parent)
      if (entry == this) return true;
    return false;
  }
};
