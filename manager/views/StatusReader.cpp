/*
 * RequestRead posts a call to a worker object that lives on the reader's thread. There the worker
 * reads the databases and Ready is emitted. Receivers on the GUI thread therefore get the figures
 * queued under a default connection.
 */
#include "manager/views/StatusReader.h"

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"

class CStatusReader::CWorker : public QObject {
 public:
  std::shared_ptr<CStatusFigures> Read() {
    CDB* db = CDB::GetDB(false);
    CDBHelper* helper = CDBHelper::GetDB(false);
    if (!db || !helper) return std::make_shared<CStatusFigures>();
    CDBConfig* config = CDBConfig::GetDB(false, false);
    // The configuration is optional: null is passed when it is not open.
    return std::shared_ptr<CStatusFigures>(
        CStatusFigures::Read(*db, *helper, config && config->IsOpen() ? config : nullptr));
  }
};

CStatusReader::CStatusReader() : m_worker(new CWorker) {
  m_thread.setObjectName(QStringLiteral("StatusReader"));
  m_worker->moveToThread(&m_thread);
  // Emitted on the reader's thread as it ends: its connections close there.
  connect(
      &m_thread, &QThread::finished, m_worker,
      [] {
        CDB::CloseDB(false);
        CDBHelper::CloseDB(false);
        CDBConfig::CloseDB(false);
      },
      Qt::DirectConnection);
  m_thread.start();
}

CStatusReader::~CStatusReader() {
  // The worker may be deleted here because its thread has ended by then; reads still queued are
  // dropped with it.
  m_thread.quit();
  m_thread.wait();
  delete m_worker;
}

void CStatusReader::RequestRead() {
  QMetaObject::invokeMethod(
      m_worker, [this] { Q_EMIT Ready(m_worker->Read()); }, Qt::QueuedConnection);
}
