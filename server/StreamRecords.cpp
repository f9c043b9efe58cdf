#include "server/StreamRecords.h"

#include <atomic>
#include <memory>

#include "common/TimeUtils.h"
#include "core/db/DBHelper.h"
#include "server/StreamProgress.h"

int64_t CStreamRecords::FindOrAdd(CDBStreaming& record) {
  CDBHelper* helper = CDBHelper::GetDB(true);
  if (!helper) return 0;
  int64_t id = helper->GetStreamingID(record.FileID, record.DeviceID);
  if (id > 0) return id;
  record.StartTime = record.LastSent = CDBDate(vxm::OleNow());
  id = helper->AddStreaming(record);
  if (m_wakeStatus) m_wakeStatus();
  // Two first requests at once: the unique index kept the other's row.
  return id > 0 ? id : helper->GetStreamingID(record.FileID, record.DeviceID);
}

CStreamRecords::Sent CStreamRecords::Started(CDBStreaming record, int64_t startByte) {
  // Set by the first task, read by the second: the queue runs them in order.
  auto row = std::make_shared<std::atomic<int64_t>>(0);
  const int64_t total = record.TotalBytes;
  Post([this, row, record = std::move(record), startByte, total]() mutable {
    *row = FindOrAdd(record);
    CStreamProgress(*row).Update(startByte, total);
    CDBHelper::CloseDB(false);  // also when there was no row to update
  });
  return [this, row, startByte, total](long long bytes) {
    Post([row, startByte, total, bytes] { CStreamProgress(*row).Update(startByte + bytes, total); });
  };
}

void CStreamRecords::Post(CTaskQueue::Task task) {
  {
    std::lock_guard lock(m_startLock);
    if (!m_started) m_started = m_queue.Start() == 0;
  }
  // Not signalled: waking the worker would cost the answer more than the write.
  if (!m_queue.Post(std::move(task), false)) task();  // refused: `task` is untouched
}
