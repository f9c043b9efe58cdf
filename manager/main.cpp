// The manager program: start-up, the event loop, shutdown. A later start
// that handed its activation to the running manager ends with 0; a failed
// start-up ends with 1 once what it had started has stopped.
#include <QApplication>

#include "manager/shell/VexmiraMediaApp.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  CVexmiraMediaApp app(QCoreApplication::applicationFilePath());
  if (!app.InitInstance()) return app.ExitInstance(1);
  if (app.EndsAtOnce()) return app.ExitInstance(0);
  return app.ExitInstance(qt.exec());
}
