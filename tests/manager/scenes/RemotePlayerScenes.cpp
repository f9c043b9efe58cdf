/*
 * Queues four made-up tracks for the first renderer of CSceneDirectory, shows the renderer list
 * above the queue in a splitter and saves one picture of both. The tracks are rows in the library
 * database only; no audio file is made for them. The queue is emptied at the end, but the four
 * library rows stay.
 */
#include "manager/scenes/RemotePlayerScenes.h"

#include <QApplication>
#include <QDir>
#include <QSplitter>
#include <QTableView>

#include <map>
#include <memory>

#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/library/DBItemFile.h"
#include "manager/player/PlayerDirectory.h"
#include "manager/scenes/ScenePlayerDirectory.h"
#include "manager/player/VexmiraMediaPlayerDevicesView.h"
#include "manager/player/VexmiraMediaPlayerView.h"

namespace {

// Adds the full path to `written` only after the file was saved; a null picture counts as a
// failure, like a write error.
bool Save(const QPixmap& picture, const QString& folder, const QString& name, QStringList& written, QString& error) {
  const QString path = QDir(folder).filePath(name);
  if (picture.isNull() || !picture.save(path, "PNG")) {
    error = QStringLiteral("could not write %1").arg(path);
    return false;
  }
  written.push_back(path);
  return true;
}

}  // namespace

bool SaveRemotePlayerScenes(const QString& folder, QStringList& written, QString& error) {
  QDir().mkpath(folder);
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen()) {
    error = QStringLiteral("the library database did not open");
    return false;
  }
  std::vector<int64_t> files;
  const char* titles[] = {"Morning Tone", "Evening Tone", "Rain Study", "Night Drive"};
  for (int i = 0; i < 4; ++i) {
    CDBItemFile file;
    file.Type = 10;
    file.Title = file.SortTitle = titles[i];
    file.Path = "/media/scene/" + std::to_string(i) + ".wav";
    file.FileName = std::to_string(i) + ".wav";
    // The values differ from row to row so that the columns can be told apart: durations of 150,
    // 190, 230 and 270 million, ratings 3, 5, 7 and 9, play counts 3 down to 0.
    file.Duration = (150 + 40 * i) * 1000000LL;
    file.Rating = 2 * i + 3;
    file.Parental = i % 3;
    file.PlayCount = 3 - i;
    const int64_t id = db->AddFile(file, 0);
    if (id <= 0 || !db->AddRemotePlayerFile(id, 1, i + 1)) {
      error = QStringLiteral("the queue was not made");
      return false;
    }
    files.push_back(id);
  }
  // Declared before the splitter, which owns both views, so the views are gone before the
  // directory they read from.
  CSceneDirectory directory;
  QSplitter frame(Qt::Vertical);
  auto* renderers = new CVexmiraMediaPlayerDevicesView(directory, &frame);
  auto* playlist = new CVexmiraMediaPlayerView(*renderers, &frame);
  frame.addWidget(renderers);
  frame.addWidget(playlist);
  frame.setSizes({140, 260});
  frame.resize(640, 420);
  // The rows must be there before row 0 can be selected.
  renderers->PopulateView();
  renderers->Table()->selectRow(0);
  playlist->SetFileStatus(files[1], 2);
  frame.show();
  QApplication::processEvents();
  const bool saved = Save(frame.grab(), folder, QStringLiteral("remote-player.png"), written, error);
  db->DeleteRemotePlayerFiles(0, 1);
  return saved;
}
