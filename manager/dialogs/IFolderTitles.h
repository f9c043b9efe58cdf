#pragma once
// What the folder dialogs ask before they add a folder: whether a sibling
// already has a title, and the first free numbered title. The folder tree
// answers from its entries; CFolderTitles answers from the library. GUI thread.
#include <QString>

#include <cstdint>

class IFolderTitles {
public:
  virtual ~IFolderTitles() = default;
  // True when a child of `parentId` has `title` (case ignored).
  virtual bool TitleExists(const QString& title, int64_t parentId) = 0;
  // The first "%s (%d)" of `title` with 2, 3, ... that no child of `parentId` has.
  virtual QString GetUniqueTitle(const QString& title, int64_t parentId) = 0;
};
