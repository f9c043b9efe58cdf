#pragma once
// The library's first folders, as a new user's first run offers them: each
// existing folder becomes a disk folder under the media root of every kind of
// file it holds (music, videos, pictures), with that kind's extension list,
// for the folder threads to walk.
#include <string>
#include <vector>

class CDB;

class CFirstRunFolders {
public:
  struct SFolder {
    std::string path;
    int type = 0;  // 10 music, 11 video, 12 pictures, 0 any kind
  };
  // Kinds of files as bits of a mask.
  static constexpr int kMusic = 1, kVideo = 2, kPictures = 4, kAllKinds = 7;

  // True when the library holds no disk folder yet.
  static bool IsNewLibrary(CDB& db);
  // Adds every folder that exists once per kind: the kinds found in it and
  // the kind it was given; all three when neither names one. The number of
  // disk folders added.
  static int Add(CDB& db, const std::vector<SFolder>& folders);
  // The kinds of media files in `path` and below, from a look at no more than
  // `budget` entries (links followed, loops cut).
  static int KindsIn(const std::string& path, size_t budget = 20000);
  // "<last part of the path> Folder".
  static std::string Title(const std::string& path);
};
