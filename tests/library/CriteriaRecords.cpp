// The records of dynamic folders: subfolder results, the random-order table
// and the copies of folders with their rules.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/library/CriteriaResult.h"
#include "core/library/DBCriteria.h"
#include "core/library/DBItemFolder.h"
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

namespace {

// A folder's copy holds its own rules: a change to one leaves the other as it
// was; a wide level of siblings is copied without recursing per sibling.
TEST(CriteriaRecords, AFoldersCopyIsDeepAndIndependent) {
  CDBItemFolder folder;
  folder.ID = 7;
  folder.Title = "Rock";
  folder.Path = "/a/|/b/";
  folder.LimitValue = 50;
  folder.SelectSQL[3] = "SELECT 1";
  auto top = std::make_unique<CDBCriteria>();
  top->Type = 4;
  top->Value = "Band";
  top->FirstChild = std::make_unique<CDBCriteria>();
  top->FirstChild->Parent = top.get();
  top->FirstChild->Type = 3;
  CDBCriteria* last = top.get();
  for (int i = 0; i < 100000; ++i) {
    last->NextSibling = std::make_unique<CDBCriteria>();
    last = last->NextSibling.get();
    last->NumericValue = i;
  }
  folder.Criteria.push_back(std::move(top));
  folder.Criteria.push_back(nullptr);

  const std::unique_ptr<CDBItemFolder> copy = folder.Clone();
  EXPECT_EQ(copy->ID, 7);
  EXPECT_EQ(copy->Title, "Rock");
  EXPECT_EQ(copy->Path, "/a/|/b/");
  EXPECT_EQ(copy->LimitValue, 50);
  EXPECT_EQ(copy->SelectSQL[3], "SELECT 1");
  ASSERT_EQ(copy->Criteria.size(), 2u);
  ASSERT_TRUE(copy->Criteria[0]);
  EXPECT_EQ(copy->Criteria[1], nullptr);
  const CDBCriteria& rule = *copy->Criteria[0];
  EXPECT_NE(&rule, folder.Criteria[0].get());
  EXPECT_EQ(rule.Value, "Band");
  ASSERT_TRUE(rule.FirstChild);
  EXPECT_EQ(rule.FirstChild->Parent, &rule);
  EXPECT_EQ(rule.FirstChild->Type, 3);
  int siblings = 0;
  for (const CDBCriteria* next = rule.NextSibling.get(); next; next = next->NextSibling.get()) ++siblings;
  EXPECT_EQ(siblings, 100000);

  copy->Title = "Jazz";
  copy->Criteria[0]->Value = "Trio";
  EXPECT_EQ(folder.Title, "Rock");
  EXPECT_EQ(folder.Criteria[0]->Value, "Band");
  copy->CopyTo(folder);
  EXPECT_EQ(folder.Title, "Jazz");
  EXPECT_EQ(folder.Criteria[0]->Value, "Trio");
}

}  // namespace
