// Writes the manager's pictures (each window and dialog on a fixture
// library) into a folder:
//   vxm_manager_scenes OUTPUT_FOLDER
// The data, configuration and runtime folders are temporary ones made here.
// Like the manager it runs only inside scripts/netns-run.sh.
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>

#include <clocale>
#include <cstdio>
#include <string>

#include "manager/scenes/CommandsScenes.h"
#include "manager/scenes/ControlsScenes.h"
#include "manager/scenes/FilePropertiesScenes.h"
#include "manager/scenes/ItemListScenes.h"
#include "manager/scenes/FolderTreeScenes.h"
#include "manager/scenes/FolderDialogsScenes.h"
#include "manager/scenes/ConversionDialogsScenes.h"
#include "manager/scenes/MainFrameScenes.h"
#include "manager/scenes/OptionsPagesScenes.h"
#include "manager/scenes/OptionsScenes.h"
#include "manager/scenes/SplashScenes.h"
#include "manager/scenes/RemotePlayerScenes.h"
#include "manager/scenes/StatusDevicesScenes.h"
#include "manager/shell/VexmiraMediaApp.h"

namespace {

// One row per group of pictures; each writes its PNG files into the folder.
struct CScene {
  const char* name;
  bool (*save)(const QString& folder, QStringList& written, QString& error);
};

bool SaveMainFrame(const QString& folder, QStringList& written, QString& error) {
  return SaveMainFrameScenes(folder, written, error);
}

const CScene kScenes[] = {
    {"main window", SaveMainFrame},
    {"controls", SaveControlsScenes},
    {"options and welcome", SaveOptionsScenes},
    {"splash", SaveSplashScenes},
    {"item list", SaveItemListScenes},
    {"folder tree", SaveFolderTreeScenes},
    {"folder dialogs", SaveFolderDialogsScenes},
    {"options pages and device dialog", SaveOptionsPagesScenes},
    {"remote player", SaveRemotePlayerScenes},
    {"conversion and online URL dialogs", SaveConversionDialogsScenes},
    {"file properties", SaveFilePropertiesScenes},
    {"status and devices", SaveStatusDevicesScenes},
    {"commands reaching their dialogs", SaveCommandsScenes},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  char pattern[] = "/tmp/vxm-scenes-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string root = pattern;
  for (const char* kind : {"data", "config", "run", "tmp"}) QDir().mkpath(QString::fromStdString(root + "/" + kind));
  chmod((root + "/run").c_str(), 0700);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  setenv("TMPDIR", (root + "/tmp").c_str(), 1);
  QApplication qt(argc, argv);
  // Numbers keep the program's default separators ("1,200") whatever the
  // machine's locale, so the pictures read the same everywhere.
  std::setlocale(LC_NUMERIC, "C");
  CVexmiraMediaApp app(QCoreApplication::applicationFilePath());
  bool saved = true;
  for (const CScene& scene : kScenes) {
    QStringList written;
    QString error;
    if (!scene.save(QString::fromLocal8Bit(argv[1]), written, error)) {
      std::fprintf(stderr, "scenes: %s: %s\n", scene.name, qPrintable(error));
      saved = false;
    }
    for (const QString& name : written) std::printf("%s\n", qPrintable(name));
  }
  QDir(QString::fromStdString(root)).removeRecursively();
  return saved ? 0 : 1;
}
