// Every default flat folder's statements on a synthetic library of a few
// hundred files: they run at every parental level and list what their rules,
// sort and limit say.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LibraryFixture.h"
#include "common/StringUtils.h"
#include "core/db/NaturalSort.h"

namespace {

struct SFile {
  int64_t id;
  int type;
  std::string title;
  double dateAdded;
  int rating;
  int parental;  // -1 NULL
};

const char* const kTitleStarts[] = {
    "Alpha", "beta", "Gamma", "delta", "Zulu", "zebra", "Éclair", "écho", "1999", "42nd", "'Quoted'",
    "(Live)", "_under", "%percent", "[x]", " space", "", "Quiz", "yak", "Mike", "oscar", "Ünder", "ñu",
    "It's", "x", "Kilo", "lima", "November", "papa", "Romeo", "sierra", "Tango", "uniform", "Victor",
    "whiskey", "Hotel", "india", "Juliet", "Foxtrot", "Charlie", "Bravo", "Echo", "golf"};

class DefaultFolderQueries : public CLibraryTest {
protected:
  void SetUp() override {
    CLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    constexpr int kFiles = 330;  // 110 per media type
    Exec("BEGIN");
    for (int i = 0; i < kFiles; ++i) {
      SFile f;
      f.type = 10 + i % 3;
      f.title = std::string(kTitleStarts[i % std::size(kTitleStarts)]) + " " + std::to_string(i);
      if (i % 41 == 0) f.title = kTitleStarts[i % std::size(kTitleStarts)];
      f.dateAdded = 1.3e17 + static_cast<double>((i * 7919) % kFiles) * 1.0e7;  // distinct, not in row order
      f.rating = (i / 3) % 6;  // every type gets every rating and parental value
      f.parental = (i / 3) % 9 == 8 ? -1 : (i / 3) % 9;
      f.id = AddFile(Row(f.type, f.title).Added(f.dateAdded).Rated(f.rating).Parental(f.parental));
      m_library.push_back(f);
    }
    Exec("END");
  }

  static bool Visible(const SFile& f, int level) {
    return level == 0 || f.parental < 0 || f.parental <= level;
  }
  // The letter folder a title belongs to: "A".."Z", or "*".
  static std::string LetterOf(const std::string& title) {
    const unsigned char c = title.empty() ? 0 : static_cast<unsigned char>(title[0]);
    return c < 0x80 && std::isalpha(c) ? std::string(1, static_cast<char>(std::toupper(c))) : "*";
  }

  // What a default flat folder should list at `level`, in order where the order is fixed.
  std::vector<int64_t> Expected(const std::string& title, int media, int level, bool& ordered) {
    std::vector<const SFile*> files;
    for (const SFile& f : m_library)
      if (f.type == media && Visible(f, level)) files.push_back(&f);
    ordered = false;
    std::vector<const SFile*> picked;
    if (title.rfind("All ", 0) == 0) {
      picked = files;
    } else if (title == "Newly Added (100 Files)") {
      picked = files;
      std::sort(picked.begin(), picked.end(), [](auto* a, auto* b) { return a->dateAdded > b->dateAdded; });
      if (picked.size() > 100) picked.resize(100);
      ordered = true;
    } else if (title == "Top Rated (100 Files)") {
      for (const SFile* f : files)
        if (f->rating > 0) picked.push_back(f);
      EXPECT_LT(picked.size(), 100u);  // no ties at the limit
    } else {
      for (const SFile* f : files)
        if (LetterOf(f->title) == title) picked.push_back(f);
    }
    std::vector<int64_t> ids;
    for (const SFile* f : picked) ids.push_back(f->id);
    return ids;
  }

  std::map<int64_t, int> MediaOfFolders() {
    std::map<int64_t, int> media;
    CDBStatement st(m_db,
                    "SELECT F.ID, R.Subtype FROM Folders F JOIN Folders P ON F.ParentID=P.ID "
                    "LEFT JOIN Folders G ON P.ParentID=G.ID JOIN Folders R ON R.ID=(CASE WHEN P.Subtype IN (1,2,3) "
                    "THEN P.ID ELSE G.ID END) WHERE F.Type=31 AND F.Subtype=6");
    const int byRoot[] = {0, 11, 12, 10};
    while (st.Step() == SQLITE_ROW) media[st.ColumnInt64(0)] = byRoot[st.ColumnInt(1)];
    return media;
  }

  const SFile& FileOf(int64_t id) {
    return *std::find_if(m_library.begin(), m_library.end(), [id](const SFile& f) { return f.id == id; });
  }

  std::vector<SFile> m_library;
};

TEST_F(DefaultFolderQueries, EveryFlatFolderRunsAtEveryLevel) {
  const std::map<int64_t, int> media = MediaOfFolders();
  ASSERT_EQ(media.size(), 3u + 3u + 3u + 2u * 27u);  // all, newest, top rated; letters
  for (const auto& [id, type] : media) {
    auto folder = LoadFolder(id);
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->Criteria.empty(), false) << folder->Title;
    for (int level = 0; level < 8; ++level) {
      bool ok = false;
      const std::vector<int64_t> listed = Select(*folder, level, &ok);
      ASSERT_TRUE(ok) << folder->SelectSQL[level];
      EXPECT_EQ(Count(*folder, level), static_cast<int64_t>(listed.size())) << folder->CountSQL[level];
      bool ordered = false;
      std::vector<int64_t> expected = Expected(folder->Title, type, level, ordered);
      if (ordered) {
        EXPECT_EQ(listed, expected) << folder->Title << " level " << level;
      } else {
        std::vector<int64_t> sorted = listed;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected) << folder->Title << " level " << level;
      }
      // Sorted by title in natural order, or by rating, newest first.
      for (size_t i = 1; i < listed.size(); ++i) {
        const SFile& a = FileOf(listed[i - 1]);
        const SFile& b = FileOf(listed[i]);
        if (folder->SortAttribute == 19) {
          EXPECT_LE(NaturalCompare(vxm::ToLowerAscii(a.title), vxm::ToLowerAscii(b.title)), 0) << a.title << b.title;
        }
        if (folder->SortAttribute == 7) {
          EXPECT_GE(a.rating, b.rating);
        }
      }
    }
  }
}

TEST_F(DefaultFolderQueries, NewlyAddedReturnsTheNewestHundred) {
  for (int64_t id : Ids("SELECT ID FROM Folders WHERE Title='Newly Added (100 Files)'")) {
    auto folder = LoadFolder(id);
    ASSERT_TRUE(folder);
    for (int level : {0, 7}) {
      const std::vector<int64_t> listed = Select(*folder, level);
      EXPECT_EQ(listed.size(), 100u);
      EXPECT_EQ(Count(*folder, level), 100);
      // Nothing left out is newer than the oldest listed file.
      const double oldest = FileOf(listed.back()).dateAdded;
      const std::set<int64_t> in(listed.begin(), listed.end());
      for (const SFile& f : m_library)
        if (f.type == FileOf(listed[0]).type && !in.count(f.id)) {
          EXPECT_LT(f.dateAdded, oldest);
        }
    }
    // Level 3 sees fewer than 100 files of the type, and lists them all.
    EXPECT_LT(Count(*folder, 3), 100);
    EXPECT_EQ(static_cast<int64_t>(Select(*folder, 3).size()), Count(*folder, 3));
  }
}

TEST_F(DefaultFolderQueries, LetterFoldersPartitionTheirMedia) {
  for (const char* root : {"My Videos", "My Music"}) {
    const int64_t title = Number(std::string("SELECT T.ID FROM Folders T JOIN Folders R ON T.ParentID=R.ID WHERE "
                                             "T.Title='Title' AND R.Title='") + root + "'");
    std::multiset<int64_t> seen;
    for (int64_t id : Ids("SELECT ID FROM Folders WHERE ParentID=" + std::to_string(title))) {
      auto folder = LoadFolder(id);
      ASSERT_TRUE(folder);
      for (int64_t file : Select(*folder, 0)) seen.insert(file);
    }
    const int type = root == std::string("My Videos") ? 11 : 10;
    std::multiset<int64_t> all;
    for (const SFile& f : m_library)
      if (f.type == type) all.insert(f.id);
    EXPECT_EQ(seen, all) << root;
  }
}

TEST_F(DefaultFolderQueries, LimitOfNFilesReturnsN) {
  for (int n : {1, 7, 99, 109, 110, 111}) {
    CDB::CriteriaList rules;
    rules.push_back(Rule(1, 1, 12));
    auto folder = LoadFolder(AddFlatFolder("Limit " + std::to_string(n), rules, 17, false, 1, n));
    ASSERT_TRUE(folder);
    const size_t expected = std::min(n, 110);
    EXPECT_EQ(Select(*folder, 0).size(), expected);
    EXPECT_EQ(Count(*folder, 0), static_cast<int64_t>(expected));
  }
}

}  // namespace
