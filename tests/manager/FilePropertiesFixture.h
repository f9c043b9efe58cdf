#pragma once
// A library with one disk folder of three files (music, video, picture) shown
// in a real item list, for the file properties tests and pictures.
#include <QApplication>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/db/DB.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "manager/views/FileRecord.h"
#include "manager/views/ItemDialogs.h"
#include "manager/views/ItemTreeLink.h"
#include "manager/views/VexmiraMediaView.h"

// The tree as the list sees it: one selected folder read from the library.
class CFilePropertiesTree : public IItemTreeLink {
public:
  void RefreshView() override {
    std::unique_ptr<CDBItemFolder> folder;
    if (View && Selected > 0 && CDB::GetDB(false)->GetItemFolder(Selected, folder, true, nullptr) && folder)
      View->PopulateView(folder.get());
  }
  int64_t SelectedFolderId() const override { return Selected; }
  void SetFolderCounts(int64_t, int32_t, int32_t) override {}
  void SetFolderParental(int64_t, int) override {}
  void SelectFolder(int64_t id) override { Selected = id; }
  bool DeleteFolder(int64_t, bool, bool, bool) override { return true; }
  void RemoveEmptyGeneratedFolders() override {}
  void StartFolderUpdate(const CDBItemFolder&, const CDBUpdateFolderSettings&) override {}
  void StartDragTimer() override {}
  void StopDragTimer() override {}
  void UpdateFolderItem(const CDBItemFolder&) override {}
  int64_t MetadataTreeRootId(const CDBItemFolder&) const override { return 0; }

  CVexmiraMediaView* View = nullptr;
  int64_t Selected = 0;
};

// The criteria thread's queue, kept.
class CFilePropertiesQueue : public ICriteriaQueue {
public:
  void AddItem(int64_t id, int kind) override { Items.push_back({id, kind}); }
  std::vector<std::pair<int64_t, int>> Items;
};

class CFilePropertiesLibrary {
public:
  // Stores the folder under the music root and the three files in it, with
  // an artist and a genre on the music file and the video; `mediaFolder` ends in '/'.
  void Make(CDB& db, const std::string& mediaFolder) {
    Folder = db.InsertFolder(32, db.GetFolderIDBySubtype(3), 0, 0, true, "Fixture", "", 4, 0, 0, mediaFolder);
    Music = AddFile(db, mediaFolder, 10, "Song", "mp3", {"Ann Artist"}, {"Rock"});
    Video = AddFile(db, mediaFolder, 11, "Film", "mkv", {"Old Star"}, {"Drama"});
    Picture = AddFile(db, mediaFolder, 12, "Photo", "jpg", {}, {});
  }
  // The list over the folder, filled.
  std::unique_ptr<CVexmiraMediaView> MakeView(IItemDialogs* dialogs = nullptr) {
    Tree.Selected = Folder;
    auto view = std::make_unique<CVexmiraMediaView>(nullptr, &Tree, dialogs, &Queue, nullptr);
    Tree.View = view.get();
    view->resize(1000, 500);
    view->PopulateView();
    return view;
  }
  // The item the list's row of file `id` holds; null when not listed.
  static CDBItemFile* Row(CVexmiraMediaView& view, int64_t id) {
    CFileRecord* record = view.FileRow(view.FindFileRow(id));
    return record ? &record->File() : nullptr;
  }

  int64_t Folder = 0;
  int64_t Music = 0;
  int64_t Video = 0;
  int64_t Picture = 0;
  CFilePropertiesTree Tree;
  CFilePropertiesQueue Queue;

private:
  int64_t AddFile(CDB& db, const std::string& folder, int type, const std::string& title,
                         const std::string& extension, const std::vector<std::string>& artists,
                         const std::vector<std::string>& genres) {
    CDBItemFile file;
    file.Type = type;
    file.FileName = title + "." + extension;
    file.Path = folder + file.FileName;
    file.Title = file.SortTitle = title;
    file.ContainerName = extension;
    file.ExtensionName = extension;
    file.Year = 2001;
    file.FileSize = 1000;
    auto add = [](CDBItemFile::MetadataList& list, const std::string& text, int kind) {
      auto value = std::make_unique<CDBMetadata>();
      value->Data = text;
      value->DataType = kind;
      list.push_back(std::move(value));
    };
    for (const auto& artist : artists) add(file.Artists, artist, kMetadataArtist);
    for (const auto& genre : genres) add(file.Genres, genre, kMetadataGenre);
    return db.AddFile(file, Folder);
  }
};
