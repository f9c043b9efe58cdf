// The folder tree's commands: Add, Actions and Go on the selected folder,
// their enable rules and the context menus.
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>

#include <span>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/library/DBItemFile.h"
#include "core/library/MediaExtensions.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "kit/LogManager.h"
#include "manager/shell/CommandIcons.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/MenuTable.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/FolderDialogs.h"
#include "manager/views/FolderScanning.h"
#include "manager/views/ParentalRecursion.h"
#include "manager/views/ProgressWork.h"
#include "manager/views/VexmiraMediaTreeView.h"
#include "manager/views/VexmiraMediaView.h"
#include "manager/player/VexmiraMediaPlayerDevicesView.h"

namespace {

using namespace vxm::cmd;
using namespace vxm::prompt;

// The SortAttribute value OnActionsShuffleFolder insists on before it shuffles: a folder with
// another value is switched to it first, and only if the user agrees.
constexpr int kSortRandom = 201;
constexpr int kWorkingText = 45021;
constexpr int kListingText = 45912;
constexpr int kFillsItselfText = 45913;

// False exactly for Types 31, 32 and 33. OnUpdateCommand uses it to disable the Add commands there
// and to give kFillsItselfText as the reason, so a new Type below 31 or above 33 takes new items
// unless this test changes.
bool TakesNewItems(const CDBItemFolder& folder) { return folder.Type < 31 || folder.Type > 33; }

// The update-folder settings as stored, preset as the commands expect.
CDBUpdateFolderSettings ReadUpdateFolderSettings() {
  // These presets are what the caller gets when the configuration database is missing or not open.
  // The fields not set here keep the defaults of the struct itself.
  CDBUpdateFolderSettings settings;
  settings.Setting1 = settings.Setting2 = true;
  settings.Setting6 = settings.Setting7 = settings.Setting8 = true;
  settings.Setting9 = 2;
  if (CDBConfig* config = CDBConfig::GetDB(false, false); config && config->IsOpen())
    config->GetUpdateFolderSettings(settings);
  return settings;
}

// The id is what Ask returns when this link is chosen. The callers compare the answer with these
// numbers, so an id changed here has to be changed in their tests as well.
CPromptLink Link(int id, int text) { return {id, CMsg(text)}; }

// Builds the frame the questions here share: links to choose from and a Cancel button. Callers may
// still set content or defaultId before asking. Since the prompt can be cancelled, they act only
// on the link ids they know and treat other answers as a refusal.
CPromptRequest Question(QWidget* parent, int instruction, std::vector<CPromptLink> links) {
  CPromptRequest request;
  request.parent = parent;
  request.mainInstruction = CMsg(instruction);
  request.mainIcon = kIconQuestion;
  request.links = std::move(links);
  request.commonButtons = kButtonCancel;
  request.allowCancel = true;
  return request;
}

// Context menus by the selected folder's Type: 0 marks the Add popup.
constexpr int kContainerMenu[] = {0, kProperties, kDelete, kShuffleFolder, kAddToDeviceQueue, kTranscode};
// No Add popup here or in kDiskMenu, only in kContainerMenu. MenuOf returns spans over these
// arrays, which stay valid because the arrays live as long as the program.
constexpr int kDynamicMenu[] = {kProperties, kDelete, kAddToDeviceQueue};
constexpr int kDiskMenu[] = {kProperties, kDelete, kUpdateFolder, kAddToDeviceQueue, kTranscode};
// The entries of the Add popup, in the order shown. OnUpdateCommand gives these seven ids one
// shared enable rule, so a command added here also needs a case there and one in OnCommand.
constexpr int kAddMenu[] = {kAddDiskFolder, kAddPlaylist,  kAddDynamicPlaylist,   kAddExternalPlaylist,
                            kAddFile,       kAddOnlineUrl, kAddPredefinedPlaylist};

// The item list's offer to give a changed rating to everything below the folder.
void OfferRating(const CDBItemFolder& folder, const CFolderEditFlags& flags) {
  // Callers store the edited folder first, then come here, so the value passed on for the folders
  // below is the one already saved. Without the flag the user is not asked.
  if (!flags.parentalChanged) return;
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  auto* items = app ? dynamic_cast<IParentalRecursion*>(app->ItemView.data()) : nullptr;
  if (items && items->AskApplyParentalRecursively()) items->ApplyParentalRecursively(folder.ID, folder.Parental);
}

// Null when the application object is gone, no item view is registered, or the view is of another
// class. Callers have to test the result.
CVexmiraMediaView* ItemList() {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  return app ? qobject_cast<CVexmiraMediaView*>(app->ItemView.data()) : nullptr;
}

const CVexmiraMediaPlayerDevicesView* RendererList() {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  return app ? qobject_cast<CVexmiraMediaPlayerDevicesView*>(app->RendererView.data()) : nullptr;
}

// The folder's ID, then those of its shown children, depth first.
void CollectFolderIds(const CFolderTreeItem& entry, std::vector<int64_t>& ids) {
  // The parent's ID comes before those of its children. Only entries present in the tree are
  // reached, so a folder the library holds but the tree doesn't show is not collected.
  ids.push_back(entry.Folder->ID);
  for (const auto& child : entry.Children) CollectFolderIds(*child, ids);
}

// Types not named here, 30 among them, get the container menu with the Add popup.
std::span<const int> MenuOf(int type) {
  switch (type) {
    case 31:
    case 34: return kDynamicMenu;
    case 32:
    case 33: return kDiskMenu;
    default: return kContainerMenu;
  }
}

}  // namespace

// The return value says whether the tree knows the command, and state.enabled whether it may run
// now. OnCommand and BuildContextMenu both ask here, so this is the single place for the enable
// rules.
bool CVexmiraMediaTreeView::OnUpdateCommand(int id, CCommandState& state) {
  state.enabled = false;
  // During bulk work any id is answered as known but disabled, so OnCommand returns true without
  // starting a second job on a tree that is being changed.
  if (m_busy) return true;
  // The selection may be empty, so each rule below tests the pointer before it reads the record.
  const CFolderTreeItem* selected = GetSelectedEntry();
  const CDBItemFolder* folder = selected ? selected->Folder.get() : nullptr;
  switch (id) {
    case kAddDiskFolder:
    case kAddPlaylist:
    case kAddDynamicPlaylist:
    case kAddExternalPlaylist:
    case kAddFile:
    case kAddOnlineUrl:
    case kAddPredefinedPlaylist:
      state.enabled = folder && TakesNewItems(*folder);
      // The reason is given only when a folder is selected and its Type refuses new items. With no
      // selection the command is just disabled.
      if (folder && !state.enabled) state.reason = CMsg(kFillsItselfText);
      return true;
    // Known to the tree but never enabled, so OnCommand swallows it and never reaches its own
    // switch with it.
    case kAddCapturedStream: return true;
    case kProperties:
    // An entry without a Parent can be neither edited nor deleted. kUp uses the same test, since
    // there is nothing above such an entry.
    case kDelete: state.enabled = folder && selected->Parent; return true;
    case kUpdateFolder: state.enabled = folder && (folder->Type == 32 || folder->Type == 33); return true;
    case kShuffleFolder: state.enabled = folder && (folder->Type == 30 || folder->Type == 33); return true;
    // This rule reads the stored ParentID, not the entry's Parent pointer as the rules for
    // Properties and Delete do.
    case kTranscode: state.enabled = folder && folder->ParentID > 0; return true;
    case kAddToDeviceQueue: state.enabled = CanAddToDeviceQueue(); return true;
    // The last history entry is the current folder, so going back needs at least one more before
    // it.
    case kBack: state.enabled = m_history.size() >= 2; return true;
    case kUp: state.enabled = selected && selected->Parent; return true;
    default: return false;
  }
}

bool CVexmiraMediaTreeView::OnCommand(int id) {
  CCommandState state;
  // The enable rules are checked again here, so a shortcut or a menu that has been open for a
  // while can't run a command whose conditions no longer hold. False leaves the id to other
  // command targets; a disabled command still counts as handled.
  if (!OnUpdateCommand(id, state)) return false;
  if (!state.enabled) return true;
  switch (id) {
    case kAddDiskFolder: OnAddDiskFolder(); break;
    case kAddPlaylist: OnAddPlaylist(); break;
    case kAddDynamicPlaylist: OnAddDynamicPlaylist(); break;
    case kAddExternalPlaylist: OnAddExternalPlaylist(); break;
    case kAddFile: OnAddFile(); break;
    case kAddOnlineUrl: OnAddOnlineUrl(); break;
    case kAddPredefinedPlaylist: OnAddPredefinedPlaylist(); break;
    case kProperties: OnActionsProperties(); break;
    case kDelete: OnActionsDelete(); break;
    case kUpdateFolder: OnActionsUpdateFolder(); break;
    case kShuffleFolder: OnActionsShuffleFolder(); break;
    case kTranscode: OnActionsTranscode(); break;
    case kAddToDeviceQueue: OnAddToDeviceQueue(); break;
    case kBack: OnGoBack(); break;
    case kUp: OnGoUp(); break;
    default: break;
  }
  return true;
}

bool CVexmiraMediaTreeView::CanAddToDeviceQueue() const {
  const CVexmiraMediaPlayerDevicesView* renderers = RendererList();
  const CVexmiraMediaView* items = ItemList();
  // All four conditions are needed: both views exist, a renderer is selected and the item list
  // shows at least one file row. What is queued comes from the item list, not from the tree's own
  // folder records.
  return renderers && items && !renderers->GetSelectedDevices().empty() && items->HasFileRows();
}

void CVexmiraMediaTreeView::OnAddToDeviceQueue() {
  if (CVexmiraMediaView* items = ItemList()) items->AddAllFilesToDeviceQueue();
}

void CVexmiraMediaTreeView::OnActionsTranscode() {
  const CFolderTreeItem* selected = GetSelectedEntry();
  CVexmiraMediaView* items = ItemList();
  if (!selected || !items) return;
  std::vector<int64_t> folders;
  // The tree is read here, on the GUI thread, so that the worker below gets plain IDs and never
  // touches the entries.
  CollectFolderIds(*selected, folders);
  // A large folder's files are listed on a worker (its own connection).
  std::vector<int64_t> ids;
  // The lambda captures local variables by reference and ids is moved right after the call, so Run
  // must not return before the work has ended.
  CProgressWork::Run(window(), CMsg(kListingText), 0, [&](CProgressWork::CControl&) {
    CDB* db = CDB::GetDB(false);
    // Without an open database the list stays empty and is still handed to the item list.
    if (!db || !db->IsOpen()) return;
    for (const int64_t folder : folders) db->GetFolderFileIDs(folder, ids);
  });
  items->TranscodeFileIds(std::move(ids));
}

std::unique_ptr<QMenu> CVexmiraMediaTreeView::BuildContextMenu() {
  // The menu depends on the selected entry's Type, so there is none without a selection, nor while
  // bulk work runs. The caller owns the result and must test it for null.
  const CFolderTreeItem* selected = GetSelectedEntry();
  if (!selected || m_busy) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  auto addCommand = [this](QMenu& to, int id) {
    // The key is shown only: the frame's own actions carry the shortcuts.
    QString text = CMenuTable::MenuText(id);
    // Qt shows the part of an action's text after a tab in the shortcut column, so the key is
    // visible without being registered a second time.
    if (const QKeySequence key = CMenuTable::Shortcut(id); !key.isEmpty())
      text += u'\t' + key.toString(QKeySequence::NativeText);
    QAction* action = to.addAction(CCommandIcons::Icon(id), text);
    action->setProperty(CCommandRegistry::kIdProperty, id);
    CCommandState state;
    // The enabled state is a snapshot from the moment the menu is built. Triggering goes through
    // OnCommand, which asks again.
    OnUpdateCommand(id, state);
    action->setEnabled(state.enabled);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  };
  for (const int id : MenuOf(selected->Folder->Type)) {
    // An id of 0 is no command but the place of the Add submenu, which is followed by a separator.
    // For Type 30 the menu therefore starts with Add, then the separator, then Properties.
    if (id != 0) {
      addCommand(*menu, id);
      continue;
    }
    QMenu* add = menu->addMenu(QCoreApplication::translate(CMenuTable::kContext, "&Add"));
    for (const int addId : kAddMenu) addCommand(*add, addId);
    menu->addSeparator();
  }
  return menu;
}

void CVexmiraMediaTreeView::contextMenuEvent(QContextMenuEvent* event) {
  // The menu of the selected folder, wherever the click was.
  if (const std::unique_ptr<QMenu> menu = BuildContextMenu()) menu->exec(event->globalPos());
}

std::unique_ptr<CDBItemFolder> CVexmiraMediaTreeView::NewFolderRecord() const {
  auto folder = std::make_unique<CDBItemFolder>();
  // The selected folder becomes the parent in the library. Callers pass the same selection to
  // AddFolderItem as the parent in the tree, and the two have to agree. Without a selection
  // ParentID keeps its default.
  if (const CFolderTreeItem* selected = GetSelectedEntry()) folder->ParentID = selected->Folder->ID;
  return folder;
}

// Stores a new folder (queued for scanning with `scan`); false when the
// library did not take it or holds it already.
bool CVexmiraMediaTreeView::StoreNewFolder(CDBItemFolder& folder, bool scan) {
  CDB* db = CDB::GetDB(false);
  if (!db) return false;
  // With scan the file queue of the scanning threads goes along with the new row; otherwise the
  // library gets null for it.
  const int64_t id = db->AddFolder(folder, scan ? m_scanning->FileQueue() : nullptr, false);
  // Both tests are needed. An id of 0 or less is a failure, while a positive id that differs from
  // folder.ID means the record was not stored as a new row: if 12 comes back and folder.ID is
  // still 0, no second entry may be shown for it.
  if (id <= 0 || folder.ID != id) {
    LOG_VXMM(LOG_SEVERE, "Folder not added: %s", folder.Title.c_str());
    return false;
  }
  return true;
}

CFolderTreeItem* CVexmiraMediaTreeView::AddDiskFolder(std::unique_ptr<CDBItemFolder> folder, const QString& paths,
                                                      const QString& extensions, CFolderTreeItem* parent,
                                                      const CDBUpdateFolderSettings& settings) {
  folder->FileExtensions = extensions.toStdString();
  if (!StoreNewFolder(*folder, true)) return nullptr;
  // The id and the subfolder flag are copied now because the record is moved into the tree below
  // and the local pointer is null after that.
  const int64_t id = folder->ID;
  const bool subfolders = folder->ProcessSubfolders;
  CFolderTreeItem* entry = AddFolderItem(std::move(folder), parent, false);
  // The row is stored first because the walks refer to the folder by its id. Two walks start over
  // the same paths, differing only in the fourth argument. The fifth is false for a new folder,
  // where StartFolderUpdate passes true. With empty paths the folder is kept but not walked.
  if (!paths.isEmpty()) {
    const std::string path = paths.toStdString();
    const std::string list = extensions.toStdString();
    m_scanning->StartAddFolder(path, list, id, false, false, settings, subfolders);
    m_scanning->StartAddFolder(path, list, id, true, false, settings, subfolders);
  }
  return entry;
}

void CVexmiraMediaTreeView::OnAddDiskFolder() {
  auto folder = NewFolderRecord();
  CDiskFolderChoice choice;
  if (!m_dialogs->DiskFolder(this, *folder, choice)) return;
  // Every media file when the dialog names no extensions: the walk matches extensions as listed.
  const QString extensions = choice.extensions.isEmpty()
                                 ? QString::fromLatin1(ImageExtensions) + QString::fromLatin1(VideoExtensions) +
                                       QString::fromLatin1(AudioExtensions)
                                 : choice.extensions;
  // The stored settings are the starting point. The settings dialog, opened only if the choice
  // asks for it, may change this local copy for these walks.
  CDBUpdateFolderSettings settings = ReadUpdateFolderSettings();
  if (choice.configureProcessing) m_dialogs->UpdateFolderSettings(this, *folder, settings);
  AddDiskFolder(std::move(folder), choice.folders, extensions, GetSelectedEntry(), settings);
  OnRefreshView();
  // The watcher is woken after the new folder has been stored, so that it can find the row.
  m_scanning->WakeFolderWatcher();
}

void CVexmiraMediaTreeView::OnAddPlaylist() {
  auto folder = NewFolderRecord();
  CFolderEditFlags flags;
  if (!m_dialogs->Playlist(this, *folder, flags)) return;
  // The record must be in the library before it is shown, because the entry is found and selected
  // by the ID that storing gives it. If storing fails, the tree is left as it was.
  if (!StoreNewFolder(*folder, false)) return;
  AddFolderItem(std::move(folder), GetSelectedEntry(), false);
  OnRefreshView();
}

void CVexmiraMediaTreeView::OnAddDynamicPlaylist() {
  const int choice = ThePrompt().Ask(Question(this, 568, {Link(101, 566), Link(102, 567)}));
  // The link id is cast straight to EDynamicKind, so 101 and 102 have to match the values of that
  // enum. Any other answer, such as a cancelled prompt, ends the command before a record is made.
  if (choice != static_cast<int>(EDynamicKind::kHierarchicalTree) &&
      choice != static_cast<int>(EDynamicKind::kFileList))
    return;
  auto folder = NewFolderRecord();
  CFolderEditFlags flags;
  const auto kind = static_cast<EDynamicKind>(choice);
  // There is no StoreNewFolder call on this path: the record has to come back from the dialog with
  // a valid ID, and without one nothing is added to the tree.
  if (!m_dialogs->DynamicPlaylist(this, kind, *folder, flags) || folder->ID <= 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  AddFolderItem(std::move(folder), GetSelectedEntry(), false);
  if (kind == EDynamicKind::kHierarchicalTree) {
    // The new tree gets filled by the criteria thread.
    std::vector<int64_t> ids;
    // The IDs of the library's files are queued, not just those of the selected folder, since a
    // new tree may match a file anywhere. The file list kind skips this step.
    if (CDB* db = CDB::GetDB(false)) db->GetAllFileIDs(ids);
    if (CThreadProcessCriteria* criteria = m_scanning->CriteriaQueue())
      for (const int64_t id : ids) criteria->AddItem(id);
  }
  QApplication::restoreOverrideCursor();
  OnRefreshView();
}

CFolderTreeItem* CVexmiraMediaTreeView::AddExternalPlaylist(std::unique_ptr<CDBItemFolder> folder, const QString& path,
                                                            CFolderTreeItem* parent) {
  static constexpr std::pair<const char*, int> kKinds[] = {{".xml", 13}, {".pls", 14}, {".m3u", 15}, {".wpl", 16}};
  const qsizetype dot = path.lastIndexOf(u'.');
  // The extension runs from the last dot of the whole path and is compared without case: "Mix.M3U"
  // gives ".M3U" and Subtype 15. A dot in a directory name does no harm: "lists.old/mix" gives
  // ".old/mix", which matches nothing, so Subtype stays as the dialog left it.
  const QString extension = dot < 0 ? QString() : path.mid(dot);
  for (const auto& [name, subtype] : kKinds)
    if (extension.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) folder->Subtype = subtype;
  if (!StoreNewFolder(*folder, true)) return nullptr;
  // Read before the move below empties the pointer. ExtraData holds the code page the playlist
  // file is read with.
  const int64_t id = folder->ID;
  const int codePage = folder->ExtraData;
  CFolderTreeItem* entry = AddFolderItem(std::move(folder), parent, false);
  if (!path.isEmpty())
    m_scanning->StartExternalPlaylist(path.toStdString(), id, false, ReadUpdateFolderSettings(), codePage);
  return entry;
}

void CVexmiraMediaTreeView::OnAddExternalPlaylist() {
  auto folder = NewFolderRecord();
  QString path;
  CFolderEditFlags flags;
  if (!m_dialogs->ExternalPlaylist(this, *folder, path, flags)) return;
  // A null result needs no handling here: the list is refreshed either way and the tree stays as
  // it was.
  AddExternalPlaylist(std::move(folder), path, GetSelectedEntry());
  OnRefreshView();
}

void CVexmiraMediaTreeView::OnAddFile() {
  std::vector<std::unique_ptr<CDBItemFile>> files;
  if (!m_dialogs->AddFile(this, files)) return;
  const CFolderTreeItem* selected = GetSelectedEntry();
  // 0 stands for no folder.
  const int64_t folderId = selected ? selected->Folder->ID : 0;
  CThreadProcessFiles* queue = m_scanning->FileQueue();
  CThreadProcessCriteria* criteria = m_scanning->CriteriaQueue();
  // AddFile takes both queues by reference, so the loop runs only when the scanning has both of
  // them.
  if (queue && criteria && !files.empty()) {
    const CDBUpdateFolderSettings settings = ReadUpdateFolderSettings();
    // Reading a file may take long (or stall on a mount): on a worker with its own connection.
    m_busy = true;
    // The queues, settings and file list are used by reference from the worker, so they have to
    // outlive Run. m_busy is set around the call because the window keeps answering meanwhile, and
    // commands, drops and updates must stay out of the tree.
    CProgressWork::Run(this, CMsg(kWorkingText), static_cast<int>(files.size()), [&](CProgressWork::CControl& control) {
      if (CDB* db = CDB::GetDB(false); db && db->IsOpen()) {
        for (const auto& file : files) {
          int32_t type = 0;
          int64_t duration = 0;
          db->AddFile(CDBFuncs::GetUNCPath(file->Path), folderId, *queue, *criteria, type, duration, settings);
          // Counts the file whether or not it was added, so the progress reaches the total even
          // when some files fail.
          ++control.done;
        }
      }
      // Closes the connection this worker opened, on the same thread, before the thread's work
      // ends.
      CDB::CloseDB(false);
    });
    m_busy = false;
  }
  m_scanning->TriggerUpdateIds();
  OnRefreshView();
  // Has to come after m_busy is cleared: a folder-update message that arrived during the work was
  // only noted, and is applied now.
  FlushPendingUpdates();
}

void CVexmiraMediaTreeView::OnAddOnlineUrl() {
  auto file = std::make_unique<CDBItemFile>();
  if (!m_dialogs->OnlineUrl(this, *file)) return;
  const CFolderTreeItem* selected = GetSelectedEntry();
  const int64_t folderId = selected ? selected->Folder->ID : 0;
  if (CDB* db = CDB::GetDB(false)) {
    // A path the library already knows keeps its row: if it has id 42, no second file is made and
    // 42 is just linked to the selected folder. Only an unknown path goes through AddFile. The
    // link needs both ids above 0, so a failed insert or a missing folder adds none.
    int64_t id = db->GetFileID(file->Path);
    if (id <= 0) id = db->AddFile(*file, folderId);
    if (id > 0 && folderId > 0) db->AddFileToFolder(id, folderId);
  }
  m_scanning->TriggerUpdateIds();
  OnRefreshView();
}

void CVexmiraMediaTreeView::OnAddPredefinedPlaylist() {
  CFolderTreeItem* selected = GetSelectedEntry();
  CPredefinedChoice choice;
  if (!m_dialogs->PredefinedPlaylist(this, selected ? selected->Folder->ID : 0, choice)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (CDB* db = CDB::GetDB(false)) {
    // The library builds the row itself from kind, title and description, and only its id comes
    // back. The full record is therefore read again before it can be shown. If either step fails,
    // no entry is added.
    const int64_t id = db->CreateDefaultFolder(choice.kind, selected ? selected->Folder->ID : 0,
                                               choice.title.toStdString(), choice.description.toStdString());
    std::unique_ptr<CDBItemFolder> folder;
    if (id > 0 && db->GetItemFolder(id, folder, true, nullptr) && folder)
      AddFolderItem(std::move(folder), selected, false);
    if (choice.queueCriteria) {
      std::vector<int64_t> ids;
      // As with a new hierarchical tree, the criteria thread has to look at the existing files
      // again to fill the folder.
      db->GetAllFileIDs(ids);
      if (CThreadProcessCriteria* criteria = m_scanning->CriteriaQueue())
        for (const int64_t fileId : ids) criteria->AddItem(fileId);
    }
  }
  QApplication::restoreOverrideCursor();
  OnRefreshView();
}

void CVexmiraMediaTreeView::OnActionsProperties() {
  CFolderTreeItem* selected = GetSelectedEntry();
  if (!selected) return;
  // A reference to the record the tree shows, not a copy. The dialogs edit it in place, and the
  // flags tell which follow-up steps are needed.
  CDBItemFolder& folder = *selected->Folder;
  CFolderEditFlags flags;
  bool refresh = false;
  bool shown = false;
  QString path = QString::fromStdString(folder.Path);
  switch (folder.Type) {
    case 30:
      shown = m_dialogs->Playlist(this, folder, flags);
      refresh = true;
      break;
    case 32: shown = m_dialogs->DiskFolderProperties(this, folder, flags); break;
    case 31: {
      // Subtypes 7 and 8 both belong to a metadata tree: 7 is its root, and 8 a folder below whose
      // rules are kept in that root. For 8 the dialog therefore edits the nearest ancestor with
      // Subtype 7, and the command ends if there is none.
      const bool tree = folder.Subtype == 7 || folder.Subtype == 8;
      CDBItemFolder* edited = &folder;
      if (folder.Subtype == 8) edited = FindMetadataTreeRoot(folder);
      if (!edited) return;
      shown = m_dialogs->DynamicPlaylist(this, tree ? EDynamicKind::kHierarchicalTree : EDynamicKind::kFileList,
                                         *edited, flags);
      refresh = !tree;
      // When the root was edited in place of the selection, the root is stored and relabelled
      // here. The code after the switch works on the selected folder and would write the wrong
      // record.
      if (edited != &folder && shown && flags.changed) {
        if (CDB* db = CDB::GetDB(false)) db->UpdateFolder(*edited);
        UpdateItemText(FindItem(*edited));
        OfferRating(*edited, flags);
        return;
      }
      break;
    }
    case 33: shown = m_dialogs->ExternalPlaylist(this, folder, path, flags); break;
    default: return;
  }
  // A cancelled dialog or one without changes stops here, before anything is stored, refreshed or
  // scanned.
  if (!shown || !flags.changed) return;
  // Stored before any walk starts, so the scanning threads find the new values in the library.
  if (CDB* db = CDB::GetDB(false)) db->UpdateFolder(folder);
  UpdateItemText(selected);
  if (refresh) OnRefreshView();
  // An added folder on disk is walked at once; changed extensions are offered a walk.
  if (folder.Type == 32 && flags.pathChanged) {
    // A changed path takes precedence: if path and extensions were both changed, one walk starts
    // and the question below is not asked.
    StartFolderUpdate(folder, ReadUpdateFolderSettings());
  } else if (folder.Type == 32 && flags.extensionsChanged) {
    const int answer = ThePrompt().Ask(Question(this, 564, {Link(101, 562), Link(102, 563)}));
    // Only the first link starts the walk. The new extensions are already stored, so after any
    // other answer they count from the next walk on.
    if (answer == 101) StartFolderUpdate(folder, ReadUpdateFolderSettings());
  }
  // A playlist file read with another code page is read again.
  if (folder.Type == 33 && flags.codePageChanged) StartFolderUpdate(folder, ReadUpdateFolderSettings());
  OfferRating(folder, flags);
  // Woken for any changed disk folder, also when no walk was started.
  if (folder.Type == 32) m_scanning->WakeFolderWatcher();
}

// Starts the walk that fits the Type: 32 is a folder on disk, 33 a playlist file; other Types do
// nothing. The true arguments mark an update of a known folder, where the Add commands pass false.
// The record must carry its stored ID and path.
void CVexmiraMediaTreeView::StartFolderUpdate(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings) {
  if (folder.Type == 32) {
    m_scanning->StartAddFolder(folder.Path, folder.FileExtensions, folder.ID, false, true, settings,
                               folder.ProcessSubfolders);
  } else if (folder.Type == 33) {
    m_scanning->StartExternalPlaylist(folder.Path, folder.ID, true, settings, folder.ExtraData);
  }
}

void CVexmiraMediaTreeView::OnActionsUpdateFolder() {
  CFolderTreeItem* selected = GetSelectedEntry();
  if (!selected) return;
  CDBUpdateFolderSettings settings = ReadUpdateFolderSettings();
  // The dialog changes only this local copy, which goes to the walk; this method doesn't write it
  // back to the configuration.
  if (!m_dialogs->UpdateFolderSettings(this, *selected->Folder, settings)) return;
  StartFolderUpdate(*selected->Folder, settings);
}

void CVexmiraMediaTreeView::OnActionsDelete() {
  const CFolderTreeItem* selected = GetSelectedEntry();
  if (!selected) return;
  CPromptRequest request = Question(this, 561, {Link(101, 558), Link(102, 559), Link(103, 560)});
  request.content = CMsg(727);
  const int answer = ThePrompt().Ask(request);
  // The links map to two flags. 101 removes the folders and keeps the files, 102 removes both, and
  // 103 deletes the files but keeps the folders. Answers outside this range, such as Cancel,
  // delete nothing.
  if (answer < 101 || answer > 103) return;
  const bool remove = answer != 103;
  const bool files = answer != 101;
  // The ID is copied because the entry may be destroyed by the deletion, after which the selected
  // pointer must not be used.
  const int64_t id = selected->Folder->ID;
  // The rows go in one transaction of the worker that deletes them.
  DeleteFolderByID(id, remove, files, files);
  // Runs after the deletion, since removing files can leave generated folders with nothing in
  // them.
  RemoveEmptyGeneratedFolders();
  m_scanning->WakeFolderWatcher();
  OnRefreshView();
}

void CVexmiraMediaTreeView::OnActionsShuffleFolder() {
  CFolderTreeItem* selected = GetSelectedEntry();
  if (!selected) return;
  CDBItemFolder& folder = *selected->Folder;
  CDB* db = CDB::GetDB(false);
  if (!db) return;
  // A folder sorted another way is changed only with the user's consent. Refusing leaves both the
  // sort attribute and the stored order untouched. A folder already set to random is shuffled
  // again without a question.
  if (folder.SortAttribute != kSortRandom) {
    CPromptRequest request = Question(this, 707, {Link(101, 708)});
    request.content = CMsg(709);
    request.defaultId = 101;
    if (ThePrompt().Ask(request) != 101) return;
    folder.SortAttribute = kSortRandom;
    db->UpdateFolder(folder);
  }
  db->ShuffleFolderFiles(folder.ID);
  // The folder's ID is recorded first and the trigger comes second, so that the triggered update
  // includes this folder.
  if (CDBHelper* helper = CDBHelper::GetDB(false)) helper->AddUpdateID(folder.ID);
  m_scanning->TriggerUpdateIds();
  OnRefreshView();
}

void CVexmiraMediaTreeView::OnGoBack() {
  if (m_history.size() < 2) return;
  // Drops the current folder, which leaves the target as the last entry. The size check above
  // guarantees that one remains.
  m_history.pop_back();
  const int64_t previous = m_history.back();
  if (previous <= 0 || !FindItem(previous)) {
    m_history.pop_back();  // a folder no longer shown leaves the history
    return;
  }
  // Selecting may append the folder to the history again. With A, B, C the pop leaves A, B, and
  // selecting B can make it A, B, B; the erase below brings it back to A, B.
  SelectFolder(previous);
  // The earlier copy goes, so that the folder stays last exactly once.
  const auto earlier = std::find(m_history.rbegin() + 1, m_history.rend(), previous);
  // The base of a reverse iterator points one element past the one it refers to, so it is advanced
  // once before the conversion. Without that step the wrong entry would be erased. The search
  // starts after the last entry, so the folder's newest copy always stays.
  if (earlier != m_history.rend()) m_history.erase(std::next(earlier).base());
}

void CVexmiraMediaTreeView::OnGoUp() {
  const CFolderTreeItem* selected = GetSelectedEntry();
  // An entry without a Parent is the top, so there is nowhere to go.
  if (!selected || !selected->Parent) return;
  SelectFolder(selected->Parent->Folder->ID);
}
