#pragma once
// The "Online Metadata" page of the file properties (videos): searches an
// online source for the film, steps through the results, shows the parts of
// one and applies the ticked parts to the file and to the General page's
// lists ("Replace" empties those lists first, "Merge" adds what they lack).
// The library is written only when the dialog saves. Lookups use the
// configured services and keys (a service without its key is off) and run
// on a worker behind a busy dialog. GUI thread.
#include <memory>
#include <string>
#include <vector>

#include "manager/dialogs/PropertyPage.h"

class CAlphaPic;
class CBitmapSlider;
class CDlgFilePS;
class COnlineMetadataHelper;
class COnlineMetadataHelperData;
struct COnlineSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class CDlgFilePPOnlineMetadata : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr int kPageId = 255;
  // Sources (item data of the source list).
  static constexpr int kRottenTomatoes = 1;
  static constexpr int kAmazon = 2;
  static constexpr int kMovieLookup = 3;
  static constexpr int kTheMovieDB = 5;

  explicit CDlgFilePPOnlineMetadata(CDlgFilePS& sheet);
  ~CDlgFilePPOnlineMetadata() override;

  void OnCreate() override;
  void Load();

  void OnSearch();
  void OnStep(int delta);
  // The click on "Apply"; and its menu's "Apply All" (and save).
  void OnApplyClick();
  void OnApplyAll(bool save);

  QLineEdit* SearchTitle() const { return m_search; }
  QComboBox* Sources() const { return m_sources; }
  QLabel* Status() const { return m_status; }
  QLineEdit* ResultTitle() const { return m_title; }
  QLineEdit* ResultDate() const { return m_date; }
  QListWidget* Values() const { return m_values; }
  QComboBox* Kinds() const { return m_kinds; }
  QRadioButton* Replace() const { return m_replace; }
  QRadioButton* Merge() const { return m_merge; }
  QCheckBox* Check(int which) const { return m_checks.at(which); }
  enum ECheck { kArtwork, kTitle, kDate, kRanking, kMpaa, kDescription, kMetadata };

private:
  void Build();
  int Source() const;
  int ResultCount() const;
  COnlineMetadataHelperData* Current();
  // False (told) when `source` lacks a setting it needs.
  bool SourceSetUp(const COnlineSettings& settings, int source);
  void ShowResult();
  void RefreshValues();
  void RefreshStates();
  void ApplyMetadata(const COnlineMetadataHelperData& result);

  CDlgFilePS& m_sheet;
  std::unique_ptr<COnlineMetadataHelper> m_helper;
  int m_index = 0;
  int m_searched = 0;  // the source of the answers held
  COnlineMetadataHelperData* m_shown = nullptr;  // held by the helper
  QLineEdit* m_search = nullptr;
  QComboBox* m_sources = nullptr;
  QPushButton* m_searchButton = nullptr;
  QToolButton* m_apply = nullptr;
  QPushButton* m_previous = nullptr;
  QPushButton* m_next = nullptr;
  QLabel* m_status = nullptr;
  std::vector<QCheckBox*> m_checks;
  CAlphaPic* m_artwork = nullptr;
  QLineEdit* m_title = nullptr;
  QLineEdit* m_date = nullptr;
  CBitmapSlider* m_ranking = nullptr;
  QComboBox* m_mpaa = nullptr;
  QPlainTextEdit* m_description = nullptr;
  QComboBox* m_kinds = nullptr;
  QListWidget* m_values = nullptr;
  QRadioButton* m_replace = nullptr;
  QRadioButton* m_merge = nullptr;
};
