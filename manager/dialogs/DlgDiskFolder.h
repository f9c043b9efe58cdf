#pragma once
// "Add Disk Folder" / "Edit Disk Folder Properties": fills the caller's disk
// folder record (not owned) and reports what changed; it writes nothing to
// the library but the folder's picture. A new folder (ID 0, ParentID set)
// asks for its folder first (exec), takes the three default extension lists
// and the picture found beside the folder. After OK (exec() == Accepted) the
// caller reads the record and the results; on Cancel it ignores the record.
// GUI thread.
#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <functional>

class CAlphaPic;
class CDBItemFolder;
class IFolderTitles;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CDlgDiskFolder : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 12;
  static constexpr int kBuiltInPicture = 141;
  static constexpr int32_t kRealTime = 4;  // UpdateType of live change notification

  CDlgDiskFolder(CDBItemFolder& folder, QWidget* parent);
  ~CDlgDiskFolder() override;

  // The folder chooser (a directory dialog unless a test puts another in).
  std::function<QString(QWidget* owner)> ChooseFolder;
  // Sibling titles (the library's unless set; not owned).
  void SetTitles(IFolderTitles* titles) { m_titles = titles; }

  // A new folder: the chooser opens before the dialog shows.
  int exec() override;
  // Opens the chooser and takes its folder as a new folder's path and title.
  void ChooseInitialFolder();
  // "+": another folder joined to the Folder field with "|".
  void OnAddFolder();

  // Results after OK.
  const QString& Folders() const { return m_folders; }
  const QString& Extensions() const { return m_extensions; }
  bool Changed() const { return m_changed; }
  bool ExtensionsChanged() const { return m_extensionsChanged; }
  bool ParentalChanged() const { return m_parentalChanged; }
  // An existing folder's folders changed ("+").
  bool PathChanged() const { return m_pathChanged; }
  bool ConfigureProcessing() const { return m_configureProcessing; }

  // The controls, for the folder tree's tests and pictures.
  QLineEdit* TitleEdit() const { return m_title; }
  QLineEdit* FolderEdit() const { return m_folder; }
  QAction* BrowseAction() const { return m_browse; }
  QPushButton* AddFolderButton() const { return m_addFolder; }
  QLineEdit* DescriptionEdit() const { return m_description; }
  QLineEdit* ExtensionsEdit() const { return m_extensionsEdit; }
  QCheckBox* VideoBox() const { return m_video; }
  QCheckBox* PhotoBox() const { return m_photo; }
  QCheckBox* MusicBox() const { return m_music; }
  QCheckBox* AutoUpdateBox() const { return m_autoUpdate; }
  QLineEdit* FrequencyEdit() const { return m_frequency; }
  QComboBox* UnitList() const { return m_unit; }
  QComboBox* RatingList() const { return m_rating; }
  QCheckBox* SubfoldersBox() const { return m_subfolders; }
  QCheckBox* ConfigureProcessingBox() const { return m_configure; }
  CAlphaPic* Picture() const { return m_picture; }

  // `text` with the tokens of `list` appended (`add`, those not in it, case
  // ignored) or their first matches taken out; tokens split at ";", empty ones kept.
  static QString ToggleExtensions(const QString& text, const QString& list, bool add);
  // Whether `text` holds another set of tokens than `before` (case ignored, counted).
  static bool ExtensionsDiffer(const QStringList& before, const QString& text);

  void accept() override;

private:
  QWidget* BuildFields();
  QWidget* BuildSchedule();
  void Initialise();
  void OnMediaBox(QCheckBox* box, const char* list);
  void OnFolderTextChanged(const QString& text);
  void OnAutoUpdate();
  void OnUnitChanged();
  // False, after the error prompt, when a chosen path holds the folder separator.
  bool AcceptChosenPath(const QString& path);
  bool CheckFolders();
  // The schedule the boxes give; false (told) when it is refused.
  bool ReadSchedule(int32_t& type, int32_t& frequency);
  void Refuse(int message, const QString& content = QString());

  CDBItemFolder& m_record;
  IFolderTitles* m_titles = nullptr;
  bool m_isNew;
  uint64_t m_startHash = 0;
  QString m_startTitle, m_startDescription;
  QStringList m_startExtensions;
  int32_t m_startParental = 0, m_startUpdateType = 0, m_startUpdateFrequency = 0;

  QString m_folders, m_extensions, m_startFolders;
  bool m_changed = false, m_extensionsChanged = false, m_parentalChanged = false, m_configureProcessing = false;
  bool m_pathChanged = false;

  CAlphaPic* m_picture = nullptr;
  QLineEdit* m_title = nullptr;
  QLineEdit* m_folder = nullptr;
  QAction* m_browse = nullptr;
  QPushButton* m_addFolder = nullptr;
  QLineEdit* m_description = nullptr;
  QLineEdit* m_extensionsEdit = nullptr;
  QCheckBox* m_video = nullptr;
  QCheckBox* m_photo = nullptr;
  QCheckBox* m_music = nullptr;
  QCheckBox* m_autoUpdate = nullptr;
  QLineEdit* m_frequency = nullptr;
  QComboBox* m_unit = nullptr;
  QComboBox* m_rating = nullptr;
  QCheckBox* m_subfolders = nullptr;
  QCheckBox* m_configure = nullptr;
};
