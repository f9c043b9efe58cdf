#pragma once
// "Add External Playlist" / "Edit External Playlist Properties": a folder
// (Type 33) read from a playlist file with a chosen code page, optionally
// re-read every so many minutes, hours or days. Fills the caller's record in
// place (not owned) and stores only a changed picture; the caller adds the
// new folder (setting its Subtype from the file's extension) or updates the
// existing one when Changed(), and starts the reading. A new folder asks for
// its file first (exec) and takes the file's name as its title. GUI thread.
#include <QDialog>

#include <cstdint>
#include <functional>
#include "manager/dialogs/SortOrderFields.h"

class CAlphaPic;
class CDBItemFolder;
class IFolderTitles;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CDlgExternalPlaylist : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 44;
  static constexpr int kBuiltInPicture = 196;
  static constexpr int32_t kNoSort = 200;

  CDlgExternalPlaylist(CDBItemFolder& folder, QWidget* parent);
  ~CDlgExternalPlaylist() override;

  // The file chooser (a file-open dialog on playlists unless a test puts another in).
  std::function<QString(QWidget* owner)> ChooseFile;
  void SetTitles(IFolderTitles* titles) { m_titles = titles; }

  // A new folder: the file chooser opens before the dialog shows.
  int exec() override;
  // Opens the chooser and takes its file as the path and the title.
  void ChooseInitialFile();

  bool Changed() const { return m_changed; }
  bool ParentalChanged() const { return m_parentalChanged; }
  // The code page changed: the caller reads the file again with it.
  bool CodePageChanged() const { return m_codePageChanged; }

  QLineEdit* TitleEdit() const { return m_title; }
  QLineEdit* PathEdit() const { return m_path; }
  QLineEdit* DescriptionEdit() const { return m_description; }
  QCheckBox* AutoUpdateBox() const { return m_autoUpdate; }
  QLineEdit* FrequencyEdit() const { return m_frequency; }
  QComboBox* UnitList() const { return m_unit; }
  QComboBox* RatingList() const { return m_rating; }
  QCheckBox* OrderBox() const { return m_sort.Box(); }
  QComboBox* OrderList() const { return m_sort.Order(); }
  QComboBox* DirectionList() const { return m_sort.Direction(); }
  QComboBox* CodePageList() const { return m_codePage; }
  CAlphaPic* Picture() const { return m_picture; }

  // The file-open filter of playlists, in Qt's form.
  static QString PlaylistFilter();

  void accept() override;

private:
  QWidget* BuildFields();
  QWidget* BuildOptions();
  void Initialise();
  void OnDependents();
  void Refuse(int message, const QString& content = QString());

  CDBItemFolder& m_record;
  IFolderTitles* m_titles = nullptr;
  bool m_isNew;
  uint64_t m_startHash = 0;
  QString m_startTitle, m_startDescription;
  int32_t m_startUpdateType = 0, m_startUpdateFrequency = 0, m_startSort = 0, m_startParental = 0;
  int32_t m_startCodePage = 0;
  bool m_startAscending = true;
  bool m_changed = false, m_parentalChanged = false, m_codePageChanged = false;

  CAlphaPic* m_picture = nullptr;
  QLineEdit* m_title = nullptr;
  QLineEdit* m_path = nullptr;
  QLineEdit* m_description = nullptr;
  QCheckBox* m_autoUpdate = nullptr;
  QLineEdit* m_frequency = nullptr;
  QComboBox* m_unit = nullptr;
  QComboBox* m_rating = nullptr;
  CSortOrderFields m_sort;
  QComboBox* m_codePage = nullptr;
};
