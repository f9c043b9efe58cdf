#pragma once
// What the main and helper database connections share beyond the SQLite
// handle: the thread's own FFmpeg, image and tag helpers, and the process-wide
// folder of the two files.
#include <memory>
#include <span>
#include <string>

#include "core/db/DBConnection.h"
#include "core/db/MainSchema.h"

class CFFmpegHelper;
class CImageHelper;
class CTagLibHelper;

class CDBLibraryConnection : public CDBConnection {
public:
  // Makes the helpers; the first construction in the process fills the
  // database folder from the configuration database (so the caller may hold a
  // main or helper lock, never the configuration lock).
  CDBLibraryConnection(bool server, int rank);
  ~CDBLibraryConnection();

  CFFmpegHelper* FFmpeg() const { return m_pFFmpeg.get(); }
  // Made on first use: the image library loads with the first picture.
  CImageHelper* Image() const;
  CTagLibHelper* TagLib() const { return m_pTagLib.get(); }

  // Folder of the main and helper files, with a trailing '/': the configured
  // one, or the data folder when none is configured. Read once per process.
  static std::string DatabaseFolder(bool server);
  // For tests: the next construction reads the folder again.
  static void ResetForTest();

protected:
  // The first-open work of the main and helper openers: SQLite set-up, its
  // temporary folder, the "DB path" line.
  static void FirstOpen(const std::string& folder, const std::string& path);
  // Runs each statement of `objects`; false at the first that does not report done.
  bool ExecuteAll(std::span<const SSchemaObject> objects);
  // The Config row of a new main or helper file: `insert` binds the first six
  // columns (version, logging, server name, port, transcoding size and age).
  bool InsertDefaultConfig(const char* insert, int version);

private:
  std::unique_ptr<CFFmpegHelper> m_pFFmpeg;
  mutable std::unique_ptr<CImageHelper> m_pImage;
  std::unique_ptr<CTagLibHelper> m_pTagLib;
};
