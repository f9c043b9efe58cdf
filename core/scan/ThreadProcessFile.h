#pragma once
// Per-file processing: one detached thread per claimed queue row reads what
// the library does not know yet about one file (container metadata or stream
// information, tags and pictures, side files, subtitles, a thumbnail, missing
// dates), merges it into the library, queues online lookups and automatic
// conversions, and removes the row. A file whose writes were not all stored
// waits again. The thread deletes itself when done.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/db/DBItemToProcess.h"
#include "core/scan/StorageOutage.h"
#include "kit/Thread.h"

class CDB;
class CDBHelper;
class CDBItemFile;
class CDBStoreCheck;
class CDevices;
class CFrameKeep;
class CGrabSource;
class CThreadProcessFiles;
class CTranscoder;
namespace vxm {
class CFolderNames;
}

class CThreadProcessFile : public CThread {
public:
  // Side-file kinds.
  enum ESideFile {
    kTitleXml = 1, kMyMovies = 2, kSeriesXml = 4, kContainer = 5, kNfo = 6, kMovieNfo = 7, kTvShowNfo = 8,
    kPropertyList = 9, kMovieXml = 10, kTmdbJson = 11,
  };
  // Nice value of processing threads (and the ffmpeg runs they start).
  static constexpr int kNice = 10;

  // Registers with `owner`. `options` gives IsMaintain and the nine settings;
  // `start` is how the owner's storage outage let the file start (told back at the end).
  CThreadProcessFile(bool server, int64_t itemId, int status, CThreadProcessFiles& owner,
                     const CDBItemToProcess& options, CTranscoder* scheduler, CDevices* devices,
                     CStorageOutage::EStart start = CStorageOutage::EStart::kNormal);
  // Unregisters; on the worker thread also releases its connections.
  ~CThreadProcessFile() override;

  // Loads the thumbnail size once per process and starts the thread. On
  // failure the row waits again (Status 0) and the caller deletes the object.
  int Start() override;
  // Sets the stop flag: read before the file begins, and it ends the file's
  // frame decoding and ffmpeg runs, after which the file waits again (Status 0).
  void Stop() override;

  // Reads every side file of `mediaPath` that exists, in the search order, into `item`.
  static void LoadExternalMetadata(const std::string& mediaPath, CDBItemFile& item);
  // Reads one side file of `kind` into `item`.
  static void ParseMetadataExternal(const std::string& sidePath, CDBItemFile& item, int kind);

  // A JPEG thumbnail of a picture (12) or of a frame or cover of video (11) or
  // music (10) at `position` seconds (-1: chosen from `duration`); true with
  // bytes. `keep` (null: none) lends the memory of the frames a choice keeps;
  // `source` (null: none) what the file's adding probe kept for its grab.
  static bool GetFileThumbnail(CDB& db, const std::string& path, int type, int64_t duration, int position,
                               int streamIndex, bool filter, std::unique_ptr<uint8_t[]>& data, uint32_t& size,
                               CFrameKeep* keep = nullptr, const CGrabSource* source = nullptr);
  // The first picture side file of the media at `path` as a thumbnail, names
  // matched without regard to case in `folder` (the media's folder, read once);
  // true when one was found.
  static bool FindExternalThumbnail(CDB& db, const vxm::CFolderNames& folder, const std::string& path, int type,
                                    const std::string& artworkFolder, std::unique_ptr<uint8_t[]>& data,
                                    uint32_t& size);
  // The VOB file of a DVD-Video title to grab a picture from and the position
  // (seconds); "" when there is none.
  static std::string GetPathForThumbnail(CDB& db, int64_t itemId, int& position);

protected:
  void Run() override;

private:
  struct SWork;  // the state of one run (ThreadProcessFileSteps.cpp)

  int ProcessFile(int64_t itemId);
  void Close(int status, const CDBStoreCheck& check);
  void FinishWork();
  bool PrepareThumbnail(SWork& work);
  bool ReadByType(SWork& work);
  void ReadVideo(SWork& work);
  void ReadMusic(SWork& work);
  void ProcessSpecial(SWork& work);
  void ProcessExternalFiles(SWork& work, const std::string& path, bool searchSubtitles);
  void ProcessSideFilesAndSubtitles(SWork& work);
  void MakeThumbnail(SWork& work);
  void FillTitleAndDates(SWork& work);
  void FillDates(SWork& work);
  void StoreThumbnailAndLookups(SWork& work);
  void QueueAutoTranscodes(SWork& work);
  void QueueOnlineVideoLookup(CDBHelper& helper, const std::string& title);
  void QueueOnlineMusicLookup(CDBHelper& helper, const CDBItemFile& item);
  // True when written.
  bool SetStatus(CDBHelper* helper, int status, const std::string& path = std::string(), int64_t thumbnailId = 0);

  const bool m_bServer;
  const int64_t m_nItemID;
  std::atomic<bool> m_bStop{false};
  CThreadProcessFiles& m_owner;
  const int m_nStatus;
  const CDBItemToProcess m_options;
  CTranscoder* const m_pScheduler;
  CDevices* const m_pDevices;
  const CStorageOutage::EStart m_start;
};
