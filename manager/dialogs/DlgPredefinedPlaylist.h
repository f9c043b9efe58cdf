#pragma once
// "Add Predefined Playlist": one of the ready-made dynamic folders of the
// default folder table, with a title, description and rating of the user's
// choice. It stores nothing: after OK the caller creates the folder
// (CDB::CreateDefaultFolder(Kind(), parent, Title(), Description())) and,
// when NeedsCriteria(), queues every file for criteria processing. Kind() is
// 0 when no entry was chosen. GUI thread.
#include <QDialog>

#include <cstdint>

class IFolderTitles;
class QComboBox;
class QLineEdit;
class QListWidget;

class CDlgPredefinedPlaylist : public QDialog {
  Q_OBJECT
public:
  static constexpr int kDialogId = 811;
  static constexpr int kHelpContext = 68;
  static constexpr int kBuiltInPicture = 803;

  CDlgPredefinedPlaylist(QWidget* parent, int64_t parentFolderId);

  void SetTitles(IFolderTitles* titles) { m_titles = titles; }

  int Kind() const { return m_kind; }
  const QString& Title() const { return m_titleText; }
  const QString& Description() const { return m_descriptionText; }
  int Rating() const { return m_ratingValue; }  // -1 until OK
  bool NeedsCriteria() const { return m_criteria; }

  QListWidget* EntryList() const { return m_list; }
  QLineEdit* TitleEdit() const { return m_title; }
  QLineEdit* DescriptionEdit() const { return m_description; }
  QComboBox* RatingList() const { return m_rating; }
  // Selects the entry of table index `index`; false when it is not listed.
  bool SelectIndex(int index);

  void accept() override;

private:
  void FillList();
  void OnSelectEntry();

  int64_t m_parentId;
  IFolderTitles* m_titles = nullptr;
  int m_kind = 0;
  QString m_titleText, m_descriptionText;
  int m_ratingValue = -1;
  bool m_criteria = false;

  QListWidget* m_list = nullptr;
  QLineEdit* m_title = nullptr;
  QLineEdit* m_description = nullptr;
  QComboBox* m_rating = nullptr;
};
