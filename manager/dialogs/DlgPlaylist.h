#pragma once
// "Add Playlist" / "Edit Playlist Properties": a container folder (Type 30)
// that the user fills by hand. Fills the caller's record in place (not
// owned) and stores only a changed picture; the caller adds a new folder
// (CDB::AddFolder) or, when Changed(), writes an existing one back
// (CDB::UpdateFolder). ParentalChanged() asks the caller to apply the rating
// to the contents. GUI thread.
#include <QDialog>

#include <cstdint>
#include "manager/dialogs/SortOrderFields.h"

class CAlphaPic;
class CDBItemFolder;
class IFolderTitles;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CDlgPlaylist : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 20;

  CDlgPlaylist(CDBItemFolder& folder, QWidget* parent);
  ~CDlgPlaylist() override;

  void SetTitles(IFolderTitles* titles) { m_titles = titles; }
  bool Changed() const { return m_changed; }
  bool ParentalChanged() const { return m_parentalChanged; }
  // The built-in picture of a folder of `subtype` (the media roots have their own).
  static int BuiltInPicture(int32_t subtype);

  QLineEdit* TitleEdit() const { return m_title; }
  QLineEdit* DescriptionEdit() const { return m_description; }
  QComboBox* RatingList() const { return m_rating; }
  QCheckBox* OrderBox() const { return m_sort.Box(); }
  QComboBox* OrderList() const { return m_sort.Order(); }
  QComboBox* DirectionList() const { return m_sort.Direction(); }
  CAlphaPic* Picture() const { return m_picture; }

  void accept() override;

private:
  CDBItemFolder& m_record;
  IFolderTitles* m_titles = nullptr;
  bool m_isNew;
  uint64_t m_startHash = 0;
  QString m_startTitle, m_startDescription;
  int32_t m_startSort = 0, m_startParental = 0;
  bool m_startAscending = true;
  bool m_changed = false, m_parentalChanged = false;

  CAlphaPic* m_picture = nullptr;
  QLineEdit* m_title = nullptr;
  QLineEdit* m_description = nullptr;
  QComboBox* m_rating = nullptr;
  CSortOrderFields m_sort;
};
