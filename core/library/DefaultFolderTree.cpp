// The ready-made folders: one default kind under any parent, and the whole
// initial tree of a new main database. Runs on this connection and opens no
// transaction (a new file is made inside the creator's).
#include <string>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/library/DBDefaultFolder.h"
#include "core/library/CriteriaCodes.h"
#include "core/library/DBCriteria.h"
#include "core/library/DefaultFolderKinds.h"
#include "core/library/ItemTypes.h"
#include "kit/LogManager.h"

namespace {

constexpr int32_t kFlatSubtype = 6;

std::unique_ptr<CDBCriteria> MakeRule(int32_t type, int32_t operand, int64_t number, std::string text,
                                      int32_t relationSibling) {
  auto rule = std::make_unique<CDBCriteria>();
  rule->Type = type;
  rule->Operand = operand;
  rule->NumericValue = number;
  rule->Value = std::move(text);
  rule->RelationSibling = relationSibling;
  return rule;
}

std::unique_ptr<CDBCriteria> MediaTest(int32_t media, int32_t relationSibling) {
  return MakeRule(vxm::kCriteriaType, vxm::kOperandIs, media, "", relationSibling);
}

// A grouping rule ("has a value") with the rest of the chain as its child.
std::unique_ptr<CDBCriteria> GroupingChain(const int32_t* types, const int32_t* end) {
  if (types == end || *types == 0) return nullptr;
  auto rule = MakeRule(*types, vxm::kOperandIsNot, 0, "", vxm::kRelationAnd);
  rule->Folders = true;
  rule->FirstChild = GroupingChain(types + 1, end);
  if (rule->FirstChild) rule->FirstChild->Parent = rule.get();
  return rule;
}

CDB::CriteriaList KindRules(const vxm::SDefaultFolderKind& kind) {
  CDB::CriteriaList rules;
  rules.push_back(MediaTest(kind.media, kind.mediaRelation));
  if (kind.second == vxm::EDefaultSecond::Ranking)
    rules.push_back(MakeRule(vxm::kCriteriaRanking, vxm::kOperandMore, 0, "", vxm::kRelationAnd));
  else if (kind.second == vxm::EDefaultSecond::Grouping)
    rules.push_back(GroupingChain(kind.groups.data(), kind.groups.data() + kind.groups.size()));
  return rules;
}

// A flat folder of the "Title" tree: "A".."Z" take titles starting with their
// letter, "*" the titles starting with none of them.
void CreateLetterFolder(CDB& db, int64_t parentId, int32_t media, char letter) {
  const bool rest = letter == '*';
  const std::string title(1, letter);
  const int64_t id = db.InsertFolder(vxm::kTypeDynamicFolder, parentId, 0, vxm::kCriteriaTitle, true, title, "",
                                     kFlatSubtype, 0, 0, "");
  if (id == 0) return;
  CDB::CriteriaList rules;
  rules.push_back(MediaTest(media, vxm::kRelationAnd));
  const auto titleRule = [](int32_t operand, char c) {
    return MakeRule(vxm::kCriteriaTitle, operand, 0, std::string(1, c), vxm::kRelationAnd);
  };
  if (rest) {
    for (char c = 'a'; c <= 'z'; ++c) rules.push_back(titleRule(vxm::kOperandNotStartsWith, c));
  } else {
    rules.push_back(titleRule(vxm::kOperandStartsWith, static_cast<char>(letter - 'A' + 'a')));
  }
  db.AddCriteriaList(rules, id);
}

}  // namespace

int64_t CDB::CreateDefaultFolder(int kind, int64_t parentId, const std::string& title, const std::string& description) {
  const vxm::SDefaultFolderKind* k = vxm::FindDefaultFolderKind(kind);
  if (!k) {
    LOG_VXMM(LOG_SEVERE, "Unknown default folder: %d", kind);
    return 0;
  }
  const bool titleTree = k->subtype == 0;
  const int64_t id = InsertFolder(titleTree ? vxm::kTypeContainer : vxm::kTypeDynamicFolder, parentId, 0,
                                  k->sortAttribute, k->sortAscending, title, description, k->subtype,
                                  k->limitValue > 0 ? 1 : 0, k->limitValue, std::to_string(k->titleCode));
  if (id == 0) {
    LOG_VXMM(LOG_SEVERE, "Failed to create folder %d with parent %lld", kind, static_cast<long long>(parentId));
    return 0;
  }
  if (titleTree) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) CreateLetterFolder(*this, id, k->media, letter);
    CreateLetterFolder(*this, id, k->media, '*');
  } else {
    AddCriteriaList(KindRules(*k), id);
  }
  return id;
}

void CDBFuncs::InitDefaultFolders() {
  auto& table = DefaultFolderTable();
  const auto entries = vxm::DefaultFolderEntries();
  for (size_t i = 0; i < table.size() && i < entries.size(); ++i) {
    if (table[i]) continue;
    const vxm::SDefaultFolderEntry& entry = entries[i];
    table[i] = std::make_unique<CDBDefaultFolder>(
        CDBDefaultFolder{entry.Type, entry.Metadata, entry.Kind, entry.Title, entry.Description});
  }
}

bool CDB::CreateDefaultFolders() {
  int64_t rootId = -1;
  for (const vxm::SDefaultContainer& container : vxm::DefaultContainers()) {
    const bool root = container.subtype == 0;
    const int64_t id = InsertFolder(vxm::kTypeContainer, rootId, container.folderOrder, vxm::kCriteriaTitle, true,
                                    container.title, container.description, container.subtype, 0, 0,
                                    std::to_string(container.titleCode));
    if (id == 0) return false;
    if (root) rootId = id;
    for (int index = container.firstEntry; index <= container.lastEntry; ++index) {
      const int kind = CDBFuncs::GetDefaultFolder(index);
      if (CreateDefaultFolder(kind, id, CDBFuncs::GetDefaultTitle(index), CDBFuncs::GetDefaultDescription(index)) < 1)
        return false;
    }
  }
  return true;
}
