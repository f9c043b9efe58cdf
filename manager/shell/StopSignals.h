#pragma once
// SIGTERM and SIGINT become a Qt signal on the GUI thread: the handler only
// writes a byte into a pipe (the one thing a handler may safely do), and a
// socket notifier on the pipe's other end emits StopRequested. One object per
// process; the handlers go back to the defaults when it goes.
#include <QObject>

class QSocketNotifier;

class CStopSignals : public QObject {
  Q_OBJECT
public:
  explicit CStopSignals(QObject* parent = nullptr);
  ~CStopSignals() override;

  // Installs the handlers; false (logged) when the pipe or a handler cannot be made.
  bool Install();

Q_SIGNALS:
  // Once per signal received; `signal` is SIGTERM or SIGINT.
  void StopRequested(int signal);

private:
  void OnReadable();

  int m_pipe[2] = {-1, -1};
  QSocketNotifier* m_notifier = nullptr;
};
