#pragma once
// The library's first folders, as a new user's first run offers them: each
// existing folder becomes a disk folder under the media root of its kind, with
// the default extension lists, for the folder threads to walk.
#include <string>
#include <vector>

class CDB;

class CFirstRunFolders {
public:
  struct SFolder {
    std::string path;
    int type = 0;  // 10 music, 11 video, 12 pictures, 0 any kind
  };

  // True when the library holds no disk folder yet.
  static bool IsNewLibrary(CDB& db);
  // Adds every folder that exists; the number added.
  static int Add(CDB& db, const std::vector<SFolder>& folders);
  // "<last part of the path> Folder".
  static std::string Title(const std::string& path);
};
