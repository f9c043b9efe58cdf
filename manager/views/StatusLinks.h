#pragma once
// What the status page's links do, by their tag: "ClearFailedFiles" drops the
// failed file rows; "TS-<id>" and "TR-<id>" ask, then set the job's Status to
// 6; "TG-<id>" sets 8 and "TP-<id>" 9 at once; "FS-<id>" asks, stops the
// folder's walks (on a worker behind a progress dialog, up to 60 s) and drops
// its ProcessingFolders row. Prefixes are matched case-insensitively; other
// tags and IDs below 1 do nothing. GUI thread (its connections).
#include <QString>

#include <chrono>
#include <cstdint>

class CThreadProcessFiles;
class QWidget;

class CStatusLinks {
public:
  static constexpr std::chrono::milliseconds kFolderStopLimit{60000};

  // `files`: the file queue whose walks a folder link stops (null: none run).
  CStatusLinks(QWidget* owner, CThreadProcessFiles* files) : m_owner(owner), m_files(files) {}

  // True when the tag changed the databases.
  bool OnHyperlinkClick(const QString& tag);

private:
  bool Confirm(int instruction, const QString& content) const;
  bool OnJobLink(const QString& prefix, int64_t id);
  bool OnFolderLink(int64_t id);

  QWidget* m_owner;
  CThreadProcessFiles* m_files;
};
