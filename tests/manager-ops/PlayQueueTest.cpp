// Renderer play queues on files stored by the library's own code: adding,
// orders, walking both ways with wrap-round, shuffling, listing several
// renderers, and the clean-up at the manager's start.
#include <algorithm>
#include <functional>
#include <thread>

#include "ManagerOpsEnv.h"
#include "core/db/DBQuery.h"
#include "core/library/DBRemotePlayerFile.h"
#include <atomic>
#include <set>

namespace {

// The number 7 is repeated in the SQL text of the shuffle and walker tests, and 8 in the row that
// the listing test inserts by hand, so a change here must be made there too.
constexpr int64_t kTv = 7;
constexpr int64_t kRadio = 8;

// Tests name files by their index 0 to 4 in m_files, so the expected strings hold whatever IDs the
// library hands out.
class PlayQueueTest : public CManagerOpsTest {
protected:
  void SetUp() override {
    CManagerOpsTest::SetUp();
    const int64_t folder = AddFolder(1, "Media");
    for (int i = 0; i < 5; ++i) m_files.push_back(AddFile(folder, 10, "song " + std::to_string(i)));
  }
  // The queue's file numbers (index in m_files) in order, "s" marking a playing entry.
  std::string Queue(int64_t device) {
    std::string text;
    // Reads the table itself and not GetRemotePlayerFiles, so rows whose file has left the library
    // show up as well.
    CDBStatement st(Main().Handle(),
                    "SELECT FileID, FileStatus, FileOrder FROM RemotePlayerFiles WHERE DeviceID=?1 ORDER BY FileOrder");
    st.BindInt64(1, device);
    while (st.Step() == SQLITE_ROW) {
      const auto at = std::find(m_files.begin(), m_files.end(), st.ColumnInt64(0));
      // File 1 playing at order 2 gives "1s@2 ". An ID missing from m_files gives the index 5, and
      // an empty queue the empty string.
      text += std::to_string(at - m_files.begin()) + (st.ColumnInt(1) == 2 ? "s" : "") + "@" +
              std::to_string(st.ColumnInt(2)) + " ";
    }
    return text;
  }
  // Where the walk from file index `from` (-1: none, 9: not queued) goes: "file index/current order".
  std::string Step(int64_t device, int from, bool forward) {
    std::unique_ptr<CDBItemFile> item;
    int64_t found = -1, order = -1;
    // 999 has to be an ID that no queued file has. Index 4 tests the same branch with a real file
    // that was not added.
    const int64_t current = from < 0 ? 0 : from >= 5 ? 999 : m_files[static_cast<size_t>(from)];
    Main().GetRemotePlayerAdjacentFile(device, item, current, forward, found, order);
    // The order is printed even without an item: "none/0" shows that the preset -1 was
    // overwritten.
    if (!item) return "none/" + std::to_string(order);
    EXPECT_EQ(item->ID, found);
    const auto at = std::find(m_files.begin(), m_files.end(), found);
    // This order belongs to the entry the walk started from, not to the one it reached: from file
    // 2 at order 3 the walk wraps to file 0 and gives "0/3".
    return std::to_string(at - m_files.begin()) + "/" + std::to_string(order);
  }
  void Add(int64_t device, int index) {
    const int64_t order = Main().GetRemotePlayerNextOrder(device);
    EXPECT_TRUE(Main().AddRemotePlayerFile(m_files[static_cast<size_t>(index)], device, static_cast<int32_t>(order)));
  }
  std::vector<int64_t> m_files;
};

TEST_F(PlayQueueTest, OrdersWalksAndEdits) {
  // The cases run from top to bottom on one database, and each starts with the queues the previous
  // ones left. Moving, adding or removing a case changes what the later ones must expect.
  const struct {
    const char* name;
    std::function<std::string()> run;
    const char* expected;
  } cases[] = {
      {"empty queue: next order 1", [&] { return std::to_string(Main().GetRemotePlayerNextOrder(kTv)); }, "1"},
      {"empty queue: nothing found", [&] { return Step(kTv, -1, true); }, "none/0"},
      {"three added in turn", [&] { Add(kTv, 0); Add(kTv, 1); Add(kTv, 2); return Queue(kTv); }, "0@1 1@2 2@3 "},
      {"adding a queued file changes nothing",
       [&] {
         // The status is set first, so that adding the file again with order 9 would show if it
         // overwrote either the status or the order.
         Main().SetRemotePlayerFileStatus(m_files[1], kTv, 2);
         Main().AddRemotePlayerFile(m_files[1], kTv, 9);
         return Queue(kTv);
       },
       "0@1 1s@2 2@3 "},
      {"forward", [&] { return Step(kTv, 0, true); }, "1/1"},
      {"forward from the last wraps to the first", [&] { return Step(kTv, 2, true); }, "0/3"},
      {"backward", [&] { return Step(kTv, 2, false); }, "1/3"},
      {"backward from the first wraps to the last", [&] { return Step(kTv, 0, false); }, "2/1"},
      {"no current file: the first, both ways",
       [&] { return Step(kTv, -1, true) + " " + Step(kTv, -1, false); }, "0/0 0/0"},
      {"a file not in the queue: the first, both ways",
       [&] { return Step(kTv, 9, true) + " " + Step(kTv, 4, false); }, "0/0 0/0"},
      {"orders with a gap: next after 1 and 5 is 6",
       [&] {
         // Leaves orders 1 and 5. The next order 6 proves it is the highest plus one; the count
         // plus one would give 3.
         Main().DeleteRemotePlayerFiles(m_files[1], kTv);
         Main().SetRemotePlayerFileOrder(m_files[2], kTv, 5);
         return Queue(kTv) + std::to_string(Main().GetRemotePlayerNextOrder(kTv));
       },
       "0@1 2@5 6"},
      {"order of a file", [&] {
         return std::to_string(Main().GetRemotePlayerFileOrder(kTv, m_files[2])) + "," +
                std::to_string(Main().GetRemotePlayerFileOrder(kTv, m_files[4]));
       },
       "5,0"},
      {"a queue of one returns it both ways",
       [&] {
         Add(kRadio, 3);
         return Step(kRadio, 3, true) + " " + Step(kRadio, 3, false);
       },
       "3/1 3/1"},
      {"status of an entry that is not there", [&] { return std::to_string(Main().SetRemotePlayerFileStatus(m_files[4], kTv, 2)); },
       "0"},
      {"the file in every queue",
       [&] {
         // The radio now holds 3@1 and 0@2. Device 0 in the delete stands for every queue, so file
         // 0 must leave both.
         Add(kRadio, 0);
         Main().DeleteRemotePlayerFiles(m_files[0], 0);
         return Queue(kTv) + "| " + Queue(kRadio);
       },
       "2@5 | 3@1 "},
      {"a device's whole queue", [&] { Main().DeleteRemotePlayerFiles(0, kRadio); return Queue(kRadio); }, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

TEST_F(PlayQueueTest, ShuffleGivesOrdersOneToNAndKeepsStatuses) {
  for (int i = 0; i < 5; ++i) Add(kTv, i);
  Add(kRadio, 0);
  Main().SetRemotePlayerFileStatus(m_files[3], kTv, 2);
  std::set<std::string> seen;
  // Five entries have 120 orders. If all were equally likely, twenty equal rounds would be
  // practically impossible, so asking for more than one distinct result below does not fail by
  // chance.
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(Main().ShuffleRemotePlayerFiles(kTv));
    EXPECT_EQ(Column(Main(), "SELECT FileOrder FROM RemotePlayerFiles WHERE DeviceID=7 ORDER BY FileOrder"),
              (std::vector<int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Number(Main(), "SELECT FileStatus FROM RemotePlayerFiles WHERE DeviceID=7 AND FileID=" +
                                 std::to_string(m_files[3])),
              2);
    seen.insert(Queue(kTv));
  }
  EXPECT_GT(seen.size(), 1u);
  EXPECT_EQ(Queue(kRadio), "0@1 ");
  EXPECT_TRUE(Main().ShuffleRemotePlayerFiles(99));  // an empty queue stays empty

  // Another program holds the file: the shuffle fails, logged, and the queue stays as it was.
  const std::string before = Queue(kTv);
  // A second connection takes the lock, since a transaction on Main() itself would not stand in
  // the shuffle's way.
  CRawDB other(CDB::DatabaseFolder(false) + CDB::kFileName);
  ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  EXPECT_FALSE(Main().ShuffleRemotePlayerFiles(kTv));
  // Released before the queue is read again, so that the comparison does not depend on reading a
  // locked database.
  other.Exec("ROLLBACK");
  EXPECT_EQ(Queue(kTv), before);
}

TEST_F(PlayQueueTest, ListingAndStartUpCleanUp) {
  Add(kTv, 0);
  Add(kTv, 1);
  Add(kRadio, 2);
  Add(kRadio, 3);
  Add(kTv, 4);
  Main().SetRemotePlayerFileStatus(m_files[1], kTv, 2);
  std::vector<std::unique_ptr<CDBRemotePlayerFile>> entries;
  // The IDs 0 and -4 add nothing: three TV entries and two radio entries make 5. The list is
  // merged by order, and at equal orders the TV's entry comes first although the radio is named
  // first.
  EXPECT_EQ(Main().GetRemotePlayerFiles({kRadio, kTv, 0, -4}, entries), 5u);
  std::string text;
  for (const auto& e : entries) text += e->Item->Title + "@" + std::to_string(e->FileOrder) + " ";
  EXPECT_EQ(text, "song 0@1 song 2@1 song 1@2 song 3@2 song 4@3 ");
  entries.clear();
  EXPECT_EQ(Main().GetRemotePlayerFiles({0, -1}, entries), 0u);

  // A file that left the library by another program's hand: skipped, removed at the next start.
  Exec(Main(), "DELETE FROM Files WHERE ID=" + std::to_string(m_files[2]));
  // This row names a file ID that no library file has, so together with song 2 the radio has two
  // entries without a file.
  Exec(Main(), "INSERT INTO RemotePlayerFiles VALUES(" + std::to_string(m_files[0] + 1000) + ", 8, 0, 9)");
  entries.clear();
  EXPECT_EQ(Main().GetRemotePlayerFiles({kRadio}, entries), 1u);
  EXPECT_EQ(entries[0]->Item->Title, "song 3");
  EXPECT_TRUE(Main().ResetRemotePlayerFiles());
  // The clean-up does not renumber: song 3 keeps order 2 although order 1 is now free.
  EXPECT_EQ(Queue(kRadio), "3@2 ");
  EXPECT_EQ(Queue(kTv), "0@1 1@2 4@3 ");  // nothing plays after a start
}

TEST_F(PlayQueueTest, AWalkerNeverSeesAShuffleHalfDone) {
  for (int i = 0; i < 5; ++i) Add(kTv, i);
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread walker([&] {
    // The walker gets its database through GetDB on its own thread and does not share the one of
    // Main().
    CDB* own = CDB::GetDB(false);
    for (int i = 0; i < 200 && !done; ++i) {
      const int64_t count = CDBQuery::SelectInt64(own->Handle(), "SELECT COUNT(*) FROM RemotePlayerFiles WHERE DeviceID=7");
      // A shuffle changes orders, not the number of rows, so a count other than 5 means the walker
      // saw a rewrite in progress.
      if (count != 5) ++bad;
    }
  });
  for (int i = 0; i < 50; ++i) Main().ShuffleRemotePlayerFiles(kTv);
  done = true;
  // Joined before `bad` is read and before the locals the thread captured by reference go away.
  walker.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
