/*
 * Sets up eight folder and playlist dialogs with realistic content and saves nine pictures, as the
 * dynamic list is taken twice. Where a dialog needs a record, settings or a file list, the scene
 * declares it on the stack before the dialog, so that it outlives the dialog. The scene then
 * drives the widgets and calls SaveShownScene. MediaFolder supplies the paths that some scenes
 * enter or choose. SaveFolderDialogsScenes runs the scenes in a fixed order and stops at the first
 * false.
 */
#include "manager/scenes/FolderDialogsScenes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>

#include <memory>
#include <vector>

#include "core/db/DBUpdateFolderSettings.h"
#include "core/library/CriteriaCodes.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "manager/dialogs/DlgAddFile.h"
#include "manager/dialogs/DlgDiskFolder.h"
#include "manager/dialogs/DlgDynamicList.h"
#include "manager/dialogs/DlgDynamicTree.h"
#include "manager/dialogs/DlgExternalPlaylist.h"
#include "manager/dialogs/DlgPlaylist.h"
#include "manager/dialogs/DlgPredefinedPlaylist.h"
#include "manager/dialogs/DlgUpdateFolder.h"
#include "manager/scenes/SceneSupport.h"

namespace {

// A media folder of the scenes' own (under the temporary folder).
QString MediaFolder(const char* name) {
  // Films becomes Media/Films under the temporary folder. mkpath makes missing parents too and
  // accepts a folder that is already there.
  const QString path = QDir::tempPath() + QStringLiteral("/Media/") + QLatin1String(name);
  QDir().mkpath(path);
  return path;
}

bool SaveDiskFolder(const QString& folder, QStringList& written, QString& error) {
  CDBItemFolder record;
  record.ParentID = 2;
  CDlgDiskFolder dialog(record, nullptr);
  const QString films = MediaFolder("Films");
  // The hook answers in place of a folder chooser, which would wait for a user. It has to be set
  // before ChooseInitialFolder, and it keeps its own copy of the path.
  dialog.ChooseFolder = [films](QWidget*) { return films; };
  dialog.ChooseInitialFolder();
  dialog.DescriptionEdit()->setText(QStringLiteral("Films from the living-room disk"));
  dialog.MusicBox()->click();
  dialog.AutoUpdateBox()->click();
  dialog.UnitList()->setCurrentIndex(1);
  dialog.FrequencyEdit()->setText(QStringLiteral("6"));
  return SaveShownScene(dialog, folder, QStringLiteral("disk-folder-dialog.png"), written, error);
}

bool SaveUpdateFolder(const QString& folder, QStringList& written, QString& error) {
  CDBUpdateFolderSettings settings;
  // The chain turns on these five settings; the rest keep the defaults of CDBUpdateFolderSettings.
  settings.Setting1 = settings.Setting2 = settings.Setting6 = settings.Setting7 = settings.Setting8 = true;
  CDlgUpdateFolder dialog(settings, nullptr);
  return SaveShownScene(dialog, folder, QStringLiteral("update-folder-dialog.png"), written, error);
}

bool SaveAddFile(const QString& folder, QStringList& written, QString& error) {
  std::vector<std::unique_ptr<CDBItemFile>> files;
  CDlgAddFile dialog(files, nullptr);
  // MediaFolder makes the Music folder, but no file is put in it here: the dialog gets the path as
  // text.
  dialog.FileEdit()->setText(MediaFolder("Music") + QStringLiteral("/Blue Train.flac"));
  return SaveShownScene(dialog, folder, QStringLiteral("add-file-dialog.png"), written, error);
}

bool SavePlaylist(const QString& folder, QStringList& written, QString& error) {
  CDBItemFolder record;
  record.ID = 40;
  record.Type = 30;
  record.Title = "Sunday Morning";
  record.Description = "Slow songs for a quiet start";
  record.Parental = 0;
  record.SortAttribute = vxm::kCriteriaTitle;
  CDlgPlaylist dialog(record, nullptr);
  return SaveShownScene(dialog, folder, QStringLiteral("playlist-dialog.png"), written, error);
}

bool SavePredefined(const QString& folder, QStringList& written, QString& error) {
  CDlgPredefinedPlaylist dialog(nullptr, 2);
  dialog.SelectIndex(3);
  return SaveShownScene(dialog, folder, QStringLiteral("predefined-playlist-dialog.png"), written, error);
}

bool SaveExternal(const QString& folder, QStringList& written, QString& error) {
  const QString playlist = MediaFolder("Playlists") + QStringLiteral("/Party Mix.m3u");
  QFile file(playlist);
  // The entry is relative to the playlist's folder: from Media/Playlists it leads to
  // Media/Music/Blue Train.flac, the path that SaveAddFile enters. If the file can't be opened,
  // the scene goes on with the path alone.
  if (file.open(QIODevice::WriteOnly)) file.write("../Music/Blue Train.flac\n");
  CDBItemFolder record;
  record.ParentID = 3;
  CDlgExternalPlaylist dialog(record, nullptr);
  dialog.ChooseFile = [playlist](QWidget*) { return playlist; };
  dialog.ChooseInitialFile();
  dialog.AutoUpdateBox()->click();
  dialog.UnitList()->setCurrentIndex(2);
  dialog.FrequencyEdit()->setText(QStringLiteral("1"));
  return SaveShownScene(dialog, folder, QStringLiteral("external-playlist-dialog.png"), written, error);
}

bool SaveDynamicList(const QString& folder, QStringList& written, QString& error) {
  CDBItemFolder record;
  record.ParentID = 3;
  CDlgDynamicList dialog(record, nullptr);
  dialog.TitleEdit()->setText(QStringLiteral("Noughties jazz"));
  dialog.DescriptionEdit()->setText(QStringLiteral("Jazz recorded between 2000 and 2010"));
  // Reads as genre contains jazz and (year more than 2000 and year less than 2010) and duration
  // more than 180000000. Rows count from 0, so the opening bracket is row 1 and the closing one
  // row 4, the index removed for the second picture; a row put in before it moves that index.
  dialog.SetRows({{vxm::kCriteriaGenre, vxm::kOperandContains, 0, "jazz", vxm::kRelationAnd, true},
                  {SCriteriaRow::kOpen, 0, 0, {}, vxm::kRelationAnd, true},
                  {vxm::kCriteriaYear, vxm::kOperandMore, 2000, {}, vxm::kRelationAnd, true},
                  {vxm::kCriteriaYear, vxm::kOperandLess, 2010, {}, vxm::kRelationAnd, true},
                  {SCriteriaRow::kClose, 0, 0, {}, vxm::kRelationAnd, true},
                  {vxm::kCriteriaDuration, vxm::kOperandMore, 180000000LL, {}, vxm::kRelationAnd, true}});
  dialog.LimitBox()->click();
  dialog.LimitEdit()->setText(QStringLiteral("100"));
  dialog.OrderBox()->click();
  // Found by its code and not by position, so the order of the entries doesn't matter.
  dialog.OrderList()->setCurrentIndex(dialog.OrderList()->findData(vxm::kCriteriaYear));
  if (!SaveShownScene(dialog, folder, QStringLiteral("dynamic-list-dialog.png"), written, error)) return false;
  // An unbalanced group: the label turns red.
  dialog.RemoveRow(4);
  // The opening bracket in row 1 now has no partner. The same dialog is used again, so the limit
  // and order set above stay in force.
  return SaveShownScene(dialog, folder, QStringLiteral("dynamic-list-dialog-invalid.png"), written, error);
}

bool SaveDynamicTree(const QString& folder, QStringList& written, QString& error) {
  CDBItemFolder record;
  record.ParentID = 3;
  CDlgDynamicTree dialog(record, nullptr);
  dialog.TitleEdit()->setText(QStringLiteral("Genre / Artist / Album"));
  // Each round picks a field and adds it as a level, so the order of this list has to match the
  // Genre / Artist / Album of the title.
  for (int32_t field : {vxm::kCriteriaGenre, vxm::kCriteriaArtist, vxm::kCriteriaAlbum}) {
    dialog.SelectField(field);
    dialog.OnAdd();
  }
  dialog.SelectLevel(1);
  dialog.MusicBox()->setChecked(true);
  return SaveShownScene(dialog, folder, QStringLiteral("tree-playlist-dialog.png"), written, error);
}

}  // namespace

bool SaveFolderDialogsScenes(const QString& folder, QStringList& written, QString& error) {
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("could not make ") + folder;
    return false;
  }
  return SaveDiskFolder(folder, written, error) && SaveUpdateFolder(folder, written, error) &&
         SaveAddFile(folder, written, error) && SavePlaylist(folder, written, error) &&
         SavePredefined(folder, written, error) && SaveExternal(folder, written, error) &&
         SaveDynamicList(folder, written, error) && SaveDynamicTree(folder, written, error);
}
