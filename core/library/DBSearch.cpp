// The listings of the well-known container ids and of searches on the root.
#include <algorithm>
#include <optional>

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBFileBatch.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/DBObjectID.h"
#include "core/library/DBTitleOrder.h"
#include "core/library/FolderOrderCache.h"
#include "core/library/ParentalLevel.h"
#include "core/library/SearchCriteriaParser.h"
#include "core/library/SearchFilter.h"
#include "core/library/SearchListing.h"

namespace {

constexpr int32_t kTypeValueContainer = 34;

// One run of a listing: its statements' parameters and the search filter.
struct SListingRun {
  const SSearchListing* listing = nullptr;
  int index = -1;        // the well-known index, ParentID of value containers
  int64_t id = 0;        // ?1 when above 0
  int level = 0;         // ?2 and the statement form
  const CSearchFilter* filter = nullptr;
};

// Binds the listing parameters the statement has.
void BindListing(CDBStatement& st, const SListingRun& run, int64_t start, int64_t count) {
  auto has = [&st](int index) { return sqlite3_bind_parameter_name(st.Get(), index) != nullptr; };
  if (run.id > 0 && has(1)) st.BindInt64(1, run.id);
  if (has(2)) st.BindInt(2, run.level);
  if (has(3)) st.BindInt64(3, start);
  if (has(4)) st.BindInt64(4, count);
  if (!run.filter) return;
  const auto& values = run.filter->Values();
  for (size_t i = 0; i < values.size(); ++i) {
    const int index = CSearchFilter::kFirstParameter + static_cast<int>(i);
    if (values[i].number)
      st.BindInt64(index, values[i].integer);
    else
      st.BindText(index, values[i].text);
  }
}

// The listing's statement text of `texts` for the run (its filter put in).
std::string ListingText(const char* const (&texts)[2], const SListingRun& run) {
  const char* text = texts[run.level > 0 ? 1 : 0];
  if (!text) return {};
  std::string files, links;
  if (run.filter) {
    files = " AND " + run.filter->Condition();
    links = " AND FilesToFolders.FileID IN (SELECT Files.ID FROM Files WHERE " + run.filter->Condition() + ")";
  }
  return CSearchListing::Expand(text, files, links);
}

bool PrepareListing(CDB& db, CDBStatement& st, const char* const (&texts)[2], const SListingRun& run,
                    int64_t start, int64_t count) {
  if (!texts[run.level > 0 ? 1 : 0]) return false;
  if (!st.Prepare(db.Handle(), ListingText(texts, run).c_str())) return false;
  BindListing(st, run, start, count);
  return true;
}

// ?1 the ID, ?2 the level, ?3 the start and ?4 the count, as BindListing
// binds them, for every row.
std::vector<int64_t> EveryRow(const SListingRun& run) { return {run.id > 0 ? run.id : 0, run.level, 0, -1}; }

// The counts of the listing's count statement, kept until the library
// changes (CFolderOrderCache); null when the run has a filter (its values are
// bound as text), leaves ?1 unbound (NULL), or the read failed.
std::shared_ptr<const CFolderOrderCache::IdList> KeptCounts(CDB& db, const SListingRun& run) {
  const char* text = run.listing->count[run.level > 0 ? 1 : 0];
  if (run.filter || !text || (run.id <= 0 && std::string_view(text).find("?1") != std::string_view::npos))
    return nullptr;
  return CFolderOrderCache::Column(db, ListingText(run.listing->count, run), EveryRow(run));
}

// The container total and the file total of the listing.
void CountListing(CDB& db, const SListingRun& run, int64_t& containers, int64_t& files) {
  if (const auto counts = KeptCounts(db, run)) {
    if (counts->empty()) return;
    if (!run.listing->containers[0]) {
      files = counts->front();
      return;
    }
    containers = counts->front();
    if (counts->size() > 1) files = (*counts)[1];
    return;
  }
  CDBStatement st;
  if (!PrepareListing(db, st, run.listing->count, run, 0, -1) || st.Step() != SQLITE_ROW) return;
  if (!run.listing->containers[0]) {
    files = st.ColumnInt64(0);
    return;
  }
  containers = st.ColumnInt64(0);
  if (st.Step() == SQLITE_ROW) files = st.ColumnInt64(0);
}

void ListContainers(CDB& db, const SListingRun& run, CDB::FolderList& out, int64_t start, int64_t count,
                    const CDBDevice* device) {
  CDBStatement st;
  if (!PrepareListing(db, st, run.listing->containers, run, start, count)) return;
  while (st.Step() == SQLITE_ROW) {
    auto folder = std::make_unique<CDBItemFolder>();
    if (run.listing->containerRows == EListingRows::Metadata) {
      folder->Type = kTypeValueContainer;
      folder->ID = st.ColumnInt64(0);
      folder->ParentID = run.index;
      folder->Title = st.ColumnText(2);
    } else {
      CDBFuncs::ReadRowFolder(st, *folder);
      if (folder->Type == 31) db.GetFolderCriteria(folder->Criteria, *folder);
      db.GetItemChildrenCount(*folder, device);
    }
    out.push_back(std::move(folder));
  }
}

// Pages that end beyond this many files are chosen in memory where the listing allows.
constexpr int64_t kSQLitePagesUpTo = 1000;

void ListFiles(CDB& db, const SListingRun& run, CDB::FileList& out, int64_t start, int64_t count) {
  // The files of a kind: their order as the listing's statement gives it,
  // kept until the library changes; whole rows only for the page.
  const bool shallow = count >= 0 && start + count <= kSQLitePagesUpTo;
  std::shared_ptr<const CFolderOrderCache::IdList> ordered;
  if (run.listing->keys[0] && !run.filter)
    ordered = CFolderOrderCache::Listing(db, ListingText(run.listing->files, run), EveryRow(run), shallow);
  CDBFileBatch batch(db, ordered != nullptr);
  CDBStatement st;
  if (ordered) {
    if (!batch.AddByID(CFolderOrderCache::Slice(*ordered, start, count))) return;
  } else if (run.listing->keys[0] && start + std::max<int64_t>(count, 0) > kSQLitePagesUpTo) {
    std::vector<int64_t> ids;
    if (!PrepareListing(db, st, run.listing->keys, run, 0, -1) || !CDBTitleOrder::SelectPage(st, start, count, ids))
      return;
    st.Finalize();
    if (!batch.AddByID(ids)) return;
  } else {
    if (!PrepareListing(db, st, run.listing->files, run, start, count)) return;
    while (st.Step() == SQLITE_ROW) batch.Add(st);
    st.Finalize();
  }
  batch.Complete(out, false);
}

// Steps 2 to 6 of choosing: the listing of the object id and criteria, with
// its index and bound ID. False when the request has no listing.
bool ChooseListing(CDB& db, std::string_view objectId, int32_t definitionType, std::string_view criteria,
                   const CDBObjectID& parsed, SListingRun& run, bool& childrenOfFolder) {
  int index = -1;
  if (definitionType == 4 || definitionType == 8 || parsed.ID == 0) index = CDBFuncs::GetSpecialContainerIndex(objectId);
  if (index == 0) {
    // Criteria with a class clause choose by class; others search every media file.
    if (run.filter && !CSearchListing::HasClassClause(criteria)) {
      run.index = 0;
      run.listing = &CSearchListing::AllMedia();
      return true;
    }
    index = CSearchListing::ClassIndex(criteria);
  }
  int32_t subtype = 0;
  int fallback = 0;
  if (CSearchListing::MediaRoot(index, subtype, fallback)) {
    run.id = db.GetFolderIDBySubtype(subtype);
    if (run.id == 0) index = fallback;
  }
  if (index >= 4 && index <= 19 && index != 9) {
    run.index = index;
    run.listing = CSearchListing::ForIndex(index);
    return run.listing != nullptr;
  }
  const std::string parent = parsed.GetParentID();
  if (!parent.empty() && !vxm::EqualsNoCase(parent, "0")) index = CDBFuncs::GetSpecialContainerIndex(parent);
  if (parsed.ID <= 0) return false;
  run.index = index;
  run.id = parsed.ID;
  if (index == 5 || index == 6 || index == 7) {
    run.listing = &CSearchListing::FilesOfValue();
    return true;
  }
  childrenOfFolder = index == 18;
  return false;
}

}  // namespace

uint32_t CDB::GetItems(std::string_view objectId, FolderList& containers, FileList& files, uint32_t& total,
                       uint32_t start, uint32_t count, const CDBDevice* device, int32_t definitionType,
                       std::string& upnpClass, std::string_view criteria) {
  total = 0;
  // A Search narrows the listing to what its criteria ask; criteria that do
  // not parse are refused with an empty answer.
  std::unique_ptr<CSearchCriteria> tree;
  std::optional<CSearchFilter> filter;
  if (!criteria.empty()) {
    bool all = false;
    tree = CSearchCriteriaParser::Parse(criteria, all);
    if (!tree && !all) return 0;
    if (tree) filter.emplace(*tree);
  }
  CDBObjectID parsed;
  if (!parsed.Parse(objectId)) parsed.ID = 0;
  SListingRun run;
  run.level = vxm::ParentalLevel(device);
  run.filter = filter ? &*filter : nullptr;
  bool childrenOfFolder = false;
  const size_t before = containers.size() + files.size();
  if (!ChooseListing(*this, objectId, definitionType, criteria, parsed, run, childrenOfFolder)) {
    if (childrenOfFolder) GetItemsChildren(parsed.ID, containers, files, total, start, count, device);
    return static_cast<uint32_t>(containers.size() + files.size() - before);
  }
  const SSearchListing& listing = *run.listing;
  if (listing.upnpClass) upnpClass = listing.upnpClass;
  int64_t containerTotal = 0, fileTotal = 0;
  CountListing(*this, run, containerTotal, fileTotal);
  total = static_cast<uint32_t>(containerTotal + fileTotal);
  const int64_t limit = count == 0 ? -1 : static_cast<int64_t>(count);
  if (listing.containers[0]) ListContainers(*this, run, containers, start, limit, device);
  const int64_t returned = static_cast<int64_t>(containers.size() + files.size() - before);
  if (listing.files[0] && (count == 0 || returned < count)) {
    if (returned > 0)
      ListFiles(*this, run, files, 0, count == 0 ? -1 : count - returned);
    else
      ListFiles(*this, run, files, start > 0 ? std::max<int64_t>(0, start - containerTotal) : 0, limit);
  }
  return static_cast<uint32_t>(containers.size() + files.size() - before);
}
