#pragma once
// "deletefiles": deletes the system's own files and nothing else: the
// transcoder's outputs inside the transcoding folder's format subfolders, the
// log files in Logs, the two library databases with their side files, and the
// data folder's own files; folders left empty are removed. Symbolic links are
// never followed; an empty, relative or root folder setting is skipped.
#include <string>
#include <vector>

class CDataFiles {
public:
  struct SFolders {
    std::string data, databases, logs, transcoding;
  };
  // The folders as the configuration database names them (connections closed after).
  static SFolders Configured();
  // 0 when every own file found is gone; 1 when one could not be deleted.
  static int DeleteFiles(const SFolders& folders);
  static int DeleteFiles() { return DeleteFiles(Configured()); }
  // True for an absolute folder other than the root.
  static bool IsUsableFolder(const std::string& folder);

private:
  static int DeleteTranscoded(const std::string& folder);
  // Deletes the regular files of `folder` whose names pass `own`, then the folder when empty.
  template <class Own>
  static int DeleteOwn(const std::string& folder, Own own, bool removeFolder);
};
