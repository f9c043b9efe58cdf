#pragma once
// Sibling titles read from the library (the GUI thread's main-database
// connection), and the rename offer the folder dialogs make for a folder
// whose title is taken. GUI thread.
#include "manager/dialogs/IFolderTitles.h"

class QWidget;

class CFolderTitles : public IFolderTitles {
public:
  bool TitleExists(const QString& title, int64_t parentId) override;
  QString GetUniqueTitle(const QString& title, int64_t parentId) override;

  // The library's answers, shared by dialogs that were given no other.
  static IFolderTitles& Library();

  // When `title` is taken under `parentId`, asks (command links) to rename it
  // to the first free title: true with `title` replaced when accepted, false
  // when declined. True, `title` kept, when it is free.
  static bool OfferUniqueTitle(QWidget* parent, IFolderTitles& titles, int64_t parentId, QString& title);
  // The offer as the folder dialogs make it on OK: for a new folder always;
  // for a stored one when its title changed (beyond letter case) to one that
  // a sibling has, which the library would refuse.
  static bool CheckTitle(QWidget* parent, IFolderTitles& titles, bool isNew, int64_t parentId,
                         const QString& startTitle, QString& title);
};
