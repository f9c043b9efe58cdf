#pragma once
// The "Subtitles" page of the file properties (videos): the file's embedded
// subtitle streams and its available subtitles (external files, extracted
// data) with their language and description, deletion, a preview of the
// text in a chosen code page, and reloading both from the media file. Every
// action writes at once; the page only remembers that the file's streams
// changed. GUI thread; the reloads run on a worker behind a busy dialog.
#include "manager/dialogs/PropertyPage.h"

class CDlgFilePS;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CDlgFilePPSubtitles : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr int kPageId = 794;

  explicit CDlgFilePPSubtitles(CDlgFilePS& sheet);
  ~CDlgFilePPSubtitles() override;

  void OnCreate() override;
  void Load();
  // Set by every change of the embedded streams; never cleared.
  bool Modified() const { return m_modified; }
  // A language is empty or three lower-case ASCII letters.
  static bool IsValidLanguage(const QString& text);

  void OnEmbeddedUpdate();
  void OnEmbeddedDelete();
  void OnEmbeddedReload();
  void OnAvailableUpdate();
  void OnAvailableDelete();
  void OnAvailableReload();

  QComboBox* Embedded() const { return m_embedded; }
  QLineEdit* EmbeddedDescription() const { return m_description; }
  QLineEdit* EmbeddedLanguage() const { return m_streamLanguage; }
  QComboBox* Available() const { return m_available; }
  QLineEdit* AvailableLanguage() const { return m_subtitleLanguage; }
  QComboBox* CodePages() const { return m_codePages; }
  QPlainTextEdit* Text() const { return m_text; }

private:
  void OnEmbeddedSelection();
  void OnAvailableSelection();
  void ShowSubtitleText(bool keepScroll);
  void ReloadStreams();
  bool CheckLanguage(const QString& text);
  bool Confirm(const QString& entry);

  CDlgFilePS& m_sheet;
  bool m_modified = false;
  QComboBox* m_embedded = nullptr;
  QPushButton* m_embeddedDelete = nullptr;
  QPushButton* m_embeddedReload = nullptr;
  QLineEdit* m_description = nullptr;
  QLineEdit* m_streamLanguage = nullptr;
  QPushButton* m_embeddedUpdate = nullptr;
  QComboBox* m_available = nullptr;
  QPushButton* m_availableDelete = nullptr;
  QPushButton* m_availableReload = nullptr;
  QLineEdit* m_subtitleLanguage = nullptr;
  QPushButton* m_availableUpdate = nullptr;
  QComboBox* m_codePages = nullptr;
  QPlainTextEdit* m_text = nullptr;
};
