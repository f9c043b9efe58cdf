// Evaluating one rule (with its children and siblings) against a file, and
// the result nodes of the rules that generate subfolders.
#include <string>
#include <vector>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/library/CriteriaResult.h"
#include "core/library/DBCriteria.h"
#include "core/library/DBItemFile.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "kit/LogManager.h"

namespace {

// Plain rules only answer true or false, Values rules may also make nodes, a Group takes its
// answer from its first child, and Unknown is logged and counts as false.
enum class EKind { Plain, Values, Group, Unknown };

// 1 type, 17 date added, 22 date played: a plain test; the generating kinds below.
EKind KindOf(int32_t type) {
  switch (type) {
    case 0: return EKind::Group;
    case 1: case 17: case 22: return EKind::Plain;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 15: case 16:
      return EKind::Values;
    default: return EKind::Unknown;
  }
}

// One value of a generating rule: the subfolder's title and its extras.
struct SValue {
  std::string title;
  int32_t order = 0;
  int32_t parental = 0;
  int64_t thumbnail = 0;
  int32_t parentKind = 0;  // 8 or 10: what the node already in the slot becomes
};

void AddList(std::vector<SValue>& values, const CDBItemFile::MetadataList& list) {
  for (const auto& value : list)
    if (value) values.push_back({value->Data});
}

// Lists give one value per entry, so a file with three genres yields three nodes. Where a number
// lies behind the title it also becomes the order: Rating 4 gives title "4" with order 4.
std::vector<SValue> ValuesOf(int32_t type, const CDBItemFile& file) {
  std::vector<SValue> values;
  switch (type) {
    case 2: values.push_back({file.ExtensionName}); break;
    case 3: AddList(values, file.Genres); break;
    case 4: AddList(values, file.Artists); break;
    case 5: AddList(values, file.AlbumArtists); break;
    case 6: values.push_back({file.AlbumName, 0, 0, file.ThumbnailID > 0 ? file.ThumbnailID : 0}); break;
    case 7: values.push_back({std::to_string(file.Rating), file.Rating, file.Parental}); break;
    case 8:
      values.push_back({CDBFuncs::GetParentalRatingName(file.Parental), file.Parental, file.Parental, 0, 8});
      break;
    case 9: values.push_back({vxm::Format("%d", file.Year)}); break;
    case 10: values.push_back({CDBFuncs::GetMonthName(file.Month), file.Month, 0, 0, 10}); break;
    case 15: AddList(values, file.Creators); break;
    case 16: AddList(values, file.Studios); break;
    default: break;
  }
  return values;
}

}  // namespace

// An empty slot hands the node to its owner and remembers it, so the next node finds the slot
// filled. Later nodes go in directly at the slot's node: values A, B, C put beside each other from
// an empty slot end up as A, C, B.
void CThreadProcessCriteria::Put(SSlot& slot, std::unique_ptr<CCriteriaResult> node, bool asChild) {
  if (!slot.node) {
    *slot.owner = std::move(node);
    slot.node = slot.owner->get();
  } else if (asChild) {
    node->NextSibling = std::move(slot.node->FirstChild);
    slot.node->FirstChild = std::move(node);
  } else {
    node->NextSibling = std::move(slot.node->NextSibling);
    slot.node->NextSibling = std::move(node);
  }
}

bool CThreadProcessCriteria::CheckValues(const CDBCriteria& rule, const CDBItemFile& file, SSlot& slot,
                                         bool asChild, CCriteriaResult*& lastMade) {
  bool outcome = false;
  for (SValue& value : ValuesOf(rule.Type, file)) {
    // If no title is left, lastMade stays null and CheckCriteria evaluates the child rule itself.
    if (value.title.empty()) continue;
    auto node = std::make_unique<CCriteriaResult>();
    node->FolderID = rule.FolderID;
    node->Title = std::move(value.title);
    node->FileID = file.ID;
    node->FolderOrder = value.order;
    node->Parental = value.parental;
    node->ThumbnailID = value.thumbnail;
    // Done before Put, so the mark lands on the node that was already there and not on the new
    // one.
    if (value.parentKind != 0 && slot.node) slot.node->GroupType = value.parentKind;
    lastMade = node.get();
    Put(slot, std::move(node), asChild);
    outcome = true;
    if (!rule.FirstChild) continue;
    // Each value gets its own subtree from the child rule, such as the album below every genre.
    // The owner can be null because the node is set, and Put uses the owner only for an empty
    // slot.
    SSlot below{nullptr, lastMade};
    const bool child = CheckCriteria(*rule.FirstChild, file, below, true);
    if (child) outcome = true;
    else if (rule.RelationChild == 1) outcome = false;
  }
  return outcome;
}

// Answers whether the file meets the rule together with its children and later siblings, and adds
// nodes to the slot on the way. Relation 1 works as "and", 2 as "or"; with other values the
// related rule's answer is ignored.
bool CThreadProcessCriteria::CheckCriteria(const CDBCriteria& rule, const CDBItemFile& file, SSlot& slot,
                                           bool asChild) {
  std::string trace;
  const bool test = rule.MatchFile(file, trace);
  const EKind kind = KindOf(rule.Type);
  bool outcome = false;
  CCriteriaResult* lastMade = nullptr;
  if (kind == EKind::Group) {
    // The group makes no node of its own: its children's nodes go straight into the group's slot.
    outcome = rule.FirstChild && CheckCriteria(*rule.FirstChild, file, slot, false);
    lastMade = slot.node;
  } else if (kind == EKind::Unknown) {
    LOG_VXMM(LOG_SEVERE, "Unknown criteria: %d", rule.Type);
  } else if (kind == EKind::Values && test && rule.Folders) {
    outcome = CheckValues(rule, file, slot, asChild, lastMade);
  } else {
    outcome = test;
  }
  // CheckValues has already run the child for rules that made nodes. Here only the child's answer
  // counts, so its nodes go into a tree that is dropped.
  if (kind != EKind::Group && !lastMade && rule.FirstChild) {
    std::unique_ptr<CCriteriaResult> discarded;
    SSlot own{&discarded, nullptr};
    const bool child = CheckCriteria(*rule.FirstChild, file, own, true);
    if (!child && rule.RelationChild == 1) outcome = false;
    if (child && rule.RelationChild == 2) outcome = true;
  }
  if (rule.NextSibling) {
    std::unique_ptr<CCriteriaResult> discarded;
    // The sibling's nodes are placed beside the last one made here, or dropped when there is none.
    SSlot next = lastMade ? SSlot{slot.owner, lastMade} : SSlot{&discarded, nullptr};
    const bool sibling = CheckCriteria(*rule.NextSibling, file, next, false);
    // The sibling's answer already includes the rules after it, so a chain combines from its end:
    // A and B or C means A and (B or C). With A false, B false and C true, the result is false.
    if (!sibling && rule.RelationSibling == 1) outcome = false;
    if (sibling && rule.RelationSibling == 2) outcome = true;
  }
  return outcome;
}
