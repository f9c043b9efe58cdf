#pragma once
// "Edit Metadata": renames one metadata value and, when asked, merges a
// second value of the same kind into it (its file links move over, the
// second value goes, its files are queued for the criteria thread). OK
// writes at once, on this thread's main-database connection. GUI thread.
#include <QString>

#include <cstdint>
#include <functional>

#include "manager/shell/MyXTResizeDialog.h"

class CDialogHeading;
class ICriteriaQueue;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CDlgDynamicCriteriaEdit : public CMyXTResizeDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 40;
  // The folder tree's follow-up of a rename or merge: (old text, new text, kind, merge).
  using FolderUpdate = std::function<void(const QString&, const QString&, int, bool)>;

  // `criteria` (borrowed, may be null) gets the merged value's files.
  CDlgDynamicCriteriaEdit(QWidget* parent, ICriteriaQueue* criteria, FolderUpdate updateFolders);
  ~CDlgDynamicCriteriaEdit() override;

  QComboBox* Kinds() const { return m_kinds; }
  QComboBox* Values() const { return m_values; }
  QCheckBox* Combine() const { return m_combine; }
  QComboBox* MergeValues() const { return m_merge; }
  QLineEdit* TitleEdit() const { return m_title; }

  void accept() override;

private:
  void OnKindChange();
  void OnValueChange();
  void FillValues(QComboBox* combo, int kind, int64_t skipId);
  bool Refuse(int textId);
  // True when no other value of the kind is spelled `title`, or when the user
  // chose to combine with the one that is (then picked in the merge list).
  bool OfferMerge(const QString& title);
  bool OnNameTaken(int row);
  void Merge(int64_t mergedId, const QString& title, int kind);

  ICriteriaQueue* m_criteria;
  FolderUpdate m_updateFolders;
  CDialogHeading* m_heading;
  QComboBox* m_kinds;
  QComboBox* m_values;
  QCheckBox* m_combine;
  QComboBox* m_merge;
  QLineEdit* m_title;
  int64_t m_chosenId = 0;
};
