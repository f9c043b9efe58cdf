/*
 * Shows the queued files of the renderers selected in the renderer list and edits those queues in
 * the main database. A selection change there leads to PopulateView, which reads the entries for
 * the selected devices into the model. The queue edits write to the database first and then
 * reload, so the table shows what was stored. Playback commands are passed to the renderer list,
 * which in turn asks this view for its row count. Column widths take a separate path: m_widths is
 * the master copy, applied to the header and saved when a column is resized.
 */
#include "manager/player/VexmiraMediaPlayerView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "core/db/DB.h"
#include "manager/player/VexmiraMediaPlayerDevicesView.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/MenuTable.h"
#include "manager/shell/Profile.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/ThumbnailCache.h"

namespace cmd = vxm::cmd;

namespace {

// Null when there is no connection or it is not open; every caller tests for that. It is asked for
// at each use instead of being kept.
CDB* MainDb() {
  CDB* db = CDB::GetDB(false);
  return db && db->IsOpen() ? db : nullptr;
}

constexpr int kWidths[CPlaylistModel::kColumns] = {16, 170, 70, 60, 80, 80, 110};

// Column 2, for example, is stored as columnWidth_2, so the keys follow the column's position:
// reordering the columns would hand them each other's widths.
QString WidthKey(int column) { return QStringLiteral("columnWidth_%1").arg(column); }

}  // namespace

CVexmiraMediaPlayerView::CVexmiraMediaPlayerView(CVexmiraMediaPlayerDevicesView& renderers, QWidget* parent)
    : QWidget(parent), m_renderers(renderers), m_pictures(new CThumbnailCache(this)), m_table(new QTableView(this)),
      m_bar(new QToolBar(this)), m_actions(m_bar, *this) {
  m_model.SetPictures(m_pictures);
  connect(m_pictures, &CThumbnailCache::PictureReady, this, [this] { m_model.PicturesArrived(); });
  for (int id : {cmd::kPlaylistRemove, cmd::kPlaylistMoveUp, cmd::kPlaylistMoveDown, cmd::kPlaylistShuffle,
                 cmd::kLoopPlayback})
    m_actions.Add(id);
  m_bar->setIconSize(QSize(16, 16));
  m_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_bar);
  layout->addWidget(m_table);
  m_table->setModel(&m_model);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_table->verticalHeader()->hide();
  // One line a cell ("49 seconds", not "49" over "seconds"), shortened with an ellipsis.
  m_table->setWordWrap(false);
  m_table->setTextElideMode(Qt::ElideRight);
  m_table->installEventFilter(this);
  m_table->horizontalHeader()->setMinimumSectionSize(kWidths[0]);
  // A caption wider than its column keeps its start in view, the whole in its tooltip.
  m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Defaults, then stored widths, then the header; the resize signal is connected last, so setting
  // up the table saves nothing.
  SetDefaultColumnWidths();
  LoadColumnWidths();
  ApplyWidths();
  connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, &CVexmiraMediaPlayerView::OnSectionResized);
  m_table->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    // The menu is a temporary that lives until exec() returns, which is after the chosen action
    // has run.
    CreateContextMenu(this)->exec(m_table->viewport()->mapToGlobal(point));
  });
  connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { m_actions.Update(); });
  connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    const CDBRemotePlayerFile& entry = m_model.Entry(index.row());
    // An entry without an Item is not asked for by its ID; 0 lets the player go to the entry after
    // the current one.
    m_renderers.PlayFile(entry.Item ? entry.FileID : 0);
  });
  connect(&m_renderers, &CVexmiraMediaPlayerDevicesView::selectionChanged, this, [this] { PopulateView(); });
  // Asked at each update, so the renderer list sees the row count of the moment.
  m_renderers.SetPlaylistRows([this] { return m_model.rowCount(); });
  if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance()) app->PlaylistView = this;
  m_actions.Update();
}

// Without an open database the entries stay empty and the table is cleared, rather than showing
// the queues of an earlier selection.
void CVexmiraMediaPlayerView::PopulateView() {
  std::vector<std::unique_ptr<CDBRemotePlayerFile>> entries;
  if (CDB* db = MainDb()) db->GetRemotePlayerFiles(m_renderers.GetSelectedDevices(), entries);
  m_model.SetEntries(std::move(entries));
  m_actions.Update();
  m_renderers.Actions().Update();  // Start Playback asks for rows
}

void CVexmiraMediaPlayerView::SetDefaultColumnWidths() {
  std::copy(std::begin(kWidths), std::end(kWidths), m_widths.begin());
  // The header has columns only once the model is set; before that just m_widths is filled.
  // Applying does not save, so the profile keeps its widths until a column is next resized.
  if (m_table->horizontalHeader()->count() == CPlaylistModel::kColumns) ApplyWidths();
}

void CVexmiraMediaPlayerView::LoadColumnWidths() {
  const QString section = QString::fromLatin1(kWidthSection);
  for (int column = 0; column < CPlaylistModel::kColumns; ++column) {
    const int stored = CProfile::GetInt(section, WidthKey(column), kWidths[column]);
    // Widths from 0 to 1024 are taken as stored. For column 1 a stored 300 stays 300, while -5 or
    // 5000 falls back to its default of 170.
    m_widths[static_cast<size_t>(column)] = stored >= 0 && stored <= kMaxStoredWidth ? stored : kWidths[column];
  }
}

void CVexmiraMediaPlayerView::SaveColumnWidths() const {
  const QString section = QString::fromLatin1(kWidthSection);
  for (int column = 0; column < CPlaylistModel::kColumns; ++column)
    CProfile::WriteInt(section, WidthKey(column), m_widths[static_cast<size_t>(column)]);
}

void CVexmiraMediaPlayerView::ApplyWidths() {
  // setColumnWidth() reports each change through sectionResized at once. Without the flag, every
  // column set here would come back as a user's resize and write all widths to the profile.
  m_applyingWidths = true;
  for (int column = 0; column < CPlaylistModel::kColumns; ++column)
    m_table->setColumnWidth(column, m_widths[static_cast<size_t>(column)]);
  m_applyingWidths = false;
}

// The new width is kept; the rows and the selection stay as they are.
void CVexmiraMediaPlayerView::OnSectionResized(int column, int, int newWidth) {
  if (m_applyingWidths || column < 0 || column >= CPlaylistModel::kColumns) return;
  // A drag reports many steps and each new width saves every column, so a repeated width is
  // dropped here.
  if (m_widths[static_cast<size_t>(column)] == newWidth) return;
  m_widths[static_cast<size_t>(column)] = newWidth;
  SaveColumnWidths();
}

bool CVexmiraMediaPlayerView::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes Delete
  // arrive as an ordinary key press in the table, so a window-wide Delete shortcut does not fire
  // while the playlist has the focus.
  if (watched == m_table && event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The enabled states are those of the moment of the call, so a menu is made for each request and
// not reused. An entry that OnUpdateCommand does not know is shown disabled.
std::unique_ptr<QMenu> CVexmiraMediaPlayerView::CreateContextMenu(QWidget* parent) {
  auto menu = std::make_unique<QMenu>(parent);
  for (const CMenuEntry& entry : CMenuTable::PlaylistContextMenu()) {
    if (entry.kind == EMenuEntry::kSeparator) {
      menu->addSeparator();
      continue;
    }
    CCommandState state;
    const bool handled = OnUpdateCommand(entry.id, state);
    QAction* action = menu->addAction(CMenuTable::Text(entry));
    action->setData(entry.id);
    action->setEnabled(handled && state.enabled);
    // The ID is copied, since `entry` ends with the loop while the action is triggered later.
    connect(action, &QAction::triggered, this, [this, id = entry.id] {
      OnCommand(id);
      m_actions.Update();
    });
  }
  return menu;
}

// The selection model gives the rows in no useful order; Move() depends on them ascending.
std::vector<int> CVexmiraMediaPlayerView::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool CVexmiraMediaPlayerView::OnUpdateCommand(int id, CCommandState& state) {
  const int rows = m_model.rowCount();
  const size_t selected = SelectedRows().size();
  switch (id) {
    case cmd::kPlaylistRemove: state.enabled = selected > 0; return true;
    case cmd::kPlaylistClear: state.enabled = rows > 0; return true;
    case cmd::kPlaylistMoveUp:
    // With every row selected there is no other row to change places with: 3 of 3 disables the
    // moves, 2 of 3 allows them.
    case cmd::kPlaylistMoveDown: state.enabled = selected > 0 && static_cast<int>(selected) < rows; return true;
    case cmd::kPlaylistShuffle: state.enabled = rows > 1; return true;
    case cmd::kLoopPlayback:
    case cmd::kPlayerStopAll:
    case cmd::kPlayerPlay:
    case cmd::kPlayerStop:
    case cmd::kPlayerPause:
    case cmd::kPlayerResume:
    case cmd::kPlayerNext:
    case cmd::kPlayerPrevious: return m_renderers.OnUpdateCommand(id, state);
    default: return false;
  }
}

bool CVexmiraMediaPlayerView::OnCommand(int id) {
  CDB* db = MainDb();
  const std::vector<int64_t> devices = m_renderers.GetSelectedDevices();
  switch (id) {
    case cmd::kPlaylistRemove:
      // Goes through each pair of selected row and selected device. The reload must wait until the
      // loop is over, because it replaces the entries the row numbers refer to.
      for (int row : SelectedRows())
        for (int64_t device : devices)
          if (db && device > 0) db->DeleteRemotePlayerFiles(m_model.Entry(row).FileID, device);
      PopulateView();
      return true;
    case cmd::kPlaylistClear:
      for (int row = 0; row < m_model.rowCount(); ++row)
        for (int64_t device : devices)
          if (db && device > 0) db->DeleteRemotePlayerFiles(m_model.Entry(row).FileID, device);
      m_renderers.StopPlayers(devices);
      PopulateView();
      return true;
    case cmd::kPlaylistMoveUp: Move(true); return true;
    case cmd::kPlaylistMoveDown: Move(false); return true;
    case cmd::kPlaylistShuffle:
      for (int64_t device : devices)
        if (db && device > 0) db->ShuffleRemotePlayerFiles(device);
      PopulateView();
      return true;
    case cmd::kLoopPlayback:
    case cmd::kPlayerStopAll:
    case cmd::kPlayerPlay:
    case cmd::kPlayerStop:
    case cmd::kPlayerPause:
    case cmd::kPlayerResume:
    case cmd::kPlayerNext:
    case cmd::kPlayerPrevious: return m_renderers.OnCommand(id);
    default: return false;
  }
}

// Swaps each selected row with its neighbour, starting at the end the rows move towards, so that a
// block keeps its order. Moving rows 1 and 2 of A B C D up gives B A C D, then B C A D. Starting
// with row 2 would give A C B D, then C A B D: C moved twice and B not forward.
void CVexmiraMediaPlayerView::Move(bool up) {
  CDB* db = MainDb();
  std::vector<int> rows = SelectedRows();
  if (!up) std::reverse(rows.begin(), rows.end());
  std::vector<int64_t> remembered;
  // Works on the model's entries in place, then writes both orders of each swap.
  std::vector<const CDBRemotePlayerFile*> order;
  // These pointers are into the model and end with the PopulateView() below, which is why the
  // selection is remembered by file ID.
  for (int row = 0; row < m_model.rowCount(); ++row) order.push_back(&m_model.Entry(row));
  std::vector<int32_t> orders;
  // Order numbers by position, as the entries' own FileOrder goes stale after the first swap. With
  // A B C at 10, 20, 30, moving B and C up gives B 10 and A 20, then C 20 and A 30; A's own
  // FileOrder would still say 10.
  for (const auto* entry : order) orders.push_back(entry->FileOrder);
  for (int row : rows) {
    const int neighbour = up ? row - 1 : row + 1;
    // Noted before the edge test, so an entry that cannot move further is still selected
    // afterwards.
    remembered.push_back(order[static_cast<size_t>(row)]->FileID);
    if (neighbour < 0 || neighbour >= static_cast<int>(order.size())) continue;
    const auto* selected = order[static_cast<size_t>(row)];
    const auto* other = order[static_cast<size_t>(neighbour)];
    const int32_t selectedOrder = orders[static_cast<size_t>(row)], otherOrder = orders[static_cast<size_t>(neighbour)];
    if (db) {
      db->SetRemotePlayerFileOrder(other->FileID, other->DeviceID, selectedOrder);
      db->SetRemotePlayerFileOrder(selected->FileID, selected->DeviceID, otherOrder);
    }
    std::swap(order[static_cast<size_t>(row)], order[static_cast<size_t>(neighbour)]);  // orders stay with positions
  }
  PopulateView();
  m_table->clearSelection();
  for (int64_t file : remembered)
    if (const int row = m_model.FindRowByFileID(file); row >= 0)
      m_table->selectionModel()->select(m_model.index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
