#pragma once
// The "General" page of the file properties: title and sort title, rating,
// parental rating, play count and last-played date, description, track,
// year, month and the file's metadata values of six kinds. Save writes the
// plain fields into the item (the dialog stores it) and the metadata links
// into the library. Its working lists and load copy survive page rebuilds;
// only Load(true) renews them. GUI thread.
#include <QString>

#include <array>
#include <memory>
#include <vector>

#include "core/library/DBDate.h"
#include "core/library/DBMetadata.h"
#include "manager/dialogs/PropertyPage.h"

class CBitmapSlider;
class CDBItemFile;
class CDlgFilePS;
class CMyBrowseEdit;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class CDlgFilePPGeneral : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr int kPageId = 250;
  using Value = std::shared_ptr<CDBMetadata>;
  using ValueList = std::vector<Value>;
  // The six kinds in the order they are stored: artist, album artist,
  // creator, genre, studio, album.
  static constexpr std::array<int, 6> kKinds = {kMetadataArtist, kMetadataAlbumArtist, kMetadataCreator,
                                                kMetadataGenre,  kMetadataStudio,      kMetadataAlbum};

  explicit CDlgFilePPGeneral(CDlgFilePS& sheet);
  ~CDlgFilePPGeneral() override;

  void OnCreate() override;
  // Fills the controls from the sheet's file; `refresh` first takes new
  // working lists and a new load copy.
  void Load(bool refresh);
  bool IsModified() const;
  // False after the error prompt when the title or the sort title is empty.
  // Asked before the save's transaction begins: no prompt waits inside one.
  bool CheckNames();
  // Writes the fields into the item and the changed lists into the library;
  // false (nothing written) when a name is empty (CheckNames tells why).
  bool Save();

  // The working list of `kind` (one of kKinds); the online page fills them.
  ValueList& List(int kind);

  // Reset button: play count and date to 0; its menu's "Set Today".
  void OnReset();
  void OnResetDateOnly();
  void OnSetToday();
  void OnAdd();
  void OnDelete();

  CMyBrowseEdit* TitleEdit() const { return m_title; }
  CBitmapSlider* Ranking() const { return m_ranking; }
  QComboBox* Parental() const { return m_parental; }
  QLineEdit* PlayCount() const { return m_playCount; }
  QLineEdit* LastPlayed() const { return m_lastPlayed; }
  QPlainTextEdit* Description() const { return m_description; }
  QLineEdit* Track() const { return m_track; }
  QLineEdit* Year() const { return m_year; }
  QLineEdit* Month() const { return m_month; }
  QComboBox* Kinds() const { return m_kinds; }
  QListWidget* Values() const { return m_values; }
  QPushButton* AddButton() const { return m_add; }
  QPushButton* DeleteButton() const { return m_delete; }

private:
  struct SLoadCopy {
    std::string title;
    std::string sortTitle;
    int rating = 0;
    int parental = 0;
    int playCount = 0;
    std::string description;
    int track = 0;
    int year = 0;
    int month = 0;
    std::array<ValueList, 6> lists;
  };

  void Build();
  // Neither the title nor the sort title is empty (the page is built).
  bool HasNames() const;
  void RefreshValues();
  void ShowLastPlayed(const CDBDate& date);
  bool ListChanged(size_t index) const;
  void StoreLists(CDBItemFile& file);
  static size_t IndexOf(int kind);

  CDlgFilePS& m_sheet;
  std::array<ValueList, 6> m_lists;
  SLoadCopy m_loaded;
  CMyBrowseEdit* m_title = nullptr;
  CBitmapSlider* m_ranking = nullptr;
  QComboBox* m_parental = nullptr;
  QLineEdit* m_playCount = nullptr;
  QLineEdit* m_lastPlayed = nullptr;
  QToolButton* m_reset = nullptr;
  QPlainTextEdit* m_description = nullptr;
  QLineEdit* m_track = nullptr;
  QLineEdit* m_year = nullptr;
  QLineEdit* m_month = nullptr;
  QComboBox* m_kinds = nullptr;
  QListWidget* m_values = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_delete = nullptr;
};
