#pragma once
// "Add Online URL": makes or edits an online URL item (Type 50, Subtype 18,
// Path the address). Test URL probes the address on a worker (COnlineURLProbe);
// an address that is no media is downloaded and read as a reference or
// playlist file, whose addresses the test dialog offers. The caller owns the
// item; after Accepted it stores a new item (CDB::GetFileID / AddFile /
// AddFileToFolder) or, when Changed(), writes an existing one (CDB::UpdateFile).
// GUI thread only.
#include <QDialog>

#include <functional>
#include <vector>

#include "core/info/FFmpegHelper.h"

class CDBItemFile;
class CDialogHeading;
class CDlgOnlineURLTest;
class QComboBox;
class QLineEdit;
class QPushButton;

class CDlgOnlineURL : public QDialog {
  Q_OBJECT
public:
  static constexpr int kDialogId = 258;
  static constexpr int kHelpContext = 58;

  CDlgOnlineURL(CDBItemFile& item, QWidget* parent);
  ~CDlgOnlineURL() override;

  bool Changed() const { return m_changed; }
  const QString& TestedURL() const { return m_testedURL; }
  const std::vector<std::string>& Candidates() const { return m_candidates; }

  // The address as it is probed: trimmed, "http://" put in front of a text
  // without a scheme, "mmsh" for Windows Media streams. Texts of 6 characters
  // or fewer give the error prompt and are returned as they are, probing
  // nothing; otherwise the probe fills `item` (Type 0 when it cannot be read)
  // and a probe that does not end within the limit gives the error prompt.
  // A probe the user cancels sets `cancelled` (when given) and Type 0.
  static QString CheckURL(const QString& url, CDBItemFile& item, QWidget* window,
                          const CFFmpegHelper::SURLProbeLimits& limits = {}, bool* cancelled = nullptr);
  // "http://" in front of a text longer than 7 characters without "://" after its first.
  static QString AddScheme(const QString& text);
  // Downloads `url` on a worker into a temporary file; its path, "" on failure.
  QString DownloadURL(const QString& url);
  void ParsePlaylistASX(const std::string& path);
  void ParsePlaylistINI(const std::string& path);
  void ParsePlaylistWPL(const std::string& path);
  void ParsePlaylistM3U(const std::string& path);

  void OnTestURL();
  void OnChangeURL();
  void accept() override;

  // Limits of every probe this dialog runs (tests shorten them).
  void SetProbeLimits(const CFFmpegHelper::SURLProbeLimits& limits) { m_limits = limits; }
  // How the test dialog is run (tests replace it); its result code.
  std::function<int(CDlgOnlineURLTest&)> RunTestDialog;

  QLineEdit* URLBox() const { return m_url; }
  QLineEdit* TitleBox() const { return m_title; }
  QLineEdit* DescriptionBox() const { return m_description; }
  QComboBox* RatingBox() const { return m_rating; }
  QPushButton* OkButton() const { return m_ok; }

private:
  void EnableFields(bool enable);
  void ReadReferences(const QString& file);

  CDBItemFile& m_item;
  CDialogHeading* m_heading;
  QLineEdit* m_url;
  QPushButton* m_test;
  QLineEdit* m_title;
  QLineEdit* m_description;
  QComboBox* m_rating;
  QPushButton* m_ok;
  QString m_testedURL;
  std::vector<std::string> m_candidates;
  QString m_startURL, m_startTitle, m_startDescription;
  int m_startRating = 0;
  bool m_changed = false;
  CFFmpegHelper::SURLProbeLimits m_limits;
};
