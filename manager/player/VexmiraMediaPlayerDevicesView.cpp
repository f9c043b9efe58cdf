/*
 * Joins the Devices rows with the renderers found now, lists the matches in a table and drives the
 * player of the one selected row. PopulateView asks the directory for both lists, gets or starts a
 * player for each match and hands the rows to the model. OnUpdateCommand decides what is enabled
 * and, through SetControl, sets the state of the play, pause and mute buttons; OnCommand carries
 * the command out. The view keeps device IDs rather than player pointers and asks the directory
 * again at each use, so a row without a player is a normal case. Selection changes, refills and a
 * timer refresh the toolbar.
 */
#include "manager/player/VexmiraMediaPlayerDevicesView.h"

#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "common/StringUtils.h"
#include "core/db/DBDevice.h"
#include "core/player/DBCtrlPoint.h"
#include "kit/LogManager.h"
#include "manager/player/MarkupDelegate.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/ControlDeviceMute.h"
#include "manager/shell/ControlDevicePause.h"
#include "manager/shell/ControlDevicePlay.h"
#include "manager/shell/Profile.h"
#include "manager/shell/RegisteredMessages.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/shell/StateButton.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/ThumbnailCache.h"

namespace cmd = vxm::cmd;

namespace {

constexpr int kTitleWidth = 500;

// Compared with what TransportState() returns; 0 also stands for "no player". A value without a
// name here, such as 3, matches no test below: Stop and Pause are then disabled and the play
// button keeps the state it had.
enum { kUnknown = 0, kStopped = 1, kPlaying = 2, kPaused = 4, kNoMedia = 5 };

}  // namespace

// m_bar must stay declared before m_actions, which takes it while the members are built in
// declaration order. Looping is on unless the profile holds 0.
CVexmiraMediaPlayerDevicesView::CVexmiraMediaPlayerDevicesView(IPlayerDirectory& directory, QWidget* parent)
    : QWidget(parent),
      m_directory(directory),
      m_table(new QTableView(this)),
      m_pictures(new CThumbnailCache(this)),
      m_bar(new QToolBar(this)),
      m_actions(m_bar, *this),
      m_loop(CProfile::GetInt(QString::fromLatin1(vxm::settings::kSection),
                              QString::fromLatin1(vxm::settings::kLoopRemotePlayerPlayback.key), 1) != 0) {
  m_actions.AddButton(new CControlDevicePlay(*this, m_bar), cmd::kPlayerPlay);
  m_actions.AddButton(new CControlDevicePause(*this, m_bar), cmd::kPlayerPause);
  for (int id : {cmd::kPlayerPrevious, cmd::kPlayerNext}) m_actions.Add(id);
  m_actions.AddButton(new CControlDeviceMute(*this, m_bar), cmd::kPlayerMute);
  m_bar->setIconSize(QSize(16, 16));
  // A longer caption ("Resume Playback") must not push a button out of the bar.
  for (int id : {cmd::kPlayerPlay, cmd::kPlayerPause, cmd::kPlayerMute})
    connect(m_actions.Button(id), &CStateButton::Redraw, this, [this] { FitToolbar(); });
  FitToolbar();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_bar);
  layout->addWidget(m_table);
  // The model comes before the column widths and the selection connection: the header has no
  // columns without it, and setModel() gives the table a new selection model, so a connection made
  // earlier would listen to the wrong one.
  m_table->setModel(&m_model);
  m_model.SetPictures(m_pictures);
  connect(m_pictures, &CThumbnailCache::PictureReady, this, [this] { m_model.PicturesArrived(); });
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_table->verticalHeader()->hide();
  m_table->setItemDelegate(new CMarkupDelegate(m_table));
  m_table->horizontalHeader()->setMinimumSectionSize(16);
  m_table->setColumnWidth(0, 16);
  m_table->setColumnWidth(1, kTitleWidth);
  m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_table->horizontalHeader()->setStretchLastSection(true);
  connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    m_actions.Update();
    Q_EMIT selectionChanged();
  });
  // Nothing here is told when a player's transport or mute state changes, so the buttons are
  // refreshed twice a second.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] { m_actions.Update(); });
  timer->start(500);
  if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance()) app->RendererView = this;
  m_actions.Update();
}

// Rebuilds the list from scratch. Row numbers may shift, so the selection is carried over by
// device UUID; of several selected rows only the last one comes back.
void CVexmiraMediaPlayerDevicesView::PopulateView() {
  std::string remembered;
  const QModelIndexList selected = m_table->selectionModel()->selectedRows();
  if (!selected.isEmpty()) remembered = m_model.Row(selected.last().row()).uuid;
  const auto devices = m_directory.Devices();
  const auto renderers = m_directory.Renderers();
  LOG_VXMM(LOG_INFO, "Found renderers: %d", static_cast<int>(renderers.size()));
  for (const auto& renderer : renderers)
    LOG_VXMM(LOG_INFO, "Renderer: %s (%s)", renderer.uuid.c_str(), renderer.host.c_str());
  std::vector<CRendererListModel::SRow> rows;
  for (const auto& device : devices) {
    LOG_VXMM(LOG_INFO, "Checking: %s (%s) %s", device->DeviceUUID.c_str(), device->IPAddress.c_str(),
             device->DeviceDefinition.c_str());
    bool matched = false;
    // A device with a UUID is matched by it alone, so it is still found at another host. Only a
    // device without one is matched by host, and there an empty host is refused, as it would equal
    // an empty IPAddress.
    for (const auto& renderer : renderers) {
      matched = device->DeviceUUID.empty() ? !renderer.host.empty() && vxm::EqualsNoCase(device->IPAddress, renderer.host)
                                           : vxm::EqualsNoCase(device->DeviceUUID, renderer.uuid);
      if (matched) break;
    }
    if (!matched) continue;
    // The row's player: running already, else started now.
    const auto id = static_cast<long long>(device->ID);
    // With false the directory only looks a player up; with true it may start one. A failed start
    // is logged and the row is still listed: its commands find no player, and the next refill
    // tries again.
    if (m_directory.Player(device->ID, false)) {
      LOG_VXMM(LOG_INFO, "Found: %s (%s) %lld", device->DeviceUUID.c_str(), device->IPAddress.c_str(), id);
    } else {
      LOG_VXMM(LOG_INFO, "Starting: %s (%s) %lld", device->DeviceUUID.c_str(), device->IPAddress.c_str(), id);
      if (!m_directory.Player(device->ID, true))
        LOG_VXMM(LOG_SEVERE, "Unable to start thread for: %s: %lld", device->DeviceUUID.c_str(), id);
    }
    rows.push_back({device->ID, device->DeviceUUID, QString::fromStdString(device->DeviceFriendlyName),
                    QString::fromStdString(device->IPAddress),
                    QString::fromStdString(m_directory.DefinitionName(device->DeviceDefinition)),
                    device->ThumbnailID});
  }
  m_model.SetRows(std::move(rows));
  // Needs the new rows in the model, since it measures their titles.
  WidenTitleColumn();
  if (const int row = m_model.FindRowByDeviceUUID(remembered); row >= 0) {
    m_table->selectRow(row);
    m_table->setCurrentIndex(m_model.index(row, 1));
  }
  m_actions.Update();
}

// Column 1 grows to its widest title, never shrinks.
void CVexmiraMediaPlayerDevicesView::WidenTitleColumn() {
  QStyleOptionViewItem option;
  option.font = m_table->font();
  // Starting from the present width is what keeps the column from shrinking: at 500, titles of 430
  // and 560 give 560, and a later list with only the 430 title leaves it at 560.
  int width = m_table->columnWidth(1);
  for (int row = 0; row < m_model.rowCount(); ++row)
    width = std::max(width, m_table->itemDelegate()->sizeHint(option, m_model.index(row, 1)).width());
  m_table->setColumnWidth(1, width);
}

// Captions beside the pictures (Next File and Mute pictures only) while they
// fit; pictures only in a narrower pane, so that no button folds away.
void CVexmiraMediaPlayerDevicesView::FitToolbar() {
  // The bar passes its style on to its buttons, so the two exceptions must be set after it or they
  // would be overwritten.
  const auto style = [this](Qt::ToolButtonStyle all) {
    m_bar->setToolButtonStyle(all);
    for (int id : {cmd::kPlayerNext, cmd::kPlayerMute})
      if (auto* button = qobject_cast<QToolButton*>(m_bar->widgetForAction(m_actions.Find(id))))
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  };
  // Captions are tried first on every call, because the width must be measured with them. If the
  // caption layout needs 420 pixels, a pane of 400 gets pictures only, and widening it to 450
  // brings the captions back.
  style(Qt::ToolButtonTextBesideIcon);
  m_bar->layout()->invalidate();  // a hidden bar's hint would still be that of the old style
  if (m_bar->sizeHint().width() > width()) style(Qt::ToolButtonIconOnly);
}

void CVexmiraMediaPlayerDevicesView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitToolbar();
}

bool CVexmiraMediaPlayerDevicesView::event(QEvent* event) {
  // The type is fetched by a call, not a compile-time constant, hence a comparison ahead of the
  // base class. The refill is finished before the event counts as handled.
  if (event->type() != CRegisteredMessages::UpdateDevices()) return QWidget::event(event);
  PopulateView();
  return true;
}

std::vector<int64_t> CVexmiraMediaPlayerDevicesView::GetSelectedDevices() const {
  std::vector<int64_t> ids;
  for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) ids.push_back(m_model.Row(index.row()).deviceId);
  return ids;
}

void CVexmiraMediaPlayerDevicesView::StopPlayers(const std::vector<int64_t>& deviceIds) {
  // The set drops repeated IDs, so each player is told once. Looking up with false avoids starting
  // a player just to stop it.
  for (int64_t id : std::set<int64_t>(deviceIds.begin(), deviceIds.end()))
    if (IPlayerControl* player = m_directory.Player(id, false)) player->Stop();
}

// Null also when several rows are selected or the row's player is not running, so callers must
// test it. The pointer is fetched anew for each command and not kept.
IPlayerControl* CVexmiraMediaPlayerDevicesView::SelectedPlayer() const {
  const QModelIndexList selected = m_table->selectionModel()->selectedRows();
  if (selected.size() != 1) return nullptr;
  return m_directory.Player(m_model.Row(selected.first().row()).deviceId, false);
}

void CVexmiraMediaPlayerDevicesView::PlayFile(int64_t fileId) {
  if (IPlayerControl* player = SelectedPlayer()) player->PlayFile(fileId);
}

// Sets the two-state buttons from the player: true goes with not playing, not paused or not muted.
// Pause and mute always get a state, but the play button changes only for the four known states,
// so an unknown one leaves it as it was.
void CVexmiraMediaPlayerDevicesView::SetControl(CStateButton* control, int id, int state, IPlayerControl& player) {
  if (!control) return;
  if (auto* play = dynamic_cast<CControlDevicePlay*>(control); play && (id == cmd::kPlayerPlay || id == cmd::kPlayerStop)) {
    if (state == kPlaying || state == kPaused) play->SetState(false);
    else if (state == kStopped || state == kNoMedia) play->SetState(true);
  } else if (auto* pause = dynamic_cast<CControlDevicePause*>(control)) {
    pause->SetState(state != kPaused);
  } else if (auto* mute = dynamic_cast<CControlDeviceMute*>(control)) {
    mute->SetState(!player.IsMuted());
  }
}

// False means the command is not this view's and `state` was left alone. Without a player the
// buttons are disabled but keep their last two-state setting, as SetControl needs a player to ask.
bool CVexmiraMediaPlayerDevicesView::OnUpdateCommand(int id, CCommandState& state) {
  IPlayerControl* player = SelectedPlayer();
  // Read once, so that the enabling and the button's state rest on the same value even if the
  // player moves on meanwhile.
  const int transport = player ? player->TransportState() : kUnknown;
  switch (id) {
    case cmd::kPlayerPlay:
      // Without a row counter the player alone decides; with one, an empty playlist disables the
      // command.
      state.enabled = player && (!m_playlistRows || m_playlistRows() > 0);
      break;
    case cmd::kPlayerStop:
      state.enabled = player && std::set<int>{kStopped, kPlaying, kPaused, kNoMedia}.count(transport);
      break;
    case cmd::kPlayerPause:
      state.enabled = player && (transport == kPlaying || transport == kPaused);
      break;
    case cmd::kPlayerResume:
      state.enabled = player && transport != kStopped;
      break;
    case cmd::kPlayerPrevious:
    case cmd::kPlayerNext:
      state.enabled = player && transport == kPlaying;
      break;
    case cmd::kPlayerMute:
    case cmd::kPlayerUnmute:
      state.enabled = player && player->MuteSupported();
      break;
    case cmd::kPlayerStopAll:
      // Depends on the rows, not the selection: this command reaches every listed device that has
      // a player.
      state.enabled = m_model.rowCount() > 0;
      break;
    case cmd::kPlayerRefresh:
      state.enabled = true;
      break;
    case cmd::kLoopPlayback:
      state.enabled = true;
      state.checked = m_loop;
      break;
    default:
      return false;
  }
  if (player) SetControl(state.control, id, transport, *player);
  return true;
}

// A known command returns true even when there is no player to act on: it is used up here and does
// nothing.
bool CVexmiraMediaPlayerDevicesView::OnCommand(int id) {
  IPlayerControl* player = SelectedPlayer();
  switch (id) {
    case cmd::kPlayerPlay: PlayFile(0); return true;
    case cmd::kPlayerStop: if (player) player->Stop(); return true;
    case cmd::kPlayerPause: if (player) player->Pause(); return true;
    case cmd::kPlayerResume: if (player) player->Resume(); return true;
    case cmd::kPlayerPrevious: if (player) player->Previous(); return true;
    case cmd::kPlayerNext: if (player) player->Next(); return true;
    case cmd::kPlayerMute: if (player) player->Mute(true); return true;
    case cmd::kPlayerUnmute: if (player) player->Mute(false); return true;
    case cmd::kPlayerStopAll:
      for (int row = 0; row < m_model.rowCount(); ++row)
        if (IPlayerControl* each = m_directory.Player(m_model.Row(row).deviceId, false)) each->Stop();
      return true;
    case cmd::kPlayerRefresh:
      // Renderers that came back answer the search; their rows follow as they are found.
      if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance(); app && app->ControlPoint())
        app->ControlPoint()->SearchNow();
      PopulateView();
      return true;
    case cmd::kLoopPlayback:
      // Written under the key the constructor reads, so the choice holds for the next start.
      // SetLoopPlayback() changes the member only.
      m_loop = !m_loop;
      CProfile::WriteInt(QString::fromLatin1(vxm::settings::kSection),
                         QString::fromLatin1(vxm::settings::kLoopRemotePlayerPlayback.key), m_loop ? 1 : 0);
      return true;
    default: return false;
  }
}
