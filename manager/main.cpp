// The manager program. For now it brings up the application services (the
// string table, the language, the preferences) and ends; start-up with its
// windows and worker threads builds on them.
#include <QApplication>

#include "core/db/DBFuncs.h"
#include "manager/shell/VexmiraMediaApp.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  CDBFuncs::SetDefaultLocale();
  CVexmiraMediaApp app(QCoreApplication::applicationFilePath());
  app.Language().LoadBestLanguage();
  return 0;
}
