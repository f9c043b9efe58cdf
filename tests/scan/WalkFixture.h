#pragma once
// Fixture of the walk, playlist and watching tests: a fresh library with the
// three queues (not running, so what they receive stays in memory) and waits
// for the detached scanning threads.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/db/DBHelper.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "core/scan/ScanWalker.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "core/scan/ThreadProcessFolders.h"
#include "library/LibraryFixture.h"

class CWalkFixture : public CLibraryFixture {
protected:
  void SetUp() override {
    CLibraryFixture::SetUp();
    // Walks and imports write beside each other: their connections wait as in the programs.
    CDBFuncs::SetRetryFigures(CDBRetryFigures());
    m_helper = CDBHelper::GetDB(true);
    ASSERT_TRUE(m_helper && m_helper->IsOpen());
    m_files = std::make_unique<CThreadProcessFiles>(true, nullptr, nullptr);
    m_criteria = std::make_unique<CThreadProcessCriteria>(true, [](int) {});
    m_folders = std::make_unique<CThreadProcessFolders>(true, nullptr);
  }
  // The file queue goes first: it waits for the walks and imports still
  // running, which use the criteria and folder queues until they end.
  void TearDown() override {
    m_files.reset();
    m_folders.reset();
    m_criteria.reset();
    CLibraryFixture::TearDown();
  }

  SScanTargets Targets() { return {m_files.get(), m_folders.get(), m_criteria.get(), nullptr}; }
  static CDBUpdateFolderSettings Settings(bool add = true, bool remove = true, bool update = false, int bits = 2) {
    CDBUpdateFolderSettings settings;
    settings.Setting1 = add;
    settings.Setting2 = remove;
    settings.Setting3 = update;
    settings.Setting6 = settings.Setting7 = settings.Setting8 = true;
    settings.Setting9 = bits;
    return settings;
  }
  // Polls `done` every 10 ms for up to `seconds`.
  static bool WaitUntil(const std::function<bool()>& done, int seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Starts `thread` and waits until no walk of `folderId` is listed any more.
  bool RunWalk(CScanWalker* thread, int64_t folderId) {
    if (thread->Start() != 0) {
      delete thread;
      return false;
    }
    return WaitUntil([&] { return !m_files->IsAddFolderRunning(folderId); });
  }
  int64_t HelperInt(const std::string& sql) {
    CDBStatement st(m_helper->Handle(), sql.c_str());
    return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : -1;
  }

  CDBHelper* m_helper = nullptr;
  std::unique_ptr<CThreadProcessFiles> m_files;
  std::unique_ptr<CThreadProcessCriteria> m_criteria;
  std::unique_ptr<CThreadProcessFolders> m_folders;
};
