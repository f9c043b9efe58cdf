#pragma once
// The page sheet inside the file properties: General, and for videos Online
// Metadata and Subtitles, then Transcoding, as tabs. The page objects live as
// long as the sheet; each is made (its controls built and loaded) the first
// time it shows, and ReloadPages rebuilds the tabs for the current file.
// Every page reaches the file and the header picture through the sheet.
// GUI thread.
#include <QTabWidget>

class CAlphaPic;
class CDBItemFile;
class CDlgFile;
class CDlgFilePPGeneral;
class CDlgFilePPOnlineMetadata;
class CDlgFilePPSubtitles;
class CDlgFilePPTranscoding;
class CPropertyPage;

class CDlgFilePS : public QTabWidget {
  Q_OBJECT
public:
  enum class EPage { kNone, kGeneral, kOnline, kSubtitles, kTranscoding };

  explicit CDlgFilePS(QWidget* parent);
  ~CDlgFilePS() override;

  // The edited file (the caller's) and the dialog's header picture.
  void SetFile(CDBItemFile* file, CAlphaPic* picture);
  CDBItemFile* File() const { return m_file; }
  CAlphaPic* Picture() const { return m_picture; }
  void SetOwner(CDlgFile* owner) { m_owner = owner; }
  CDlgFile* Owner() const { return m_owner; }

  // Rebuilds the tabs for the current file, keeps the kind of page in front
  // where the new file has it (else General) and loads the pages made so
  // far; `refresh` makes the General page take fresh copies of the values.
  void ReloadPages(bool refresh);
  // Whether the General page, the "do not burn" choice or (videos) the
  // Subtitles page changed anything.
  bool IsModified();
  // The "do not burn external subtitles" choice (-1, 0) when the Transcoding
  // page was made and it changed; false otherwise.
  bool BurnChoiceChanged(int& choice) const;

  EPage ActivePage() const;
  // Brings the page of `kind` to the front (making it); false when the current file has no such page.
  bool ActivatePage(EPage kind);

  CDlgFilePPGeneral* General() const { return m_general; }
  CDlgFilePPOnlineMetadata* Online() const { return m_online; }
  CDlgFilePPSubtitles* Subtitles() const { return m_subtitles; }
  CDlgFilePPTranscoding* Transcoding() const { return m_transcoding; }
  // Whether the page was made (shown at least once).
  bool IsMade(const CPropertyPage* page) const;

private:
  void OnCurrentChanged(int index);
  void AddPage(CPropertyPage* page, int captionId);
  bool IsVideo() const;

  CDBItemFile* m_file = nullptr;
  CAlphaPic* m_picture = nullptr;
  CDlgFile* m_owner = nullptr;
  CDlgFilePPGeneral* m_general;
  CDlgFilePPOnlineMetadata* m_online;
  CDlgFilePPSubtitles* m_subtitles;
  CDlgFilePPTranscoding* m_transcoding;
  bool m_made[4] = {false, false, false, false};
  bool m_rebuilding = false;
};
