#pragma once
// The manager's application object: one per process, made by main() after
// the QApplication. It owns what the manager runs apart from its windows
// (today the language support; start-up adds the worker threads, the device
// definitions and UPnP), knows the views that registered themselves, and
// offers the small services many windows use. GUI thread unless a member
// says otherwise.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "manager/shell/LanguageSupport.h"

class CThreadRemotePlayer;

class CVexmiraMediaApp {
public:
  // `programPath`: the running program (translations, help and the server
  // program lie beside it).
  explicit CVexmiraMediaApp(QString programPath);
  ~CVexmiraMediaApp();
  CVexmiraMediaApp(const CVexmiraMediaApp&) = delete;
  CVexmiraMediaApp& operator=(const CVexmiraMediaApp&) = delete;

  // The application object; null before main() made it and after it ended.
  static CVexmiraMediaApp* Instance();

  const QString& ProgramPath() const { return m_programPath; }
  // The folder of the program, with a trailing '/'.
  QString ProgramFolder() const;
  CLanguageSupport& Language() { return m_language; }

  // Runs `argv` (argv[0] an absolute program path; never a shell) and waits
  // up to `limit`, killing it there. True with `exitCode` set when it ran to
  // its end; false (logged, `exitCode` untouched) when it did not start, was
  // killed or died from a signal. Refused on the GUI thread. Any other thread.
  static bool executeCommandLine(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                                 int& exitCode);

  // The remote-player thread of a renderer (filled by the renderer list);
  // null, logged at level 500, when it has none.
  CThreadRemotePlayer* GetThreadRemotePlayer(int64_t deviceId) const;
  void SetThreadRemotePlayer(int64_t deviceId, CThreadRemotePlayer* thread);
  std::map<int64_t, CThreadRemotePlayer*>& RemotePlayerThreads() { return m_remotePlayers; }

  // The database folder chosen on the file-locations page, handed to the
  // server program at exit; empty when none.
  QString PendingDatabaseFolder;
  // Logging chosen at start-up, and whether it is verbose.
  bool LoggingOn = false;
  bool VerboseLogging = false;

  // The views, each set by the view itself; null while it does not exist.
  QPointer<QWidget> TreeView;
  QPointer<QWidget> ItemView;
  QPointer<QWidget> StatusView;
  QPointer<QWidget> DevicesView;
  QPointer<QWidget> RendererView;
  QPointer<QWidget> PlaylistView;

private:
  QString m_programPath;
  CLanguageSupport m_language;
  std::map<int64_t, CThreadRemotePlayer*> m_remotePlayers;
};
