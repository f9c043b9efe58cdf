#pragma once
// The detached thread that reads one external playlist file (m3u, pls,
// wpl/smil, iTunes library XML) and brings its playlist folder in line: every
// file it names is linked to the folder, files the library lacks are added,
// and on a re-import (update mode) known files may be queued again and files
// the playlist no longer names are unlinked. It registers with the file queue
// when made and deletes itself when its run ends.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/scan/PlaylistReader.h"
#include "core/scan/ScanWalker.h"

class CDBItemFile;

class CThreadExternalPlaylist : public CScanWalker {
public:
  // `codePage`: the Windows code page the file's text is read in first.
  CThreadExternalPlaylist(const std::string& path, int64_t folderId, bool server, const SScanTargets& targets,
                          bool updateMode, const CDBUpdateFolderSettings& settings, int codePage);
  ~CThreadExternalPlaylist() override;

  // The readers, chosen by the file's extension (see CPlaylistReader).
  static bool ParsePlaylist(const std::string& path, int codePage, CPlaylistReader::EntryList& entries) {
    return CPlaylistReader::ParsePlaylist(path, codePage, entries);
  }

protected:
  void Run() override;

private:
  void ProcessPlaylist(const std::string& path, int64_t folderId);
  // Reads the entries, trying the other code page when the first gives none; false when unreadable.
  bool ReadEntries(CDB& db, CPlaylistReader::EntryList& entries);
  // The known files the playlist no longer names: unlinked, and deleted when gone from disk.
  void DropLeftOvers(CDB& db, const std::vector<std::unique_ptr<CDBItemFile>>& known);

  const std::string m_strPath;
  int m_nCodePage;
  int m_nEntryCounter = 0;
};
