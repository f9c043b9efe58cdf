#pragma once
// "Add Hierarchical Tree Playlist" / "Edit ... Properties": a dynamic folder
// (Type 31, Subtype 7) whose files the criteria thread groups into one level
// of subfolders per metadata field, optionally limited to video, music and
// photo files. Edits the caller's record in place (not owned). OK stores the
// folder; a new one also gets its rules (the media limit first, then the
// levels, top level first); an existing one keeps its rules, shown read-only.
// After OK the caller reads Changed() and ParentalChanged(). GUI thread.
#include <QDialog>

#include <cstdint>
#include <vector>
#include "manager/dialogs/SortOrderFields.h"

class CAlphaPic;
class CDBItemFolder;
class IFolderTitles;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

class CDlgDynamicTree : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 34;
  static constexpr int kBuiltInPicture = 142;

  CDlgDynamicTree(CDBItemFolder& folder, QWidget* parent);
  ~CDlgDynamicTree() override;

  void SetTitles(IFolderTitles* titles) { m_titles = titles; }
  bool Changed() const { return m_changed; }
  bool ParentalChanged() const { return m_parentalChanged; }

  // The levels, top first (field codes), and the selected one (-1: none).
  const std::vector<int32_t>& Levels() const { return m_levels; }
  int SelectedLevel() const { return m_selected; }
  void SelectLevel(int index);
  // The level buttons.
  void OnAdd();
  void OnRemove();
  void OnMoveUp();
  void OnMoveDown();
  // Selects `field` in the list of fields not yet used; false when it is not there.
  bool SelectField(int32_t field);

  QTreeWidget* LevelTree() const { return m_tree; }
  QListWidget* FieldList() const { return m_fields; }
  QPushButton* AddButton() const { return m_add; }
  QPushButton* RemoveButton() const { return m_remove; }
  QPushButton* UpButton() const { return m_up; }
  QPushButton* DownButton() const { return m_down; }
  QCheckBox* VideoBox() const { return m_video; }
  QCheckBox* MusicBox() const { return m_music; }
  QCheckBox* PhotoBox() const { return m_photo; }
  QLineEdit* TitleEdit() const { return m_title; }
  QLineEdit* DescriptionEdit() const { return m_description; }
  QComboBox* RatingList() const { return m_rating; }
  QCheckBox* OrderBox() const { return m_sort.Box(); }
  QComboBox* OrderList() const { return m_sort.Order(); }
  QComboBox* DirectionList() const { return m_sort.Direction(); }
  CAlphaPic* Picture() const { return m_picture; }

  void accept() override;

private:
  QWidget* BuildLevels();
  QWidget* BuildOptions();
  void LoadLevels();
  void FillFieldList();
  void ShowLevels();
  void UpdateButtons();
  void BuildCriteria();
  void Refuse(int message);

  CDBItemFolder& m_record;
  IFolderTitles* m_titles = nullptr;
  bool m_isNew;
  std::vector<int32_t> m_levels;
  int m_selected = -1;
  uint64_t m_startHash = 0;
  QString m_startTitle, m_startDescription;
  int32_t m_startSort = 0, m_startParental = 0;
  bool m_startAscending = true;
  bool m_changed = false, m_parentalChanged = false;

  CAlphaPic* m_picture = nullptr;
  QLineEdit* m_title = nullptr;
  QLineEdit* m_description = nullptr;
  QTreeWidget* m_tree = nullptr;
  QListWidget* m_fields = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_remove = nullptr;
  QPushButton* m_up = nullptr;
  QPushButton* m_down = nullptr;
  QCheckBox* m_video = nullptr;
  QCheckBox* m_music = nullptr;
  QCheckBox* m_photo = nullptr;
  QComboBox* m_rating = nullptr;
  CSortOrderFields m_sort;
};
