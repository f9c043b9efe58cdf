#pragma once
// Reads the status page's figures on a thread of its own, so that a slow
// read never blocks the window: Read() is queued to the thread and the
// figures come back through Ready. The thread keeps its own connections and
// closes them when it ends (with the object). Created on the GUI thread.
#include <QObject>
#include <QThread>

#include <memory>

#include "manager/views/StatusFigures.h"

class CStatusReader : public QObject {
  Q_OBJECT
public:
  CStatusReader();
  ~CStatusReader() override;

  // Asks for one read; any thread.
  void RequestRead();

Q_SIGNALS:
  void Ready(std::shared_ptr<CStatusFigures> figures);

private:

  class CWorker;
  QThread m_thread;
  CWorker* m_worker;
};
