/*
 * Opens the file properties sheet for three fixture files and saves a picture of each page that
 * can be activated, then one of each of two metadata dialogs. The library is made first, Decorate
 * adds a client device and a forced file for each item, and the view built from the library
 * supplies the records for CDlgFile. View and library have to stay alive through the loop, because
 * each dialog is given pointers into them. Save does the show, grab and hide, and its first
 * failure ends the run.
 */
#include "manager/scenes/FilePropertiesScenes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>

#include <memory>
#include <string>

#include "common/TimeUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/library/DBForcedFile.h"
#include "manager/FilePropertiesFixture.h"
#include "manager/dialogs/DlgDynamicCriteriaAdd.h"
#include "manager/dialogs/DlgDynamicCriteriaEdit.h"
#include "manager/dialogs/DlgFile.h"
#include "manager/dialogs/DlgFilePPGeneral.h"
#include "manager/dialogs/DlgFilePS.h"
#include "manager/dialogs/MetadataKinds.h"

namespace {

using EPage = CDlgFilePS::EPage;

bool Save(QWidget& window, const QString& folder, const QString& name, QStringList& written, QString& error) {
  window.show();
  // One pass may post further events, such as layout and paint requests, so a few passes are made
  // before the grab.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QString path = QDir(folder).filePath(name);
  if (!window.grab().save(path)) {
    error = QStringLiteral("could not write ") + path;
    return false;
  }
  written << name;
  window.hide();
  return true;
}

void Decorate(CDB& db, CFilePropertiesLibrary& library) {
  CDBDevice client;
  client.IPAddress = "192.168.1.20";
  client.DeviceUUID = "uuid:living-room";
  client.DeviceFriendlyName = "Living Room TV";
  const int64_t device = CDBConfig::GetDB(false, true)->AddDevice(client);
  for (const int64_t file : {library.Music, library.Video, library.Picture}) {
    CDBForcedFile forced;
    forced.FileID = file;
    forced.DeviceID = device;
    // The picture is the last case: an ID that is neither Music nor Video gets jpeg.
    forced.ContainerID = file == library.Music ? "mp3" : file == library.Video ? "ts-h264" : "jpeg";
    db.AddForcedFile(forced);
  }
}

}  // namespace

bool SaveFilePropertiesScenes(const QString& folder, QStringList& written, QString& error) {
  QDir().mkpath(folder);
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen()) {
    error = QStringLiteral("the library database did not open");
    return false;
  }
  const QString media = QDir::temp().filePath(QStringLiteral("file-properties/"));
  QDir().mkpath(media);
  CFilePropertiesLibrary library;
  library.Make(*db, media.toStdString());
  Decorate(*db, library);
  std::unique_ptr<CVexmiraMediaView> view = library.MakeView();
  CDBItemFile* music = CFilePropertiesLibrary::Row(*view, library.Music);
  if (!music) {
    error = QStringLiteral("the item list shows no music file");
    return false;
  }
  // These values go into the view's own record and aren't saved to the database here, so the music
  // dialog has to be opened from this same view to show them.
  music->Description = "Recorded live at the town hall.";
  music->PlayCount = 3;
  // OLE dates count days, so this is two days ago.
  music->DateLastPlayed.Value = vxm::OleNow() - 2;
  music->Rating = 7;
  music->TrackOrder = 4;

  // The table holds pointers to members, so the loop reads each ID from the library with
  // library.*file.file.
  const struct {
    int64_t CFilePropertiesLibrary::*file;
    const char* kind;
  } files[] = {{&CFilePropertiesLibrary::Music, "music"},
               {&CFilePropertiesLibrary::Video, "video"},
               {&CFilePropertiesLibrary::Picture, "picture"}};
  const struct {
    EPage page;
    const char* name;
  } pages[] = {{EPage::kGeneral, "general"},
               {EPage::kOnline, "online"},
               {EPage::kSubtitles, "subtitles"},
               {EPage::kTranscoding, "transcoding"}};
  for (const auto& file : files) {
    CDlgFile dialog(CFilePropertiesLibrary::Row(*view, library.*file.file), view.get(), nullptr, &library.Tree);
    dialog.resize(620, 640);
    for (const auto& page : pages) {
      // A page that can't be activated for this file is skipped without an error, so the 3 x 4
      // loop can give fewer than twelve pictures.
      if (!dialog.Sheet()->ActivatePage(page.page)) continue;
      if (page.page == EPage::kGeneral) SelectMetadataKind(dialog.Sheet()->General()->Kinds(), kMetadataGenre);
      const QString name = QStringLiteral("file-properties-%1-%2.png").arg(QLatin1String(file.kind), QLatin1String(page.name));
      if (!Save(dialog, folder, name, written, error)) return false;
    }
  }

  CDlgDynamicCriteriaAdd add(kMetadataGenre, nullptr);
  add.TitleEdit()->setText(QStringLiteral("Dr"));
  if (!Save(add, folder, QStringLiteral("add-metadata.png"), written, error)) return false;
  CDlgDynamicCriteriaEdit edit(nullptr, nullptr, {});
  SelectMetadataKind(edit.Kinds(), kMetadataGenre);
  // The kind is selected before its value is looked up. findText gives -1 when there is no such
  // entry, and index -1 leaves the box without a choice.
  edit.Values()->setCurrentIndex(edit.Values()->findText(QStringLiteral("Rock")));
  edit.Combine()->setChecked(true);
  edit.MergeValues()->setCurrentIndex(1);
  if (!Save(edit, folder, QStringLiteral("edit-metadata.png"), written, error)) return false;
  return true;
}
