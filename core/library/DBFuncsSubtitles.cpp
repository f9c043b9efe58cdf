// Subtitle files beside a video: found in the video's folder and in its
// "subtitles" and "subs" subfolders (names matched without regard to case),
// linked to the item and converted on threads of their own.
#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/library/DBExternalFile.h"
#include "core/scan/ThreadProcessSubtitlesExternal.h"
#include "kit/LogManager.h"
#include "platform/FindFiles.h"
#include "platform/TempFolder.h"

namespace {

struct SSubtitlePattern {
  const char* pattern;
  int32_t kind;
};
constexpr SSubtitlePattern kPatterns[] = {
    {"*.srt", 1}, {"*.smi", 2}, {"*.sub", 4}, {"*.ass", 64}, {"*.txt", 256}, {"*.idx", 512},
};
constexpr std::array<const char*, 3> kSubfolders = {"", "subtitles", "subs"};
constexpr long kSubtitleWaitMs = 120000;

bool IsSubtitleKind(int32_t kind) {
  for (const SSubtitlePattern& entry : kPatterns)
    if (entry.kind == kind)
      return true;
  return false;
}

// The folder a search looks in: the media's folder or its subfolder of that name.
std::string SearchFolder(const std::string& mediaPath, const std::string& subfolder) {
  const std::string folder = vxm::FolderOf(mediaPath);
  if (subfolder.empty())
    return folder;
  const std::string found = vxm::FindEntry(folder, subfolder, true);
  return found.empty() ? vxm::PathJoin(folder, subfolder) : found;
}

// Removes the subtitle links and rows of the file that an earlier search found
// in `folder` for `name` (the name matched without regard to case, as the search
// does). Links of other kinds (a DVD title's index file, a metadata side file) stay.
void ClearLocation(CDB& db, int64_t fileId, const std::string& folder, const std::string& name) {
  std::vector<std::unique_ptr<CDBExternalFile>> links;
  db.GetExternalFiles(fileId, links);
  for (const auto& link : links) {
    const std::string& path = link->ExternalPath;
    if (IsSubtitleKind(link->ExternalType) && vxm::FolderOf(path) == vxm::WithTrailingSeparator(folder) &&
        vxm::StartsWithNoCase(vxm::FileName(path), name)) {
      db.DeleteExternalFile(fileId, path);
      db.DeleteSubtitle(fileId, path);
    }
  }
  db.DeleteSubtitlesByPrefix(fileId, vxm::PathJoin(folder, name));
}

// Lists whose wait ran out while conversions still held them: each is freed
// once its last conversion has left it.
struct SAbandonedLists {
  std::mutex lock;
  std::vector<std::unique_ptr<CSubtitleThreadList>> lists;

  void Sweep() {
    std::lock_guard<std::mutex> guard(lock);
    std::erase_if(lists, [](const std::unique_ptr<CSubtitleThreadList>& list) {
      std::lock_guard<std::mutex> listGuard(list->lock);
      return list->threads.empty();
    });
  }
};

SAbandonedLists& Abandoned() {
  static SAbandonedLists abandoned;
  return abandoned;
}

size_t Left(CSubtitleThreadList& pending) {
  std::lock_guard<std::mutex> guard(pending.lock);
  return pending.threads.size();
}

// Waits while conversions of `pending` run, at most kSubtitleWaitMs; the
// ones still running then finish on their own.
void WaitForSubtitleThreads(std::unique_ptr<CSubtitleThreadList> pending) {
  const auto start = std::chrono::steady_clock::now();
  for (size_t left = Left(*pending); left > 0; left = Left(*pending)) {
    const long elapsed = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    if (elapsed > kSubtitleWaitMs) {
      LOG_VXMM(LOG_SEVERE, "Timeout, %d items left (%ld)", static_cast<int>(left), elapsed);
      std::lock_guard<std::mutex> guard(Abandoned().lock);
      Abandoned().lists.push_back(std::move(pending));
      return;
    }
    LOG_VXMM(LOG_INFO, "Waiting, %d items left (%ld)", static_cast<int>(left), elapsed);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

void CDBFuncs::ProcessSubtitles(int64_t fileId, const std::string& mediaPath, bool server) {
  ProcessSubtitles(fileId, mediaPath, server, false);
}

void CDBFuncs::ProcessSubtitles(int64_t fileId, const std::string& mediaPath, bool server, bool wait) {
  // Without a full path the search would look in the working folder.
  if (mediaPath.empty() || mediaPath[0] != '/') {
    LOG_VXMM(LOG_WARNING, "No subtitle search for the path: %s", mediaPath.c_str());
    return;
  }
  CDB* db = CDB::GetDB(server);
  if (!db || !db->IsOpen())
    return;
  const std::string name = vxm::FileTitle(mediaPath);
  for (const char* subfolder : kSubfolders)
    ClearLocation(*db, fileId, SearchFolder(mediaPath, subfolder), name);
  Abandoned().Sweep();
  auto pending = wait ? std::make_unique<CSubtitleThreadList>() : nullptr;
  for (const SSubtitlePattern& entry : kPatterns)
    for (const char* subfolder : kSubfolders)
      AddSubtitlesExternal(fileId, entry.kind, mediaPath, entry.pattern, subfolder, server, pending.get());
  if (pending)
    WaitForSubtitleThreads(std::move(pending));
}

void CDBFuncs::AddSubtitlesExternal(int64_t fileId, int32_t kind, const std::string& mediaPath,
                                    const std::string& pattern, const std::string& subfolder, bool server,
                                    CSubtitleThreadList* threads) {
  CDB* db = CDB::GetDB(server);
  if (!db || !db->IsOpen())
    return;
  const std::string folder = SearchFolder(mediaPath, subfolder);
  for (const std::string& path : vxm::FindFiles(folder, vxm::EscapePattern(vxm::FileTitle(mediaPath)) + pattern)) {
    db->AddExternalFile(fileId, kind, path);
    ProcessSubtitles(fileId, kind, path, server, threads);
  }
}

void CDBFuncs::ProcessSubtitles(int64_t fileId, int32_t kind, const std::string& subtitlePath, bool server,
                                CSubtitleThreadList* threads) {
  auto* thread = new CThreadProcessSubtitlesExternal(server, fileId, kind, subtitlePath, threads);
  if (thread->Start() != 0) {
    LOG_VXMM(LOG_SEVERE, "Failed to start subtitles thread!");
    delete thread;
  }
}

// Made anew in the process's private folder (never re-used by name):
// "VXM_<first>_<second>_XXXXXX.vxms". "" when it could not be made.
std::string CDBFuncs::GetTempSubtitlePath(int64_t first, int64_t second) {
  return vxm::MakeTempFile(vxm::Format("VXM_%lld_%lld_", static_cast<long long>(first),
                                       static_cast<long long>(second)),
                           ".vxms");
}
