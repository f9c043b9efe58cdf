// The Remote Player pane on fake players: the command table by transport
// state and selection, a refresh that keeps the selected renderer, and the
// queue edits of the playlist on the real main database.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <map>
#include <memory>

#include "ManagerDBEnv.h"
#include "ManagerTestEnv.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/player/PlayerPane.h"
#include "manager/shell/CommandIcons.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/MainFrame.h"
#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "manager/player/MarkupDelegate.h"
#include "manager/player/PlayerDirectory.h"
#include "manager/player/VexmiraMediaPlayerDevicesView.h"
#include "manager/player/VexmiraMediaPlayerView.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/Profile.h"
#include "manager/shell/Msg.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/ReportMarkup.h"

namespace cmd = vxm::cmd;

namespace {

// Exercises the renderer list and the playlist of the Remote Player pane with recording players
// and a real database. The fake directory supplies device rows, the renderers on the network and
// one fake player for each started device. The playlist is built on the renderer list and shows
// the queue of the renderer selected there, so tests fill a queue, select a renderer, send a
// command, and then read the player's recorded calls or the stored queue. The last test places the
// same pane in a main window and reaches the playlist through the options dialog.
class CFakePlayer : public IPlayerControl {
public:
  int TransportState() const override { return state; }
  bool MuteSupported() const override { return muteSupported; }
  bool IsMuted() override { return muted; }
  void PlayFile(int64_t fileId) override { calls.push_back("play " + std::to_string(fileId)); }
  void Stop() override { calls.push_back("stop"); }
  void Pause() override { calls.push_back("pause"); }
  void Resume() override { calls.push_back("resume"); }
  void Next() override { calls.push_back("next"); }
  void Previous() override { calls.push_back("previous"); }
  void Mute(bool mute) override { calls.push_back(mute ? "mute" : "unmute"); }
  int state = 1;
  bool muteSupported = true;
  bool muted = false;
  std::vector<std::string> calls;
};

// Keeps the known device rows apart from the renderers now on the network, so a test can have a
// device with a row but no renderer. The view brings the two together by UUID. Both members are
// public and may be changed between refreshes.
class CFakeDirectory : public IPlayerDirectory {
public:
  std::vector<std::unique_ptr<CDBDevice>> Devices() override {
    std::vector<std::unique_ptr<CDBDevice>> rows;
    for (const auto& [id, uuid] : rowsById) {
      auto row = std::make_unique<CDBDevice>();
      row->ID = id;
      row->DeviceUUID = uuid;
      row->IPAddress = "10.0.0." + std::to_string(id);
      row->DeviceFriendlyName = "Renderer " + std::to_string(id);
      rows.push_back(std::move(row));
    }
    return rows;
  }
  std::vector<SRenderer> Renderers() override { return renderers; }
  std::string DefinitionName(const std::string&) override { return "Generic"; }
  IPlayerControl* Player(int64_t deviceId, bool start) override {
    auto it = players.find(deviceId);
    // A player is created once and then kept, so the calls it recorded survive later lookups.
    // Without `start` an unknown device gives null.
    if (it == players.end() && start) it = players.emplace(deviceId, std::make_unique<CFakePlayer>()).first;
    return it == players.end() ? nullptr : it->second.get();
  }
  std::map<int64_t, std::string> rowsById;
  std::vector<SRenderer> renderers;
  std::map<int64_t, std::unique_ptr<CFakePlayer>> players;
};

class PlayerViewsTest : public CManagerTestEnv {
protected:
  void SetUp() override {
    CManagerTestEnv::SetUp();
    CDBFuncs::ResetForTest();
    m_db = CDB::GetDB(false);
    ASSERT_TRUE(m_db && m_db->IsOpen());
    // The application object has to exist before the views, which enter themselves in its
    // RendererView and PlaylistView.
    m_app = std::make_unique<CVexmiraMediaApp>(QStringLiteral("/tmp/VexmiraMedia"));
    // Device 3 has a row but no renderer, and device 1's UUID differs in case between the two
    // lists, so matching must ignore case.
    m_directory.rowsById = {{1, "uuid-a"}, {2, "uuid-b"}, {3, "uuid-gone"}};
    m_directory.renderers = {{"UUID-A", "10.0.0.1"}, {"uuid-b", "10.0.0.2"}};
    m_renderers = std::make_unique<CVexmiraMediaPlayerDevicesView>(m_directory, nullptr);
    m_playlist = std::make_unique<CVexmiraMediaPlayerView>(*m_renderers, nullptr);
    // The model testers are attached before the first PopulateView, so that filling the list is
    // checked as well as later changes.
    m_testers.push_back(std::make_unique<QAbstractItemModelTester>(&m_renderers->Model()));
    m_testers.push_back(std::make_unique<QAbstractItemModelTester>(&m_playlist->Model()));
    m_renderers->PopulateView();
  }
  // Goes backwards through SetUp: the testers watch the views' models, and the playlist refers to
  // the renderer list, so each goes before what it depends on.
  void TearDown() override {
    m_testers.clear();
    m_playlist.reset();
    m_renderers.reset();
    m_app.reset();
    CDBFuncs::ResetForTest();
    CManagerTestEnv::TearDown();
  }
  // Replaces the selection with the given rows of the renderer list. An empty list leaves nothing
  // selected, and exactly one row makes the playlist show that renderer's queue.
  void Select(std::initializer_list<int> rows) {
    QTableView* table = m_renderers->Table();
    table->clearSelection();
    for (int row : rows)
      table->selectionModel()->select(m_renderers->Model().index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  void SelectPlaylist(std::initializer_list<int> rows) {
    QTableView* table = m_playlist->Table();
    table->clearSelection();
    for (int row : rows)
      table->selectionModel()->select(m_playlist->Model().index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Adds a file and its queue entry straight to the database and returns the file's ID. Tests call
  // it before selecting the renderer, since it is the selection that loads the queue into the
  // playlist.
  int64_t AddQueued(int64_t device, const std::string& title, int order) {
    CDBStatement insert(m_db->Handle(), "INSERT INTO Files (Type, Path, Title, SortTitle) VALUES (10, ?1, ?2, ?2)");
    insert.BindText(1, "/media/" + title + ".mp3");
    insert.BindText(2, title);
    // 101 is SQLITE_DONE: the insert ran to its end. The row ID read next is only meaningful after
    // that.
    EXPECT_EQ(insert.Step(), 101);
    const int64_t id = sqlite3_last_insert_rowid(m_db->Handle());
    EXPECT_TRUE(m_db->AddRemotePlayerFile(id, device, order));
    return id;
  }
  // The titles of a device's queue in FileOrder.
  std::string Queue(int64_t device) {
    // Each title is followed by a space, the last one too, so a queue of two reads "a b " and an
    // empty queue gives an empty string. It reads the database, not the model, and so proves that
    // an edit was stored.
    std::string text;
    CDBStatement st(m_db->Handle(),
                    "SELECT Title FROM RemotePlayerFiles JOIN Files ON Files.ID=FileID WHERE DeviceID=?1 "
                    "ORDER BY FileOrder");
    st.BindInt64(1, device);
    while (st.Step() == 100) text += st.ColumnText(0) + " ";
    return text;
  }
  bool Enabled(int id) {
    CCommandState state;
    // A command the view does not handle counts as disabled, whatever the state says.
    return m_renderers->OnUpdateCommand(id, state) && state.enabled;
  }

  CDB* m_db = nullptr;
  std::unique_ptr<CVexmiraMediaApp> m_app;
  CFakeDirectory m_directory;
  std::unique_ptr<CVexmiraMediaPlayerDevicesView> m_renderers;
  std::unique_ptr<CVexmiraMediaPlayerView> m_playlist;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
};

TEST_F(PlayerViewsTest, RowsAreTheDevicesOnTheNetworkEachWithItsPlayer) {
  ASSERT_EQ(m_renderers->Model().rowCount(), 2);  // "uuid-gone" is not on the network
  EXPECT_EQ(m_renderers->Model().index(0, 1).data().toString(), QStringLiteral("Renderer 1, IP: 10.0.0.1, Generic"));
  // The refresh in SetUp started these; the device without a renderer got no player.
  EXPECT_EQ(m_directory.players.size(), 2u);
  EXPECT_EQ(m_app->RendererView, m_renderers.get());
  EXPECT_EQ(m_app->PlaylistView, m_playlist.get());
}

TEST_F(PlayerViewsTest, CommandsFollowTheTransportStateAndTheSelection) {
  // Device 1 needs a queued file, or Play would be disabled in every case below.
  AddQueued(1, "one", 1);
  const int all[] = {cmd::kPlayerPlay, cmd::kPlayerStop, cmd::kPlayerPause, cmd::kPlayerResume,
                     cmd::kPlayerPrevious, cmd::kPlayerNext, cmd::kPlayerMute, cmd::kPlayerStopAll};
  // `state` is the transport state named by the case: 1 stopped, 2 playing, 3 transitioning, 4
  // paused, 5 no media. `enabled` is the complete set expected, so a command missing from it must
  // be off. Stop All stands in each set because it depends on neither selection nor state.
  const struct {
    const char* name;
    std::initializer_list<int> rows;
    int state;
    bool muteSupported;
    std::set<int> enabled;
  } kCases[] = {
      {"nothing selected", {}, 1, true, {cmd::kPlayerStopAll}},
      {"two selected", {0, 1}, 2, true, {cmd::kPlayerStopAll}},
      {"stopped", {0}, 1, true, {cmd::kPlayerPlay, cmd::kPlayerStop, cmd::kPlayerMute, cmd::kPlayerStopAll}},
      {"playing", {0}, 2, true,
       {cmd::kPlayerPlay, cmd::kPlayerStop, cmd::kPlayerPause, cmd::kPlayerResume, cmd::kPlayerPrevious,
        cmd::kPlayerNext, cmd::kPlayerMute, cmd::kPlayerStopAll}},
      {"paused", {0}, 4, true,
       {cmd::kPlayerPlay, cmd::kPlayerStop, cmd::kPlayerPause, cmd::kPlayerResume, cmd::kPlayerMute,
        cmd::kPlayerStopAll}},
      {"transitioning, no mute", {0}, 3, false, {cmd::kPlayerPlay, cmd::kPlayerResume, cmd::kPlayerStopAll}},
      {"no media", {0}, 5, true,
       {cmd::kPlayerPlay, cmd::kPlayerStop, cmd::kPlayerResume, cmd::kPlayerMute, cmd::kPlayerStopAll}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // All players get the same state, so with two rows selected it is the number of rows, not a
    // state, that turns the commands off.
    for (auto& [id, player] : m_directory.players) {
      player->state = c.state;
      player->muteSupported = c.muteSupported;
    }
    Select(c.rows);
    for (int id : all) EXPECT_EQ(Enabled(id), c.enabled.count(id) > 0) << id;
  }
  // Start Playback needs rows in the playlist.
  Select({1});
  // Device 2 is stopped, which would allow Play, but nothing is queued for it.
  for (auto& [id, player] : m_directory.players) player->state = 1;
  EXPECT_FALSE(Enabled(cmd::kPlayerPlay));
  // Each command reaches the selected renderer's player only.
  Select({0});
  for (int id : {cmd::kPlayerPlay, cmd::kPlayerPause, cmd::kPlayerResume, cmd::kPlayerNext, cmd::kPlayerPrevious,
                 cmd::kPlayerMute, cmd::kPlayerUnmute, cmd::kPlayerStop})
    EXPECT_TRUE(m_renderers->OnCommand(id));
  // Play from the renderer list passes file ID 0, naming no particular file; a double click in the
  // playlist passes the ID of its row.
  EXPECT_EQ(m_directory.players[1]->calls, (std::vector<std::string>{"play 0", "pause", "resume", "next", "previous",
                                                                      "mute", "unmute", "stop"}));
  EXPECT_TRUE(m_directory.players[2]->calls.empty());
  EXPECT_TRUE(m_renderers->OnCommand(cmd::kPlayerStopAll));
  // Stop All is the first call to reach the second player, although only the first renderer is
  // selected.
  EXPECT_EQ(m_directory.players[2]->calls, std::vector<std::string>{"stop"});
}

TEST_F(PlayerViewsTest, RefreshKeepsTheSelectedRendererByUuid) {
  Select({1});
  // The refresh has to find device 2 again although its UUID now comes in capitals and another
  // device has joined the list.
  m_directory.rowsById = {{5, "uuid-new"}, {1, "uuid-a"}, {2, "UUID-B"}};
  m_directory.renderers.push_back({"uuid-new", "10.0.0.5"});
  m_renderers->PopulateView();
  ASSERT_EQ(m_renderers->Model().rowCount(), 3);
  EXPECT_EQ(m_renderers->GetSelectedDevices(), std::vector<int64_t>{2});
}

TEST_F(PlayerViewsTest, PlaylistEditsChangeTheQueues) {
  for (int i = 0; i < 4; ++i) AddQueued(1, "t" + std::to_string(i), i + 1);
  Select({0});
  ASSERT_EQ(m_playlist->Model().rowCount(), 4);
  // The cases share one queue, each starting from what the one before left, so their order
  // matters. Moving rows 1 and 2 of "t0 t1 t2 t3" up gives "t1 t2 t0 t3"; moving rows 0 and 1 of
  // that down restores the first order, and removing row 1 then takes out t1.
  const struct {
    const char* name;
    std::initializer_list<int> rows;
    int command;
    const char* queue;
  } kCases[] = {
      {"up: the top stays", {0}, cmd::kPlaylistMoveUp, "t0 t1 t2 t3 "},
      {"up: two rows", {1, 2}, cmd::kPlaylistMoveUp, "t1 t2 t0 t3 "},
      {"down: the bottom stays", {3}, cmd::kPlaylistMoveDown, "t1 t2 t0 t3 "},
      {"down: two rows", {0, 1}, cmd::kPlaylistMoveDown, "t0 t1 t2 t3 "},
      {"remove", {1}, cmd::kPlaylistRemove, "t0 t2 t3 "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SelectPlaylist(c.rows);
    EXPECT_TRUE(m_playlist->OnCommand(c.command));
    EXPECT_EQ(Queue(1), c.queue);
  }
  // The moved rows stay selected.
  SelectPlaylist({1, 2});
  // The queue is "t0 t2 t3" here, so t2 and t3 move up together past t0, keeping their own order.
  m_playlist->OnCommand(cmd::kPlaylistMoveUp);
  EXPECT_EQ(Queue(1), "t2 t3 t0 ");
  EXPECT_EQ(m_playlist->Table()->selectionModel()->selectedRows().size(), 2);
  // Shuffle keeps the entries; Clear empties the queue and stops the renderer.
  EXPECT_TRUE(m_playlist->OnCommand(cmd::kPlaylistShuffle));
  // The order after a shuffle cannot be foretold, so only the number of rows is checked.
  EXPECT_EQ(m_playlist->Model().rowCount(), 3);
  EXPECT_TRUE(m_playlist->OnCommand(cmd::kPlaylistClear));
  EXPECT_EQ(Queue(1), "");
  // The single "stop" comes from Clear; moving, removing and shuffling sent nothing to the player.
  EXPECT_EQ(m_directory.players[1]->calls, std::vector<std::string>{"stop"});
  // Shuffle needs two rows, Move needs a selection that is not everything.
  CCommandState state;
  // The queue is empty by now, which is below the two rows that Shuffle needs.
  m_playlist->OnUpdateCommand(cmd::kPlaylistShuffle, state);
  EXPECT_FALSE(state.enabled);
}

TEST_F(PlayerViewsTest, PlayingEntryIsShownAndDoubleClickPlaysIt) {
  const int64_t first = AddQueued(2, "a", 1), second = AddQueued(2, "b", 2);
  Select({1});
  ASSERT_EQ(m_playlist->Model().rowCount(), 2);
  // Status 2 marks the playing entry, which the model shows through a green text colour. Other
  // rows return no colour at all and so keep the table's own.
  m_playlist->SetFileStatus(second, 2);
  EXPECT_EQ(m_playlist->Model().index(1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0xAA, 0));
  EXPECT_FALSE(m_playlist->Model().index(0, 1).data(Qt::ForegroundRole).isValid());
  // Marking the first file takes the mark off the second without a status being sent for that one:
  // one entry at most is shown as playing.
  m_playlist->SetFileStatus(first, 2);
  EXPECT_FALSE(m_playlist->Model().index(1, 1).data(Qt::ForegroundRole).isValid());
  // The signal is emitted directly, so no mouse position or visible window is needed. Row 1 holds
  // the second file.
  Q_EMIT m_playlist->Table()->doubleClicked(m_playlist->Model().index(1, 1));
  EXPECT_EQ(m_directory.players[2]->calls, std::vector<std::string>{"play " + std::to_string(second)});
}

TEST_F(PlayerViewsTest, ColumnWidthsPersistAndOutOfRangeValuesFallBack) {
  const QString section = QString::fromLatin1(CVexmiraMediaPlayerView::kWidthSection);
  // Stored before the view is built, as the constructor reads the widths. 2000 and -3 are out of
  // range and fall back to 170 and 80, while 95 is accepted.
  CProfile::WriteInt(section, QStringLiteral("columnWidth_1"), 2000);
  CProfile::WriteInt(section, QStringLiteral("columnWidth_2"), 95);
  CProfile::WriteInt(section, QStringLiteral("columnWidth_4"), -3);
  auto view = std::make_unique<CVexmiraMediaPlayerView>(*m_renderers, nullptr);
  // Columns 0, 3 and 6 have nothing stored and show their defaults.
  const struct {
    int column, width;
  } kCases[] = {{0, 16}, {1, 170}, {2, 95}, {3, 60}, {4, 80}, {6, 110}};
  for (const auto& c : kCases) {
    EXPECT_EQ(view->ColumnWidth(c.column), c.width) << c.column;
    EXPECT_EQ(view->Table()->columnWidth(c.column), c.width) << c.column;
  }
  // A resize by the user writes all seven widths; the next view reads them.
  view->Table()->horizontalHeader()->resizeSection(3, 77);
  EXPECT_EQ(CProfile::GetInt(section, QStringLiteral("columnWidth_3"), 0), 77);
  // The unusable 2000 has been replaced by the width really in use, because resizing column 3
  // stored the others too.
  EXPECT_EQ(CProfile::GetInt(section, QStringLiteral("columnWidth_1"), 0), 170);
  // The new view is constructed before the assignment destroys the old one, so the width must have
  // been stored at the resize, not on closing.
  view = std::make_unique<CVexmiraMediaPlayerView>(*m_renderers, nullptr);
  EXPECT_EQ(view->Table()->columnWidth(3), 77);
  EXPECT_EQ(view->Table()->columnWidth(2), 95);
  // Column 2 goes from its stored 95 to its default of 70, and column 3 from 77 to 60.
  view->SetDefaultColumnWidths();
  EXPECT_EQ(view->Table()->columnWidth(3), 60);
  EXPECT_EQ(view->Table()->columnWidth(2), 70);
}

TEST_F(PlayerViewsTest, EachRefreshLogsWhetherAPlayerStartsOrRunsAlready) {
  // SetUp has already refreshed once, which started both players. The second refresh must find
  // them running, so the "Starting" count stays at 1 and "Found" goes from 0 to 1.
  EXPECT_EQ(LogCount("Starting: uuid-a (10.0.0.1) 1"), 1);
  EXPECT_EQ(LogCount("Found: uuid-a"), 0);
  m_renderers->PopulateView();
  EXPECT_EQ(LogCount("Starting: uuid-a"), 1);
  EXPECT_EQ(LogCount("Found: uuid-a (10.0.0.1) 1"), 1);
  EXPECT_EQ(LogCount("Found: uuid-b (10.0.0.2) 2"), 1);
  // A device that is not on the network is neither started nor found.
  EXPECT_EQ(LogCount("uuid-gone (10.0.0.3) 3"), 0);
}

TEST_F(PlayerViewsTest, RendererTitleIsEscapedMarkup) {
  EXPECT_EQ(m_renderers->Model().index(0, 1).data(CMarkupDelegate::kMarkupRole).toString(),
            QStringLiteral("<TextBlock Padding='2,0,2,0'><Bold>Renderer 1</Bold>, IP: <Bold>10.0.0.1</Bold>, "
                           "Generic</TextBlock>"));
  // The characters special to markup are escaped in the name and in the definition alike. An empty
  // name is replaced by message 484, while an empty definition just leaves nothing after the last
  // comma.
  const struct {
    QString name, definition, expected;
  } kCases[] = {
      {"Tom's <TV> & Co", "A&B", "<Bold>Tom&apos;s &lt;TV&gt; &amp; Co</Bold>, IP: <Bold>1.2.3.4</Bold>, A&amp;B"},
      {"", "", "<Bold>" + CMsg(484).Text() + "</Bold>, IP: <Bold>1.2.3.4</Bold>, "},
  };
  EXPECT_GE(m_renderers->Table()->columnWidth(1), 500);
  for (const auto& c : kCases) {
    const QString markup = CRendererListModel::Markup({1, "u", c.name, "1.2.3.4", c.definition});
    EXPECT_TRUE(markup.contains(c.expected)) << markup.toStdString();
    // The text must also parse as markup: a bare "&" or "<" from a device's name would break it.
    EXPECT_TRUE(ConvertMarkup(markup, false).ok);
  }
}

TEST_F(PlayerViewsTest, DeleteKeyStaysWithThePlaylist) {
  // Qt sends ShortcutOverride before it looks for a matching shortcut. A widget that accepts it
  // gets the key as an ordinary key press, so Delete acts on the playlist and not on a shortcut of
  // the window, while other keys such as A are left alone.
  for (const auto& [key, kept] : {std::pair{Qt::Key_Delete, true}, std::pair{Qt::Key_A, false}}) {
    QKeyEvent event(QEvent::ShortcutOverride, key, Qt::NoModifier);
    // Qt events start out accepted, so without this the A case would look as if the table had
    // taken the key.
    event.ignore();
    QCoreApplication::sendEvent(m_playlist->Table(), &event);
    EXPECT_EQ(event.isAccepted(), kept) << key;
  }
}

TEST_F(PlayerViewsTest, ContextMenuEntriesFollowTheCommandRules) {
  AddQueued(1, "a", 1);
  AddQueued(1, "b", 2);
  // Collects the command IDs, kept in each action's data, of the enabled entries in menu order.
  // Comparing whole vectors therefore checks the order of the entries as well as their state. A
  // new menu is built each time, so it reflects the selection and player state of that moment.
  const auto enabledIds = [this] {
    std::vector<int> ids;
    std::unique_ptr<QMenu> menu = m_playlist->CreateContextMenu(nullptr);
    for (QAction* action : menu->actions())
      if (!action->isSeparator() && action->isEnabled()) ids.push_back(action->data().toInt());
    return ids;
  };
  Select({1});  // an empty queue
  EXPECT_EQ(enabledIds(), (std::vector<int>{cmd::kPlayerStopAll}));
  Select({0});
  // Playing is what brings in Pause, Previous and Next. Remove and the two moves are still
  // missing, as no playlist row is selected.
  m_directory.players[1]->state = 2;
  EXPECT_EQ(enabledIds(), (std::vector<int>{cmd::kPlaylistClear, cmd::kPlayerPlay, cmd::kPlayerPause,
                                            cmd::kPlayerStopAll, cmd::kPlayerPrevious, cmd::kPlayerNext,
                                            cmd::kPlaylistShuffle}));
  SelectPlaylist({1});
  // With one of the two rows selected, Remove and both moves join the entries.
  EXPECT_EQ(enabledIds(), (std::vector<int>{cmd::kPlaylistRemove, cmd::kPlaylistClear, cmd::kPlayerPlay,
                                            cmd::kPlayerPause, cmd::kPlayerStopAll, cmd::kPlayerPrevious,
                                            cmd::kPlayerNext, cmd::kPlaylistMoveUp, cmd::kPlaylistMoveDown,
                                            cmd::kPlaylistShuffle}));
  // The menu carries the command out.
  std::unique_ptr<QMenu> menu = m_playlist->CreateContextMenu(nullptr);
  // Remove is the first entry, as the list above shows, and row 1 is selected, so "b" goes and "a"
  // remains.
  menu->actions().first()->trigger();
  EXPECT_EQ(Queue(1), "a ");
}

}  // namespace

namespace {

// The playlist shows ranking and parental rating as the item list does, and
// both lists their pictures.
TEST_F(PlayerViewsTest, PlaylistCellsAreTheItemListsAndBothListsHavePictures) {
  const int64_t rated = AddQueued(1, "rated", 1), plain = AddQueued(1, "plain", 2);
  // The ratings are written before the renderer is selected, so the playlist loads them together
  // with the queue. The other file keeps both columns unset.
  ASSERT_EQ(CDBFuncs::SQLExecute(m_db->Handle(),
                                 ("UPDATE Files SET Rating=7, Parental=2 WHERE ID=" + std::to_string(rated)).c_str()),
            SQLITE_DONE);
  Select({0});
  const CPlaylistModel& model = m_playlist->Model();
  ASSERT_EQ(model.rowCount(), 2);
  // Rows are looked up by file ID, so the test does not rely on the playlist's order.
  const int row = model.FindRowByFileID(rated), other = model.FindRowByFileID(plain);
  EXPECT_EQ(model.index(row, 3).data().toString(), QStringLiteral("7 / 10"));
  EXPECT_EQ(model.index(row, 4).data().toString(), QString::fromStdString(CDBFuncs::GetParentalRatingName(2)));
  EXPECT_FALSE(model.index(other, 3).data().isValid());  // no ranking: an empty cell, not 0
  EXPECT_FALSE(model.index(other, 4).data().isValid());
  // The casts give both models one pointer type, which the braced list needs for its type to be
  // deduced.
  for (const QAbstractItemModel* list : {static_cast<const QAbstractItemModel*>(&model),
                                         static_cast<const QAbstractItemModel*>(&m_renderers->Model())}) {
    const QImage picture = list->index(0, 0).data(Qt::DecorationRole).value<QImage>();
    EXPECT_FALSE(picture.isNull());
    // The picture has to fit the first column, whose default width in the playlist is 16.
    EXPECT_LE(picture.width(), 16);
  }
}

// Widening a column keeps the rows and the selection; the width is kept.
TEST_F(PlayerViewsTest, AColumnResizeKeepsTheRowsAndTheSelection) {
  for (int i = 0; i < 3; ++i) AddQueued(1, "t" + std::to_string(i), i + 1);
  Select({0});
  SelectPlaylist({1, 2});
  // A model reset would discard the selection. The spy is created after the queue was loaded, so
  // only the resizes could add to its count.
  QSignalSpy resets(&m_playlist->Model(), &QAbstractItemModel::modelReset);
  // Several steps in a row, as when dragging a header's edge; each one is a resize of its own, and
  // the last, 180, must be the width stored.
  for (int width : {120, 150, 180}) m_playlist->Table()->horizontalHeader()->resizeSection(1, width);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(m_playlist->Table()->selectionModel()->selectedRows().size(), 2);
  EXPECT_EQ(CProfile::GetInt(QString::fromLatin1(CVexmiraMediaPlayerView::kWidthSection),
                             QStringLiteral("columnWidth_1"), 0),
            180);
}

TEST_F(PlayerViewsTest, LoopPlaybackHasAPictureOfItsOwn) {
  // QIcon has no comparison of its own, so the icons are rendered at 16 by 16 and compared as
  // images.
  const QImage loop = CCommandIcons::Icon(cmd::kLoopPlayback).pixmap(16, 16).toImage();
  const QImage refresh = CCommandIcons::Icon(cmd::kPlayerRefresh).pixmap(16, 16).toImage();
  // Needed before the comparisons: a missing picture would differ from the others and pass as one
  // of its own.
  ASSERT_FALSE(loop.isNull());
  EXPECT_NE(loop, refresh);
  EXPECT_NE(loop, CCommandIcons::Icon(cmd::kRefresh).pixmap(16, 16).toImage());
}

// The pane in the main window on fake players.
class CPaneViews : public CFakeViews {
public:
  // Only a reference is kept, so the directory has to outlive the views object and the window
  // using it.
  explicit CPaneViews(IPlayerDirectory& directory) : m_directory(directory) {}
  QWidget* CreatePlayerFrame(QWidget* parent) override { return CreatePlayerPane(m_directory, nullptr, parent); }

private:
  IPlayerDirectory& m_directory;
};

class PlayerPaneInFrameTest : public CManagerDBEnv {};

// Reset Columns on the General page of the options puts the playlist's columns back.
TEST_F(PlayerPaneInFrameTest, ResetColumnsReachesThePlaylist) {
  // Declaration order matters here: application, directory, views and setup come before the frame,
  // so the frame is destroyed first, while what it points to still exists.
  CVexmiraMediaApp app(QCoreApplication::applicationFilePath());
  CFakeDirectory directory;
  directory.rowsById = {{1, "uuid-a"}};
  directory.renderers = {{"uuid-a", "10.0.0.1"}};
  CPaneViews views(directory);
  CMainFrameSetup setup;
  setup.views = &views;
  setup.service = &Service;
  setup.serverProgram = QString::fromStdString(Root() + "no-server");
  CMainFrame frame(setup);
  frame.show();
  // Opening the pane is what creates the playlist, which then enters itself in the application's
  // PlaylistView.
  frame.Commands().Execute(cmd::kPaneRemotePlayer);
  auto* playlist = dynamic_cast<CVexmiraMediaPlayerView*>(app.PlaylistView.data());
  ASSERT_NE(playlist, nullptr);
  playlist->Table()->horizontalHeader()->resizeSection(1, 300);
  playlist->Table()->horizontalHeader()->resizeSection(5, 40);
  ASSERT_EQ(playlist->Table()->columnWidth(1), 300);
  // Set only when the button was found and clicked, so a changed label or page makes the test fail
  // at once rather than at the widths.
  bool clicked = false;
  // Registered before the options command runs, because the dialog is handled while that command
  // is still executing.
  OnNextDialog<CPSOptions>([&clicked](CPSOptions& sheet) {
    sheet.SetActivePage(0);  // General
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
      if (button->text() == CMsg(48111).Text()) {
        QTest::mouseClick(button, Qt::LeftButton);
        clicked = true;
      }
    // Closes the dialog, letting the options command return to the test.
    sheet.accept();
  });
  frame.Commands().Execute(cmd::kOptions);
  ASSERT_TRUE(clicked);
  // Both directions are covered: the widened column shrinks from 300 to 170 and the narrowed one
  // grows from 40 to 80.
  EXPECT_EQ(playlist->Table()->columnWidth(1), 170);
  EXPECT_EQ(playlist->Table()->columnWidth(5), 80);
}

}  // namespace
