// Auxiliary texts per file and device, and side files linked to a file.
#include "MaintenanceFixture.h"
#include "core/library/DBExternalFile.h"
#include "core/library/DBForcedFile.h"

namespace {

class SideFileRecords : public CMaintenanceTest {
protected:
  std::vector<std::string> Paths(int64_t file) {
    std::vector<std::unique_ptr<CDBExternalFile>> files;
    Db().GetExternalFiles(file, files);
    std::vector<std::string> paths;
    for (const auto& f : files) paths.push_back(f->ExternalPath);
    return paths;
  }
};

TEST_F(SideFileRecords, AuxiliaryDataOneRowPerFileAndDevice) {
  std::string a = "a", b = "b", c = "c", d = "d";
  Db().GetAuxFileData(1, 2, a, b, c, d);
  EXPECT_EQ(a + b + c + d, "abcd");  // no row: untouched
  Db().SetAuxFileData(1, 2, "1", "2", "3", "4");
  Db().SetAuxFileData(1, 2, "w", "x", "y", "z");
  Db().SetAuxFileData(1, 3, "other", "", "", "");
  EXPECT_EQ(Number("SELECT count(*) FROM AuxFileData WHERE FileID=1 AND DeviceID=2"), 1);
  Db().GetAuxFileData(1, 2, a, b, c, d);
  EXPECT_EQ(a + b + c + d, "wxyz");
}

TEST_F(SideFileRecords, ListedInRowOrderAfterEarlierEntries) {
  const int64_t file = AddFile(Row(11, "Film"));
  Db().AddExternalFile(file, 1, "/m/Film.srt");
  Db().AddExternalFile(file, 16, "/m/Film.mta");
  Db().AddExternalFile(AddFile(Row(11, "Other")), 1, "/m/Other.srt");
  EXPECT_EQ(Text("SELECT ExternalPath||','||ExternalType||','||FileID FROM ExternalFilesToFiles LIMIT 1"),
            "/m/Film.srt,1," + N(file));
  std::vector<std::unique_ptr<CDBExternalFile>> files;
  files.push_back(std::make_unique<CDBExternalFile>());
  EXPECT_EQ(Db().GetExternalFiles(file, files), 3u);
  EXPECT_EQ(files[1]->ExternalPath, "/m/Film.srt");
  EXPECT_EQ(files[1]->ExternalType, 1);
  EXPECT_EQ(files[2]->ExternalPath, "/m/Film.mta");
  EXPECT_EQ(files[2]->ExternalType, 16);
}

TEST_F(SideFileRecords, FirstPathOfATypeWins) {
  const int64_t file = AddFile(Row(11, "Film"));
  Db().AddExternalFile(file, 64, "/m/b.ass");
  Db().AddExternalFile(file, 64, "/m/a.ass");
  std::string path;
  Db().GetExternalFilePath(file, 64, path);
  EXPECT_EQ(path, "/m/b.ass");
  std::string untouched = "keep";
  Db().GetExternalFilePath(file, 32, untouched);
  EXPECT_EQ(untouched, "keep");
}

// Paths are compared as the file system compares them: exactly.
TEST_F(SideFileRecords, DeleteOneExactPath) {
  const int64_t file = AddFile(Row(11, "Film"));
  Db().AddExternalFile(file, 1, "/m/Film.srt");
  Db().AddExternalFile(file, 1, "/m/film.srt");
  Db().DeleteExternalFile(file, "/m/FILM.SRT");
  EXPECT_EQ(Paths(file).size(), 2u);
  Db().DeleteExternalFile(file, "/m/film.srt");
  EXPECT_EQ(Paths(file), std::vector<std::string>{"/m/Film.srt"});
}

// A prefix holding a quote or LIKE wildcards removes only the links below it.
TEST_F(SideFileRecords, DeleteByPrefixMatchesThePrefixExactly) {
  struct {
    const char* prefix;
    std::vector<std::string> kept;
  } const kCases[] = {
      {"/m/it's/", {"/m/itxs/a.srt", "/m/100%/a.srt", "/m/1000/a.srt", "/m/a_b/a.srt", "/m/axb/a.srt", "/m/IT'S/a.srt"}},
      {"/m/100%/", {"/m/it's/a.srt", "/m/itxs/a.srt", "/m/1000/a.srt", "/m/a_b/a.srt", "/m/axb/a.srt", "/m/IT'S/a.srt"}},
      {"/m/a_b/", {"/m/it's/a.srt", "/m/itxs/a.srt", "/m/100%/a.srt", "/m/1000/a.srt", "/m/axb/a.srt", "/m/IT'S/a.srt"}},
      {"/m/%", {"/m/it's/a.srt", "/m/itxs/a.srt", "/m/100%/a.srt", "/m/1000/a.srt", "/m/a_b/a.srt", "/m/axb/a.srt",
                "/m/IT'S/a.srt"}},
  };
  for (const auto& c : kCases) {
    Exec("DELETE FROM ExternalFilesToFiles");
    const int64_t file = 7;
    for (const char* path : {"/m/it's/a.srt", "/m/itxs/a.srt", "/m/100%/a.srt", "/m/1000/a.srt", "/m/a_b/a.srt",
                             "/m/axb/a.srt", "/m/IT'S/a.srt"})
      Db().AddExternalFile(file, 1, path);
    Db().AddExternalFile(8, 1, std::string(c.prefix) + "other file.srt");
    Db().DeleteExternalFilesByPrefix(file, c.prefix);
    EXPECT_EQ(Paths(file), c.kept) << c.prefix;
    EXPECT_EQ(Paths(8).size(), 1u) << c.prefix;
  }
}

TEST_F(SideFileRecords, DeletingTheFileDropsItsRecords) {
  const int64_t file = AddFile(Row(11, "Film"));
  Db().AddExternalFile(file, 1, "/m/Film.srt");
  Db().SetAuxFileData(file, 2, "a", "b", "c", "d");
  CDBForcedFile forced;
  forced.FileID = file;
  forced.DeviceID = 2;
  Db().AddForcedFile(forced);
  Exec("DELETE FROM Files WHERE ID=" + N(file));
  for (const char* table : {"ExternalFilesToFiles", "AuxFileData", "ForcedFile"})
    EXPECT_EQ(Number(std::string("SELECT count(*) FROM ") + table), 0) << table;
}

}  // namespace
