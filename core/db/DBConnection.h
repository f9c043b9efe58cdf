#pragma once
// State shared by the connection objects of the three database files: the
// owned SQLite handle (null until opened and after a failed open), the server
// flag (1 server program, 0 manager), whether the file existed before this
// connection opened it, and why the last open failed. A connection belongs to
// the thread that got it and is never used by another.
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>

#include "core/db/DBLockOrder.h"
#include "core/db/DBStatementCache.h"
#include "core/db/DataVersion.h"

class CDBConnection {
public:
  // `rank` is the file's place in the lock order (CDBLockOrder).
  CDBConnection(bool server, int rank) : m_bServer(server), m_rank(rank) {}
  ~CDBConnection() { Close(); }
  CDBConnection(const CDBConnection&) = delete;
  CDBConnection& operator=(const CDBConnection&) = delete;

  sqlite3* Handle() const { return m_hDB.get(); }
  bool IsOpen() const { return m_hDB != nullptr; }
  bool IsServer() const { return m_bServer; }
  bool Existed() const { return m_bExisted; }
  // Why the last open failed; "" after a successful one.
  const std::string& OpenError() const { return m_openError; }

  // "BEGIN IMMEDIATE TRANSACTION": true when it reported done.
  bool BeginTransaction();
  // "END TRANSACTION"; the result is not looked at.
  void EndTransaction();
  // Rolls back the open transaction, if any.
  void RollbackTransaction();
  // The file the handle opened (zero when unknown).
  const SDataFileId& FileId() const { return m_fileId; }
  // The connection's kept statements (see CDBStatementCache).
  CDBStatementCache& Statements() { return m_statements; }
  // Closes the handle after finalizing the kept statements (statements still
  // open are finalized by their owners).
  void Close() {
    m_statements.Clear();
    ForgetHandle();
    m_hDB.reset();
    ForgetFile();
  }
  // Whether another thread may take this connection over: open, outside a
  // transaction and with no statement running.
  bool IsIdle() const;
  // Frees what SQLite can of the connection's page cache (pages read again
  // when next needed).
  void ReleaseMemory() {
    if (m_hDB) sqlite3_db_release_memory(m_hDB.get());
  }
  // Readies an idle connection for another thread, for which the file existed.
  void HandOver() { m_bExisted = true; }
  // Whether the connection is open on `path` and the file it opened is still
  // linked (not deleted, nor replaced by a rename, since). Asked on every
  // hand-out, so it looks at the open file, not its path.
  bool IsOn(const std::string& path) const;

protected:
  // Opens `path` read-write (creating a missing file only with `create`),
  // private cache, with the busy time-out of the retry figures. Returns
  // SQLite's result; on failure the handle stays null and OpenError says why.
  int OpenFile(const std::string& path, bool create);
  // The pragmas of a new file, on the connection that creates it.
  bool ApplyNewFilePragmas();
  // Makes the database file `path` without ever leaving a half-made one:
  // `build` runs on this connection against a private 0600 file in the same
  // folder, which is then moved to `path` unless another process made `path`
  // first. The connection is closed afterwards. False, with the reason kept,
  // when the folder, a statement, the disk or the move fails.
  bool CreateFile(const std::string& path, const std::function<bool()>& build);
  static bool FileExists(const std::string& path);
  // Closes the handle, keeps `reason` as OpenError and returns false.
  bool Fail(const std::string& reason);
  // Keeps `reason` as OpenError without closing.
  void NoteError(const std::string& reason) { m_openError = reason; }
  void ClearError() { m_openError.clear(); }

  bool m_bExisted = false;

private:
  void RememberFile(const std::string& path);
  void ForgetFile();
  void ForgetHandle();

  struct CCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, CCloser> m_hDB;
  CDBStatementCache m_statements;
  bool m_bServer;
  int m_rank;
  std::string m_openError;
  // The file the handle opened: its path, and a descriptor of the file itself
  // (O_PATH), which sees it unlinked whatever its name holds now.
  std::string m_path;
  int m_file = -1;
  SDataFileId m_fileId;
};
