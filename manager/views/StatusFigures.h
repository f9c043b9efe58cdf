#pragma once
// What one refresh of the status page reads: the service and logging state,
// the library totals, the file and folder queues, the visible streams (with
// their device's name and address) and every transcoding job, newest first.
// Read on any thread through that thread's connections; owned by the caller.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/db/DBItemToProcess.h"
#include "core/db/DBProcessingFolder.h"
#include "core/db/DBStreaming.h"
#include "core/db/DBTranscoding.h"

class CDB;
class CDBHelper;
class CDBConfig;

struct CStatusStream {
  std::unique_ptr<CDBStreaming> record;
  std::string deviceName;  // empty when the device is not known
  std::string deviceAddress;
  bool deviceFound = false;
};

struct CStatusFigures {
  uint32_t serviceState = 0;
  bool loggingSetting = false;  // Tools > Enable Logging, as stored
  bool loggingNow = false;      // the running server writes its log
  // Where the running server answers ("http://address:port/"), those that take connections.
  std::vector<std::string> serverAddresses;
  // Library totals (folders without the root).
  int32_t videos = 0, photos = 0, music = 0, folders = 0;
  int64_t duration = 0, size = 0;
  // Queues.
  int64_t items = 0;     // ItemsToProcess rows
  int64_t criteria = 0;  // waiting criteria items
  int64_t online = 0;    // queued online lookups
  int64_t fileCount = 0, currentCount = 0;  // sums over ProcessingFolders
  std::vector<std::unique_ptr<CDBItemToProcess>> failed;
  std::vector<std::unique_ptr<CDBItemToProcess>> processing;
  std::vector<std::unique_ptr<CDBProcessingFolder>> processingFolders;
  std::vector<CStatusStream> streams;
  std::vector<std::unique_ptr<CDBTranscoding>> jobs;
  double now = 0.0;  // local time as an OLE date, for the stream rates

  // Reads every figure but the service state; `config` (may be null) gives
  // the logging setting and the server's port, and names the streams' devices.
  static std::unique_ptr<CStatusFigures> Read(CDB& db, CDBHelper& helper, CDBConfig* config);
};
