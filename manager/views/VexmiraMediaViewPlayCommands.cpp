// The item list's commands that hand files to the remote player and to the
// conversion queue: Play To Device, Add To Device Queue, File Information
// and Transcode.
#include <QApplication>

#include <map>
#include <memory>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "core/player/ThreadRemotePlayer.h"
#include "core/player/VXMMediaController.h"
#include "core/scan/ThreadWatchMutex.h"
#include "core/scan/WorkerThreads.h"
#include "manager/player/VexmiraMediaPlayerDevicesView.h"
#include "manager/player/VexmiraMediaPlayerView.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/FileRecord.h"
#include "manager/views/ItemCommandRules.h"
#include "manager/views/ItemConversion.h"
#include "manager/views/ItemProcessDialogs.h"
#include "manager/views/ProgressWork.h"
#include "manager/views/VexmiraMediaView.h"

namespace {

using namespace vxm::cmd;

constexpr int kMsgRendererNotFound = 599;
constexpr int kMsgCannotPlayYet = 45907;
constexpr int kMsgNoPlayerYet = 45908;
constexpr int kMsgNoDeviceRowYet = 45909;
constexpr int kMsgRendererSwitchedOff = 600;
constexpr int kTypeAudio = 10;
constexpr int kTypeVideo = 11;
constexpr int kTypeImage = 12;
constexpr int kQueueingText = 45021;
constexpr int kServerUpdateIndex = 7;  // the change event the server takes from us

// Null when there is no app, no view or a view of another type, since the cast of a null pointer
// is null too; callers need only one test.
CVexmiraMediaPlayerDevicesView* RendererList() {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  return app ? dynamic_cast<CVexmiraMediaPlayerDevicesView*>(app->RendererView.data()) : nullptr;
}

void RefillPlaylist() {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  if (auto* playlist = app ? dynamic_cast<CVexmiraMediaPlayerView*>(app->PlaylistView.data()) : nullptr)
    playlist->PopulateView();
}

CThreadRemotePlayer* PlayerOf(int64_t deviceId) {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  return app ? app->GetThreadRemotePlayer(deviceId) : nullptr;
}

// A database that exists but is not open counts as none, so callers test the pointer alone.
CDB* MainDb() {
  CDB* db = CDB::GetDB(false);
  return db && db->IsOpen() ? db : nullptr;
}

// Restores the cursor on whichever path leaves the scope. Qt keeps override cursors on a stack, so
// a copy would pop one entry too many; hence no copying.
struct CWaitCursor {
  CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};

}  // namespace

// Null for either argument selects the fallback: the view's own dialogs, or the application's
// device definitions through DeviceDefinitions. Objects passed in are not taken over and must stay
// alive while the view uses them.
void CVexmiraMediaView::SetProcessing(IItemProcessDialogs* dialogs, CDevices* devices) {
  m_process = dialogs ? dialogs : m_ownProcess.get();
  m_devices = devices;
}

CDevices* CVexmiraMediaView::DeviceDefinitions() const {
  if (m_devices) return m_devices;
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  return app ? app->Devices() : nullptr;
}

// False means that the id belongs to none of these commands, and `state` is then left as it was.
// True says only that the id is known; whether the command may run stands in `state`.
bool CVexmiraMediaView::OnUpdatePlayCommand(int id, const CItemSelection& selection, CCommandState& state) const {
  if (id >= kFirstRenderer && id <= kRendererRangeEnd) state = PlayToDeviceRule(selection);
  else if (id == kAddToDeviceQueue) {
    const CVexmiraMediaPlayerDevicesView* renderers = RendererList();
    // Without a renderer list the rule gets a count of 0, the same as with no device selected.
    state = AddToDeviceQueueRule(renderers ? static_cast<int>(renderers->GetSelectedDevices().size()) : 0, selection);
  } else if (id == kFileInformation) state = FileInformationRule(selection);
  else if (id == kTranscode) state = TranscodeRule(selection);
  else return false;
  return true;
}

// Asks the rule again with the selection as it is now, so a command that was enabled when its menu
// was drawn can still be refused here.
bool CVexmiraMediaView::OnPlayCommand(int id) {
  CCommandState state;
  if (!OnUpdatePlayCommand(id, Selection(), state)) return false;
  // A disabled command is still ours: true reports the id as handled, though nothing was done.
  if (!state.enabled) return true;
  // The id carries the renderer's position: kFirstRenderer + 2 becomes position 2, the third in
  // the controller's list.
  if (id >= kFirstRenderer && id <= kRendererRangeEnd) OnActionsPlayToDevice(id - kFirstRenderer);
  else if (id == kAddToDeviceQueue) OnRemotePlayerAddToPlaylist();
  else if (id == kFileInformation) m_process->ShowFileInformation(SelectedFiles().front()->File(), window());
  else OnActionsTranscode();
  return true;
}

// The renderer at that position of the controller's list now; one that went
// meanwhile, or has no device row or player yet, is said.
void CVexmiraMediaView::OnActionsPlayToDevice(int position) {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  std::vector<CUpnpDeviceRef> renderers;
  if (CVXMMediaController* controller = app ? app->MediaController() : nullptr) controller->GetMediaRenderers(renderers);
  // Without a controller the list stays empty, so position 0 also ends here and the user gets the
  // same message.
  if (position < 0 || position >= static_cast<int>(renderers.size())) {
    ThePrompt().Ask(CPromptRequest::Error(window(), CMsg(kMsgRendererNotFound), CMsg(kMsgRendererSwitchedOff).Text(),
                                          false));
    return;
  }
  CDBConfig* config = CDBConfig::GetDB(false, false);
  // The renderer is known by UUID, while queue and player go by the device id of the configuration
  // database. 0 stands for no row, and also for a configuration that is not open.
  const int64_t deviceId = config && config->IsOpen() ? config->GetDeviceIDByUUID(renderers[position]->uuid) : 0;
  CThreadRemotePlayer* player = deviceId > 0 ? PlayerOf(deviceId) : nullptr;
  if (!player) {
    const QString name = QString::fromStdString(renderers[position]->friendly_name);
    // A positive id here means that the device row exists and only the player is missing;
    // otherwise the row itself is missing. The second text tells the two apart.
    ThePrompt().Ask(CPromptRequest::Error(window(), FormatMsg(kMsgCannotPlayYet, {name}),
                                          CMsg(deviceId > 0 ? kMsgNoPlayerYet : kMsgNoDeviceRowYet), true));
    return;
  }
  const std::vector<CFileRecord*> files = SelectedFiles();
  CDB* db = MainDb();
  if (files.empty() || !db) return;
  // Only the first selected file is played, however many are selected.
  const int64_t fileId = files.front()->File().ID;
  // The queue row is written before the playlist view is refilled and before the player is told,
  // so both can find it.
  if (fileId > 0) db->AddRemotePlayerFile(fileId, deviceId, db->GetRemotePlayerNextOrder(deviceId));
  RefillPlaylist();
  player->PostPlayItem(fileId);
}

void CVexmiraMediaView::OnRemotePlayerAddToPlaylist() {
  const std::vector<CFileRecord*> selected = SelectedFiles();
  // Building from the iterator pair turns the pointers into pointers to const, which a plain
  // vector conversion would not do.
  AddFilesToDeviceQueue({selected.begin(), selected.end()});
}

bool CVexmiraMediaView::HasFileRows() const {
  for (int row = 0, rows = RowCount(); row < rows; ++row)
    if (FileRow(row)) return true;
  return false;
}

void CVexmiraMediaView::AddAllFilesToDeviceQueue() {
  std::vector<const CFileRecord*> files;
  // Rows for which FileRow gives null are passed over; the others keep the order of the list.
  for (int row = 0, rows = RowCount(); row < rows; ++row)
    if (const CFileRecord* file = FileRow(row)) files.push_back(file);
  AddFilesToDeviceQueue(files);
}

// Each file at the end of each selected renderer's queue, in the given
// order; the renderers' players are woken once their files are in.
void CVexmiraMediaView::AddFilesToDeviceQueue(const std::vector<const CFileRecord*>& files) {
  CVexmiraMediaPlayerDevicesView* renderers = RendererList();
  std::vector<int64_t> devices = renderers ? renderers->GetSelectedDevices() : std::vector<int64_t>();
  // Ids of 0 or below name no stored device, so no queue rows are written for them.
  std::erase_if(devices, [](int64_t id) { return id <= 0; });
  CDB* db = MainDb();
  if (devices.empty() || !db) return;
  for (const CFileRecord* file : files) {
    if (file->File().ID <= 0) continue;
    // The next order is asked for anew before each insert, so every file lands behind the one just
    // added. Files A and B for devices 3 and 5 go in as A to 3, A to 5, B to 3, B to 5, and each
    // device gets A before B.
    for (const int64_t device : devices)
      db->AddRemotePlayerFile(file->File().ID, device, db->GetRemotePlayerNextOrder(device));
  }
  // A device without a player is skipped here, but its rows are already in the queue.
  for (const int64_t device : devices)
    if (CThreadRemotePlayer* player = PlayerOf(device)) player->QueueChanged();
  RefillPlaylist();
}

void CVexmiraMediaView::OnActionsTranscode() {
  CDevices* devices = DeviceDefinitions();
  const std::vector<CFileRecord*> files = SelectedFiles();
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  CThreadTranscoders* scheduler = app && app->Threads() ? app->Threads()->Scheduler() : nullptr;
  CDB* db = MainDb();
  if (!devices || !db || files.empty()) return;
  // Rows are counted, not files: one selected row gets the single-file dialog with the item loaded
  // from the database, more rows go by id through TranscodeFileIds.
  if (Selection().rows.size() == 1) {
    const int type = files.front()->File().Type;
    if (type != kTypeAudio && type != kTypeVideo && type != kTypeImage) return;
    std::unique_ptr<CDBItemFile> item;  // with its streams
    if (!db->GetItemFile(files.front()->File().ID, item) || !item) return;
    CDBForcedFile forced;
    // The dialog fills `forced`, which the queueing then applies. False ends the command with
    // nothing queued.
    if (!m_process->TranscodeFile(*item, *devices, forced, window())) return;
    // Set only after the dialog has closed, so the user does not answer it under a wait cursor.
    CWaitCursor wait;
    QueueFileConversion(*item, forced, *devices, scheduler);
    CThreadWatchMutex::TriggerMutex(kServerUpdateIndex);  // the server's scheduler looks too
    return;
  }
  std::vector<int64_t> ids;
  for (const CFileRecord* file : files) ids.push_back(file->File().ID);
  TranscodeFileIds(std::move(ids));
}

void CVexmiraMediaView::TranscodeFileIds(std::vector<int64_t> fileIds) {
  CDevices* devices = DeviceDefinitions();
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  CThreadTranscoders* scheduler = app && app->Threads() ? app->Threads()->Scheduler() : nullptr;
  CDBForcedFile forced;
  // The choices in `forced` apply to the whole batch, and a refused dialog leaves before any
  // worker starts.
  if (!devices || !m_process->TranscodeFiles(fileIds, *devices, forced, window())) return;
  // A large folder queues for a long time: on a worker (its own connections).
  CProgressWork::Run(window(), CMsg(kQueueingText), static_cast<int>(fileIds.size()),
                     [&](CProgressWork::CControl& control) {
                       // The locals are captured by reference, so Run must not return before the
                       // worker is done with them. control.done is handed down for the queueing to
                       // report its count.
                       QueueFilesConversion(fileIds, forced, *devices, scheduler, &control.done);
                     });
  // Comes after Run, so the server is called only once the queueing has ended.
  CThreadWatchMutex::TriggerMutex(kServerUpdateIndex);  // the server's scheduler looks too
}
