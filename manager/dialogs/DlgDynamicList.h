#pragma once
// "Add Dynamic File List" / "Edit Dynamic File List Properties": a flat
// dynamic folder (Type 31, Subtype 6) chosen by rows of criteria, with an
// optional limit and sort. Edits the caller's record in place (not owned; a
// new one has ID 0 and its ParentID). OK stores the folder (added when new,
// which gives the record its ID) and replaces its rules in the library;
// rows that do not make a valid rule tree (an empty value, unbalanced or too
// deeply nested groups) are refused before anything is stored. After OK the
// caller reads Changed() (re-evaluate and refresh) and ParentalChanged().
// GUI thread (its main-database connection; a few statements).
#include <QDialog>

#include <cstdint>
#include <vector>

#include "manager/dialogs/CriteriaRows.h"
#include "manager/dialogs/SortOrderFields.h"

class CAlphaPic;
class CDBItemFolder;
class CDynamicControls;
class IFolderTitles;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class CDlgDynamicList : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 35;
  static constexpr int kBuiltInPicture = 142;

  CDlgDynamicList(CDBItemFolder& folder, QWidget* parent);
  ~CDlgDynamicList() override;

  void SetTitles(IFolderTitles* titles) { m_titles = titles; }

  bool Changed() const { return m_changed; }
  bool ParentalChanged() const { return m_parentalChanged; }

  // The rows.
  int RowCount() const { return static_cast<int>(m_rows.size()); }
  CDynamicControls* Row(int index) const { return m_rows.at(static_cast<size_t>(index)); }
  void InsertRow(int index);
  void RemoveRow(int index);
  // Replaces every row by `rows`; the rows' values.
  void SetRows(const CCriteriaRows::Rows& rows);
  CCriteriaRows::Rows Rows() const;
  // Shows on the label whether the rows are valid; the problem found.
  CCriteriaRows::EProblem ValidateCriteria();

  QLineEdit* TitleEdit() const { return m_title; }
  QLineEdit* DescriptionEdit() const { return m_description; }
  QLabel* CriteriaLabel() const { return m_label; }
  QCheckBox* LimitBox() const { return m_limitBox; }
  QLineEdit* LimitEdit() const { return m_limit; }
  QCheckBox* OrderBox() const { return m_sort.Box(); }
  QComboBox* OrderList() const { return m_sort.Order(); }
  QComboBox* DirectionList() const { return m_sort.Direction(); }
  QComboBox* RatingList() const { return m_rating; }
  CAlphaPic* Picture() const { return m_picture; }

  void accept() override;

private:
  QWidget* BuildOptions();
  void LoadCriteria();
  void SaveCriteria();
  void UpdateRows();
  void Renumber();
  void OnRowChanged();
  void OnDependents();
  void Refuse(int message, const QString& content = QString());

  CDBItemFolder& m_record;
  IFolderTitles* m_titles = nullptr;
  bool m_isNew;
  bool m_loading = false;
  uint64_t m_startHash = 0;
  QString m_startTitle, m_startDescription;
  int32_t m_startLimitType = 0, m_startLimitValue = 0, m_startSort = 0, m_startParental = 0;
  bool m_startAscending = true;
  bool m_changed = false, m_parentalChanged = false;

  std::vector<CDynamicControls*> m_rows;  // children of the dialog, in display order
  CAlphaPic* m_picture = nullptr;
  QLineEdit* m_title = nullptr;
  QLineEdit* m_description = nullptr;
  QLabel* m_label = nullptr;
  QVBoxLayout* m_rowsLayout = nullptr;
  QCheckBox* m_limitBox = nullptr;
  QLineEdit* m_limit = nullptr;
  CSortOrderFields m_sort;
  QComboBox* m_rating = nullptr;
};
