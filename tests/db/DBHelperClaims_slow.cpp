// The server and the manager as two real processes on one helper file:
// claiming from the shared file queue through kills and restarts (rows a
// killed program had claimed, or finished but not deleted, are claimed
// again), and migrating an old file at the same moment.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "core/db/DBItemToProcess.h"
#include "core/db/DBQuery.h"
#include "db/DBHelperTestEnv.h"

namespace {

using namespace std::chrono_literals;

constexpr int kItems = 1000;

// Runs `body` in a child process, which ends with its result. This process
// must hold no SQLite connection when it forks.
pid_t Fork(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int rc = body();
    CDBFuncs::ResetForTest();
    _exit(rc);
  }
  return pid;
}

// The wait status of `pid`; the child is killed when it has not ended within `limit`.
int Wait(pid_t pid, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "child " << pid << " did not end in time";
      return -1;
    }
    std::this_thread::sleep_for(1ms);
  }
  return status;
}

bool ExitedWith(int status, int code) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

std::vector<int64_t> ReadIds(const std::string& path) {
  std::vector<int64_t> ids;
  std::ifstream in(path);
  for (int64_t id = 0; in >> id;) ids.push_back(id);
  return ids;
}

void Append(int fd, int64_t id) {
  const std::string line = std::to_string(id) + "\n";
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(4);
}

// One program's file-queue loop: claim, process, finish, until nothing waits.
// Every claim is written to `claims` before the row moves on, and a claim this
// program resumes after being killed is not written twice.
int ClaimUntilEmpty(int origin, const std::string& claims) {
  CDBHelper* db = CDBHelper::GetDB(origin == CDBHelper::kOriginServer);
  if (!db || !db->IsOpen()) return 2;
  const std::vector<int64_t> earlier = ReadIds(claims);
  std::set<int64_t> mine(earlier.begin(), earlier.end());
  const int fd = open(claims.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
  for (int round = 0; round < 50 * kItems; ++round) {
    std::unique_ptr<CDBItemToProcess> item;
    if (!db->GetNextFileToProcess(item, origin)) {
      if (CDBQuery::SelectInt64(db->Handle(), "SELECT COUNT(*) FROM ItemsToProcess WHERE Status=0") > 0) continue;
      close(fd);
      return 0;
    }
    const int64_t id = item->ItemID;
    if (mine.insert(id).second) Append(fd, id);
    db->SetFileProcessed(id, "", 0, 2 + static_cast<int>(id % 3));
    usleep(200);
    db->SetFileProcessed(id, "/done/" + std::to_string(id), 0, 5);
    db->DeleteProcessedFile(id);
  }
  return 3;
}

class DBHelperClaimsTest : public CDBHelperTestEnv {
protected:
  void SetUp() override {
    CDBHelperTestEnv::SetUp();
    CDBFuncs::SetRetryFigures(CDBRetryFigures());  // two processes contend: the real waits
  }

  std::string Claims(int origin) const { return Root() + "claims-" + std::to_string(origin); }
  pid_t StartProgram(int origin) {
    const std::string claims = Claims(origin);
    return Fork([origin, claims] { return ClaimUntilEmpty(origin, claims); });
  }
  size_t ClaimCount() const { return ReadIds(Claims(1)).size() + ReadIds(Claims(2)).size(); }
};

TEST_F(DBHelperClaimsTest, TwoProgramsClaimEveryItemOnceThroughKillsAndRestarts) {
  const pid_t setup = Fork([] {
    CDBHelper* db = CDBHelper::GetDB(true);
    if (!db->IsOpen() || !db->BeginTransaction()) return 2;
    for (int i = 1; i <= kItems; ++i) {
      CDBItemToProcess item;
      item.ItemID = i;
      item.ItemType = 10 + i % 3;
      db->AddItemToProcessed(item);
    }
    db->EndTransaction();
    return db->GetItemsToProcessCount() == kItems ? 0 : 3;
  });
  ASSERT_TRUE(ExitedWith(Wait(setup), 0));

  pid_t programs[3] = {0, StartProgram(1), StartProgram(2)};
  const struct {
    int origin;
    size_t afterClaims;
  } kills[] = {{1, 150}, {2, 400}, {1, 650}};
  // Rows a killed program had claimed (1), or finished (5) but not deleted,
  // wait again once it restarts: either program may claim them then.
  std::set<int64_t> recovered;
  for (const auto& k : kills) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (ClaimCount() < k.afterClaims && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(200us);
    kill(programs[k.origin], SIGKILL);
    const int status = Wait(programs[k.origin]);
    EXPECT_TRUE(WIFSIGNALED(status)) << "program " << k.origin << " had ended before the kill";
    const std::string handedBack = CRawDB(HelperPath()).Text(vxm::Format(
        "SELECT group_concat(ItemID) FROM ItemsToProcess WHERE Status IN (1, 5) AND FileOrigin=%d", k.origin));
    std::stringstream ids(handedBack == "NULL" ? "" : handedBack);
    for (std::string id; std::getline(ids, id, ',');) recovered.insert(std::stoll(id));
    programs[k.origin] = StartProgram(k.origin);
  }
  EXPECT_TRUE(ExitedWith(Wait(programs[1]), 0));
  EXPECT_TRUE(ExitedWith(Wait(programs[2]), 0));

  // Every item claimed, by one program only but for the recovered ones.
  const std::vector<int64_t> server = ReadIds(Claims(1)), manager = ReadIds(Claims(2));
  std::set<int64_t> all(server.begin(), server.end());
  EXPECT_EQ(all.size(), server.size()) << "the server claimed an item twice";
  size_t twice = 0;
  for (int64_t id : manager) {
    if (all.insert(id).second) continue;
    ++twice;
    EXPECT_TRUE(recovered.count(id)) << "item " << id << " claimed by both programs";
  }
  EXPECT_EQ(all.size() + twice, server.size() + manager.size());
  EXPECT_EQ(all.size(), static_cast<size_t>(kItems));
  EXPECT_GT(server.size(), 0u);
  EXPECT_GT(manager.size(), 0u);

  // What is left: rows the killed programs were processing (2, 3, 4), which
  // failed at the restart. Nothing waits, stays claimed or stays finished.
  CRawDB raw(HelperPath());
  EXPECT_EQ(raw.Int("SELECT COUNT(*) FROM ItemsToProcess WHERE Status<>6"), 0);
  const std::set<int64_t> claimedBy[3] = {{}, {server.begin(), server.end()}, {manager.begin(), manager.end()}};
  const int killsOf[3] = {0, 2, 1};
  for (int origin : {1, 2}) {
    const std::string ids =
        raw.Text(vxm::Format("SELECT group_concat(ItemID) FROM ItemsToProcess WHERE FileOrigin=%d", origin));
    std::vector<int64_t> left;
    std::stringstream in(ids == "NULL" ? "" : ids);
    for (std::string id; std::getline(in, id, ',');) left.push_back(std::stoll(id));
    EXPECT_LE(left.size(), static_cast<size_t>(killsOf[origin])) << "origin " << origin << ": " << ids;
    for (int64_t id : left) EXPECT_TRUE(claimedBy[origin].count(id)) << id;
  }
}

TEST_F(DBHelperClaimsTest, TwoProgramsMigrateOneOldFileTogether) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    WriteV100();
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t programs[2];
    for (int i = 0; i < 2; ++i) {
      programs[i] = Fork([&start, i] {
        close(start[1]);
        char go = 0;
        if (read(start[0], &go, 1) != 1) return 4;
        return CDBHelper::GetDB(i == 0)->IsOpen() ? 0 : 2;
      });
    }
    close(start[0]);
    const char go[2] = {'g', 'g'};
    ASSERT_EQ(write(start[1], go, 2), 2);
    close(start[1]);
    for (pid_t pid : programs) EXPECT_TRUE(ExitedWith(Wait(pid), 0));

    CRawDB raw(HelperPath());
    EXPECT_EQ(raw.Int("SELECT Version FROM Config"), 144);
    EXPECT_EQ(raw.Text("SELECT group_concat(OnlineSource) FROM OnlineQueueStatus"), "2,5");
    EXPECT_EQ(raw.Columns("ItemsToProcess").size(), 18u);
    for (const char* suffix : {"", "-wal", "-shm"}) unlink((HelperPath() + suffix).c_str());
  }
}

}  // namespace
