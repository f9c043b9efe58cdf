/*
 * Saves one PNG of the start-up splash for each row of a small table. A single splash is created
 * and reused, so the row's texts are set before the window is grabbed. The first failure ends the
 * run with `error` set, leaving the paths already saved in `written`.
 */
#include "manager/scenes/SplashScenes.h"

#include <QDir>
#include <QPixmap>

#include "manager/shell/DlgSplashWindow.h"
#include "manager/shell/SplashFactory.h"

namespace {

struct CSplashScene {
  const char* file;
  const char* status;
};
constexpr CSplashScene kScenes[] = {
    {"splash-initializing.png", "Initializing..."},
    {"splash-opening-databases.png", "Opening databases..."},
    {"splash-long-status.png", "Loading folder 12,345 of 20,000: /media/Music/A very long artist name/An even "
                               "longer album title (Deluxe Edition)"},
};

}  // namespace

bool SaveSplashScenes(const QString& folder, QStringList& written, QString& error) {
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("cannot make ") + folder;
    return false;
  }
  CSplashFactory splash;
  if (!splash.Create(true)) {
    error = QStringLiteral("the splash was not made");
    return false;
  }
  for (const CSplashScene& scene : kScenes) {
    splash.SetTexts(QStringLiteral("Vexmira Media"), QStringLiteral("Welcome!"), QString::fromUtf8(scene.status));
    const QString path = QDir(folder).filePath(QString::fromLatin1(scene.file));
    // No format is passed, so Qt picks PNG from the ".png" suffix in the table.
    if (!splash.Window()->grab().save(path)) {
      error = QStringLiteral("cannot write ") + path;
      return false;
    }
    written << path;
  }
  splash.Close(nullptr);
  return true;
}
