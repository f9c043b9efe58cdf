// The records of dynamic folders: subfolder results and the random-order table.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/library/CriteriaResult.h"
#include "core/library/DBCriteriaQuery.h"
#include "core/library/RandomOrderTable.h"

namespace {

TEST(CriteriaRecords, NewRecordsAreEmpty) {
  CCriteriaResult result;
  EXPECT_EQ(result.FolderID, 0);
  EXPECT_EQ(result.FileID, 0);
  EXPECT_EQ(result.FolderOrder, 0);
  EXPECT_EQ(result.Parental, 0);
  EXPECT_EQ(result.ThumbnailID, 0);
  EXPECT_EQ(result.GroupType, 0);
  EXPECT_TRUE(result.Title.empty());
  EXPECT_FALSE(result.FirstChild || result.NextSibling);
  CDBCriteriaQuery query;
  EXPECT_EQ(query.Text, " ");
  EXPECT_EQ(query.Condition, " ");
  EXPECT_FALSE(query.JoinFileStreams || query.JoinMetadata || query.JoinFilesToFolders);
}

TEST(CriteriaRecords, WideAndDeepResultTreesAreFreed) {
  auto root = std::make_unique<CCriteriaResult>();
  CCriteriaResult* last = root.get();
  for (int i = 0; i < 500000; ++i) {  // a level this wide must not recurse per sibling
    last->NextSibling = std::make_unique<CCriteriaResult>();
    last = last->NextSibling.get();
    last->Title = "subfolder";
  }
  CCriteriaResult* level = root.get();
  for (int depth = 0; depth < 3; ++depth) {
    level->FirstChild = std::make_unique<CCriteriaResult>();
    level->FirstChild->NextSibling = std::make_unique<CCriteriaResult>();
    level = level->FirstChild.get();
  }
  root.reset();  // ASan reports anything left behind
}

class RandomOrderTable : public ::testing::Test {
protected:
  void SetUp() override { CRandomOrderTable::ResetForTest(); }
  void TearDown() override { CRandomOrderTable::ResetForTest(); }
};

TEST_F(RandomOrderTable, FolderWithoutEntryUsesOne) {
  EXPECT_EQ(CRandomOrderTable::GetMultiplier(42), 1);
  CRandomOrderTable::SetMultiplier(42, 0);
  EXPECT_EQ(CRandomOrderTable::GetMultiplier(42), 0);
  EXPECT_EQ(CRandomOrderTable::GetMultiplier(43), 1);
}

TEST_F(RandomOrderTable, DrawsStayBelowThePrime) {
  std::set<int64_t> seen;
  for (int i = 0; i < 200; ++i) {
    const int64_t m = CRandomOrderTable::Draw(7);
    EXPECT_GE(m, 1);
    EXPECT_LT(m, 100343);
    EXPECT_EQ(CRandomOrderTable::GetMultiplier(7), m);
    seen.insert(m);
  }
  EXPECT_GT(seen.size(), 150u);
}

TEST_F(RandomOrderTable, ServerDrawsAtMostEveryTwentySeconds) {
  CRandomOrderTable::SetMultiplier(5, 77);
  EXPECT_FALSE(CRandomOrderTable::DrawIfDue(5, 1000));   // first sight starts the period
  EXPECT_FALSE(CRandomOrderTable::DrawIfDue(5, 21000));  // exactly 20000 ms later: not yet
  EXPECT_EQ(CRandomOrderTable::GetMultiplier(5), 77);
  EXPECT_TRUE(CRandomOrderTable::DrawIfDue(5, 21001));
  EXPECT_FALSE(CRandomOrderTable::DrawIfDue(5, 41001));
  EXPECT_TRUE(CRandomOrderTable::DrawIfDue(5, 41002));
  EXPECT_FALSE(CRandomOrderTable::DrawIfDue(6, 41002));  // each folder has its own period
}

TEST_F(RandomOrderTable, ThreadsShareTheTable) {
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &bad] {
      for (int i = 0; i < 20000; ++i) {
        const int64_t folder = i % 16;
        if (t == 0) CRandomOrderTable::Draw(folder);
        if (t == 1) CRandomOrderTable::DrawIfDue(folder, i * 3000);
        const int64_t m = CRandomOrderTable::GetMultiplier(folder);
        if (m < 0 || m >= 100343) bad = true;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(bad);
}

}  // namespace
