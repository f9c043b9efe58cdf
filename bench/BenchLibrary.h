/*
 * Fills the database through CLibraryBuilder::Build, which goes through kKinds, creates the
 * folders of each kind under its root and calls AddFile for the files in them. AddFile inserts the
 * file's row, then uses its new ID to link the folder, streams and metadata. The random values
 * come from one generator with a fixed start, so adding, removing or moving a draw changes the
 * data that follows it.
 */
#pragma once
// A synthetic library of 100,000 files in the main database (music, video and
// pictures in folders of 1,000, with streams and metadata), made in one
// transaction with deterministic titles. Shared by the benchmarks that need a
// large library.
#include <cstdint>
#include <string>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBMetadata.h"
#include "core/library/ItemTypes.h"

namespace bench {

constexpr int kFolderSize = 1000;
// A kind yields `folders` times kFolderSize files, so the table below gives (60 + 20 + 20) * 1,000
// = 100,000. The extension also names the kind's directory under /media.
struct SMediaKind {
  int32_t type;
  int32_t rootSubtype;
  int folders;
  const char* extension;
};
// Music must stay first, because Build returns the first folder it creates.
constexpr SMediaKind kKinds[] = {{vxm::kTypeMusic, 3, 60, "mp3"}, {vxm::kTypeVideo, 1, 20, "mkv"}, {vxm::kTypePhoto, 2, 20, "jpg"}};
// Title draws indexes below 30, so that number must follow the length of this list.
constexpr const char* kWords[] = {"Blue", "night", "River", "song", "Dance", "of", "the", "Moon", "light", "Road",
                                  "home", "Fire", "rain", "Sun", "city", "Heart", "dream", "Star", "Wind", "time",
                                  "Echo", "gold", "Shadow", "sky", "Ocean", "stone", "Winter", "fall", "Summer", "glass"};

// Deterministic pseudo-random numbers (xorshift64).
struct CRandom {
  // Must not be zero: shifts and XOR would then give zero forever.
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  // Gives 0 to bound - 1; bound must not be 0.
  uint32_t Next(uint32_t bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state % bound);
  }
};

class CLibraryBuilder {
public:
  explicit CLibraryBuilder(CDB& db) : m_db(db) {}

  // Returns the ID of the first music folder (1,000 files).
  int64_t Build() {
    // Takes the write lock at the start, and a single commit spares SQLite a sync to disk per
    // insert.
    Exec("BEGIN IMMEDIATE TRANSACTION");
    int64_t firstMusicFolder = 0;
    for (const SMediaKind& kind : kKinds) {
      const int64_t root = m_db.GetFolderIDBySubtype(kind.rootSubtype);
      for (int f = 0; f < kind.folders; ++f) {
        // The closing slash is needed, as AddFile appends the file name directly:
        // "/media/mp3/Folder 1/".
        const std::string path = "/media/" + std::string(kind.extension) + "/Folder " + std::to_string(f + 1) + "/";
        const int64_t folder =
            m_db.InsertFolder(vxm::kTypeDiskFolder, root, 0, 19, true, "Folder " + std::to_string(f + 1), "", 4, 0, 0, path);
        if (firstMusicFolder == 0) firstMusicFolder = folder;
        for (int i = 0; i < kFolderSize; ++i) AddFile(kind, folder, path, i);
      }
    }
    Exec("END TRANSACTION");
    // Runs once the tables are full, so that the query planner's statistics describe the finished
    // library.
    Exec("ANALYZE");
    return firstMusicFolder;
  }

private:
  void Exec(const char* sql) { CDBFuncs::SQLExecute(m_db.Handle(), sql); }

  // Titles can repeat among the 30 * 30 * 2,000 = 1,800,000 combinations; the number AddFile puts
  // before the file name keeps paths within a folder distinct.
  std::string Title() {
    return std::string(kWords[m_random.Next(30)]) + " " + kWords[m_random.Next(30)] + " " +
           std::to_string(1 + m_random.Next(2000));
  }

  void AddFile(const SMediaKind& kind, int64_t folder, const std::string& folderPath, int index) {
    const std::string title = Title();
    // Parameter 3 fills both Title and SortTitle.
    CDBStatement file(m_db.Handle(),
                      "INSERT INTO Files (Type,Subtype,Path,Title,SortTitle,FileName,FileSize,Duration,Bitrate,DateAdded,"
                      "Parental,Year,TrackOrder) VALUES(?1,0,?2,?3,?3,?4,?5,?6,?7,?8,0,?9,?10)");
    const std::string name = std::to_string(index + 1) + " " + title + "." + kind.extension;
    file.BindInt(1, kind.type);
    file.BindText(2, folderPath + name);
    file.BindText(3, title);
    file.BindText(4, name);
    file.BindInt64(5, 1000000 + m_random.Next(50000000));
    // Ranges from 60,000,000 to 3,659,000,000, beyond a signed 32-bit integer, hence the 64-bit
    // factor and bind.
    file.BindInt64(6, 1000000LL * (60 + m_random.Next(3600)));
    file.BindInt(7, 128000 + m_random.Next(8000000));
    file.BindInt64(8, 133000000000000000LL + m_random.Next(1000000));
    file.BindInt(9, 1960 + static_cast<int>(m_random.Next(65)));
    // Track numbers run from 1 to 20 and start over: index 19 gives 20, index 20 gives 1.
    file.BindInt(10, kind.type == vxm::kTypeMusic ? 1 + index % 20 : 0);
    file.Step();
    // Must be read before Link and the others insert, since their rows would replace this value.
    const int64_t id = sqlite3_last_insert_rowid(m_db.Handle());
    Link(id, folder);
    AddStreams(kind.type, id);
    AddMetadata(id, kMetadataFileType, kind.extension);
    AddMetadata(id, kMetadataContainer, kind.extension);
    AddMetadata(id, kMetadataGenre, "Genre " + std::to_string(1 + m_random.Next(30)));
    if (kind.type == vxm::kTypeMusic) {
      // With 60,000 music files, an artist gets about 30 on average and an album about 10, drawn
      // independently of each other.
      AddMetadata(id, kMetadataArtist, "Artist " + std::to_string(1 + m_random.Next(2000)));
      AddMetadata(id, kMetadataAlbum, "Album " + std::to_string(1 + m_random.Next(6000)));
    }
  }

  void Link(int64_t file, int64_t folder) {
    CDBStatement st(m_db.Handle(), "INSERT INTO FilesToFolders VALUES(?1,?2)");
    st.BindInt64(1, file);
    st.BindInt64(2, folder);
    st.Step();
  }

  void AddStreams(int32_t type, int64_t file) {
    // A row is picked by the type's distance from kTypeMusic, which must be 0 to 2. Zeros pad the
    // shorter rows and end the loop, so the middle row gives three streams and the others one.
    const int32_t types[3][3] = {{10, 0, 0}, {11, 10, 14}, {12, 0, 0}};
    for (int32_t streamType : types[type - vxm::kTypeMusic]) {
      if (streamType == 0) break;
      CDBStatement st(m_db.Handle(),
                      "INSERT INTO FileStreams (FileID,Type,Codec,Width,Height,Bitrate,Channels,Samplerate,StreamIndex) "
                      "VALUES(?1,?2,?3,1920,1080,128000,2,44100,0)");
      st.BindInt64(1, file);
      st.BindInt(2, streamType);
      st.BindText(3, streamType == 10 ? "aac" : streamType == 14 ? "subrip" : "h264");
      st.Step();
    }
  }

  // Stores a kind and value pair once and shares it: the first "Genre 7" adds a row, later files
  // just link to it.
  void AddMetadata(int64_t file, int32_t kind, const std::string& value) {
    CDBStatement find(m_db.Handle(), "SELECT ID FROM Metadata WHERE DataType=?1 AND Data=?2");
    find.BindInt(1, kind);
    find.BindText(2, value);
    // 0 stands for not found; the IDs SQLite assigns here start at 1.
    int64_t id = find.Step() == SQLITE_ROW ? find.ColumnInt64(0) : 0;
    if (id == 0) {
      CDBStatement add(m_db.Handle(), "INSERT INTO Metadata (DataType,Data) VALUES(?1,?2)");
      add.BindInt(1, kind);
      add.BindText(2, value);
      add.Step();
      id = sqlite3_last_insert_rowid(m_db.Handle());
    }
    // The metadata ID comes first here, whereas Link puts the file first; without column names the
    // order of the values decides.
    CDBStatement link(m_db.Handle(), "INSERT INTO MetadataToFiles VALUES(?1,?2)");
    link.BindInt64(1, id);
    link.BindInt64(2, file);
    link.Step();
  }

  // Held by reference, so the database must outlive the builder.
  CDB& m_db;
  CRandom m_random;
};

}  // namespace bench
