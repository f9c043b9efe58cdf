#pragma once
// One online lookup for one queued file, on a detached thread that deletes
// itself when done: asks the row's service and writes the result (metadata,
// poster or cover) into the main library database.
#include <cstdint>
#include <memory>
#include <string>

#include "core/info/OnlineMetadataHelper.h"
#include "kit/Thread.h"

class CDB;
class CDBOnlineQueueItem;
class COnlineLookupList;

class CThreadProcessOnline : public CThread {
public:
  // Registers with `list`; the row's fields are copied.
  CThreadProcessOnline(bool server, const CDBOnlineQueueItem& row, std::shared_ptr<COnlineLookupList> list);
  // Unregisters and closes this thread's database connections.
  ~CThreadProcessOnline() override;
  int Start() override;

protected:
  void Run() override;

private:
  void StoreCover(CDB& db, COnlineMetadataHelper& helper);
  void StoreMovie(CDB& db, COnlineMetadataHelper& helper);
  void ApplyMetadata(CDB& db, COnlineMetadataHelperData& record);
  // Stores the picture and points the file at it; the old picture goes when unused.
  void ReplaceThumbnail(CDB& db, const COnlineMetadataHelperData& record);

  const bool m_server;
  int64_t m_fileId = 0;
  int32_t m_fileType = 0;
  std::string m_title;
  std::string m_artist;
  std::string m_album;
  int32_t m_service = 0;
  int32_t m_processingType = 0;
  std::shared_ptr<COnlineLookupList> m_list;
};
