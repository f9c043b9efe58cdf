/*
 * Each of these methods asks the user with one standard Qt dialog and writes the answer into the
 * caller's objects. A cancelled dialog returns false before the folder, the flags or the file list
 * are touched. Nothing is stored here; keeping the result is up to the caller.
 */
#include "manager/views/MinimalFolderDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>

#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"

namespace {

// Both titles get the same trimmed text in UTF-8, so a caller that wants another sort title has to
// set it afterwards.
void SetTitle(CDBItemFolder& folder, const QString& title) {
  folder.Title = folder.SortTitle = title.trimmed().toStdString();
}

}  // namespace

bool CMinimalFolderDialogs::DiskFolder(QWidget* parent, CDBItemFolder& folder, CDiskFolderChoice& choice) {
  const QString path = QFileDialog::getExistingDirectory(parent, QString(), QDir::homePath());
  if (path.isEmpty()) return false;
  folder.Type = 32;
  folder.Subtype = 4;
  folder.SortAttribute = 19;
  const QString name = QFileInfo(path).fileName();
  // The root directory has no last component, so "/" gives an empty name and the path itself
  // becomes the title.
  SetTitle(folder, name.isEmpty() ? path : name);
  folder.Path = QDir(path).absolutePath().toStdString() + "/";
  choice.folders = QString::fromStdString(folder.Path);
  return true;
}

bool CMinimalFolderDialogs::Playlist(QWidget* parent, CDBItemFolder& folder, CFolderEditFlags& flags) {
  bool ok = false;
  const QString title =
      QInputDialog::getText(parent, QString(), QString(), QLineEdit::Normal, QString::fromStdString(folder.Title), &ok);
  // A title of nothing but spaces counts as a cancel.
  if (!ok || title.trimmed().isEmpty()) return false;
  // Only a folder without a type becomes 30; a type set by the caller is kept, so the same dialog
  // also renames.
  if (folder.Type == 0) folder.Type = 30;
  SetTitle(folder, title);
  flags.changed = true;
  return true;
}

bool CMinimalFolderDialogs::ExternalPlaylist(QWidget* parent, CDBItemFolder& folder, QString& path,
                                             CFolderEditFlags& flags) {
  // `path` is assigned before the test, so a cancel leaves it empty.
  path = QFileDialog::getOpenFileName(parent, QString(), QDir::homePath(),
                                      QStringLiteral("*.m3u *.pls *.wpl *.xml"));
  if (path.isEmpty()) return false;
  folder.Type = 33;
  folder.SortAttribute = 0;
  // Only the last suffix is cut: "mix.2.m3u" gives the title "mix.2".
  SetTitle(folder, QFileInfo(path).completeBaseName());
  folder.Path = path.toStdString();
  flags.changed = true;
  return true;
}

bool CMinimalFolderDialogs::AddFile(QWidget* parent, std::vector<std::unique_ptr<CDBItemFile>>& files) {
  const QString path = QFileDialog::getOpenFileName(parent, QString(), QDir::homePath());
  if (path.isEmpty()) return false;
  auto file = std::make_unique<CDBItemFile>();
  file->Path = path.toStdString();
  files.push_back(std::move(file));
  return true;
}
