#pragma once
// The options' File Locations page: the data folders. Artwork and subtitles
// are stored as typed; a new transcoders folder is stored and asks for a
// restart; a new transcoding folder moves the converted files (after the
// transcoding jobs ended and the server stopped, on a worker, all or
// nothing) into its "Vexmira_Transcoding" subfolder; a new databases folder
// stops the same work and leaves the move to the server program at exit.
// Both moves ask first and end with a restart. GUI thread only.
#include <QString>

#include <array>

#include "manager/dialogs/PropertyPage.h"

class CPSOptions;
class QLineEdit;

class CPPOptionsFileLocations : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr const char* kTranscodingSubfolder = "Vexmira_Transcoding";
  enum EFolder { kLogs, kTranscoding, kTranscoders, kArtwork, kSubtitles, kDatabases, kFolderCount };

  explicit CPPOptionsFileLocations(CPSOptions& sheet);

  void OnCreate() override;
  bool OnKillActive() override;
  // The folder questions and moves, run by the sheet on OK before it opens
  // its transaction (a move must not hold the settings locked while it waits
  // for other programs); a moved transcoding folder is stored at once. False
  // keeps the sheet open (a question cancelled). Once the work was stopped
  // for a move, the sheet closes with the restart asked for even when the
  // move did not go on, and this page stores nothing more.
  bool PrepareMoves();
  bool OnApply() override;

  QLineEdit* Edit(EFolder folder) const { return m_edits[folder]; }

private:
  enum class EMove {
    kMoved,       // the transcoding folder moved
    kKept,        // nothing to move, the second link, or a move that failed
    kCancelled,   // the question cancelled or the target refused: the sheet stays
    kStopFailed,  // the work was stopped in part (jobs cancelled), the move did not go on
  };
  // False (after its message) when the work could not be stopped.
  bool StopWork(bool transcodingMove);
  EMove ApplyTranscodingFolder();
  EMove ApplyDatabasesFolder();
  void OnBrowse(EFolder folder);
  void OnOpen(EFolder folder);

  CPSOptions& m_sheet;
  std::array<QLineEdit*, kFolderCount> m_edits{};
  bool m_prepared = false;
  bool m_stopFailed = false;
};
