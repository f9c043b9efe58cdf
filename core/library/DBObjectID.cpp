#include "core/library/DBObjectID.h"

#include <algorithm>
#include <limits>

#include "common/StringUtils.h"
#include "core/library/ItemTypes.h"

namespace {

// Appends `tag` and `value` in decimal: one step of an id.
void AppendStep(std::string& out, char tag, int64_t value) {
  out += tag;
  vxm::AppendDecimal(out, value);
}

struct SSubtitleExtension {
  std::string_view extension;
  int32_t kind;
};
constexpr SSubtitleExtension kSubtitleExtensions[] = {
    {"srt", 9}, {"smi", 10}, {"sub", 11}, {"ass", 21}, {"idx", 23},
};

constexpr std::string_view kRootID = "0";

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a number as the C library's decimal conversions do (spaces, sign,
// digits; 0 when there are none), saturating at the bounds of [lo, hi].
int64_t ReadNumber(std::string_view text, int64_t lo, int64_t hi) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Any magnitude above 2^63 reads as 2^63, which lies beyond both bounds.
  constexpr uint64_t kCap = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
  uint64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    magnitude = magnitude > kCap / 10 ? kCap : std::min(magnitude * 10 + digit, kCap);
  }
  if (negative) return magnitude > static_cast<uint64_t>(hi) ? lo : -static_cast<int64_t>(magnitude);
  return magnitude > static_cast<uint64_t>(hi) ? hi : static_cast<int64_t>(magnitude);
}

int64_t ReadInt64(std::string_view text) {
  return ReadNumber(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

int32_t ReadInt32(std::string_view text) {
  return static_cast<int32_t>(
      ReadNumber(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Calls `visit` for every non-empty piece between 'I's, from the last to the first.
template <class Visit>
void ForEachStepPieceBackwards(std::string_view text, Visit visit) {
  size_t end = text.size();
  while (end > 0) {
    const size_t separator = text.rfind('I', end - 1);
    const size_t begin = separator == std::string_view::npos ? 0 : separator + 1;
    if (begin < end) visit(text.substr(begin, end - begin));
    if (separator == std::string_view::npos) break;
    end = separator;
  }
}

// The same, from the first piece to the last.
template <class Visit>
void ForEachStepPiece(std::string_view text, Visit visit) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('I', begin);
    if (end == std::string_view::npos) end = text.size();
    if (begin < end) visit(text.substr(begin, end - begin));
    begin = end + 1;
  }
}

// Position of the first `marker` when it stands above position 0, else npos.
size_t FindSuffix(const std::string& text, char marker) {
  const size_t at = text.find(marker);
  return at == 0 ? std::string::npos : at;
}

}  // namespace

bool CDBObjectID::Parse(const char* text) {
  if (text == nullptr) return false;
  return Parse(std::string_view(text));
}

bool CDBObjectID::Parse(std::string_view text) {
  IDText.assign(text);
  if (IDText.empty()) return false;
  CutSuffixes();
  if (IDText == kRootID) {
    ParentPath = "-1";
    ID = 0;
    ParentID = -1;
    Type = vxm::kTypeContainer;
    return true;
  }
  if (IDText.size() <= 4) return false;
  ReadSteps();
  ReadParentSteps();
  return Type != 0;
}

void CDBObjectID::CutSuffixes() {
  if (const size_t dot = FindSuffix(IDText, '.'); dot != std::string::npos) {
    const std::string_view extension = std::string_view(IDText).substr(dot + 1);
    for (const auto& entry : kSubtitleExtensions) {
      if (vxm::EqualsNoCase(extension, entry.extension)) SubtitleKind = entry.kind;
    }
    IDText.resize(dot);
  }
  if (const size_t device = FindSuffix(IDText, 'D'); device != std::string::npos) {
    DeviceID = ReadInt64(std::string_view(IDText).substr(device + 1));
    IDText.resize(device);
  }
  if (const size_t resource = FindSuffix(IDText, 'S'); resource != std::string::npos) {
    ResourceIndex = ReadInt32(std::string_view(IDText).substr(resource + 1));
    IDText.resize(resource);
  }
}

// The last pieces give Type and ID; the pieces before them, joined by 'I', the parent path.
void CDBObjectID::ReadSteps() {
  size_t parentEnd = 0;  // the parent pieces lie before this offset
  ForEachStepPieceBackwards(IDText, [&](std::string_view piece) {
    if (Type == 0) {
      Type = ReadInt32(piece);
    } else if (ID < 1) {
      ID = ReadInt64(piece);
      parentEnd = static_cast<size_t>(piece.data() - IDText.data());
    }
  });
  ParentPath.clear();
  if (ID < 1) return;
  ForEachStepPiece(std::string_view(IDText).substr(0, parentEnd), [&](std::string_view piece) {
    if (!ParentPath.empty()) ParentPath += 'I';
    ParentPath.append(piece);
  });
}

void CDBObjectID::ReadParentSteps() {
  if (ParentPath.find('I') == std::string::npos) {
    ParentID = ReadInt64(ParentPath);
    return;
  }
  ParentID = -1;
  ForEachStepPieceBackwards(ParentPath, [&](std::string_view piece) {
    if (ParentType == 0)
      ParentType = ReadInt32(piece);
    else if (ParentID < 1)
      ParentID = ReadInt64(piece);
  });
}

const std::string& CDBObjectID::BuildTopContainerID(std::string& out, int64_t folderId) {
  out = kRootID;
  if (folderId > 1) {
    out = "0I" + std::to_string(folderId) + "I" + std::to_string(vxm::kTypeContainer);
    ParentPath = kRootID;
    ParentID = 0;
  }
  return out;
}

const std::string& CDBObjectID::BuildContainerID(std::string& out, int64_t folderId, int64_t folderParentId,
                                                 int32_t kind, bool takeOwnId) {
  if (folderId <= 1) {
    out = kRootID;
  } else if (folderParentId <= 1) {
    out = "0I" + std::to_string(folderId) + "I" + std::to_string(kind);
    ParentPath = kRootID;
    ParentID = 0;
  } else {
    if (takeOwnId) ParentPath = IDText;
    out = ParentPath + "I" + std::to_string(folderId) + "I" + std::to_string(kind);
  }
  return out;
}

const std::string& CDBObjectID::BuildItemID(std::string& out, int64_t itemId, int32_t itemType, int32_t kind,
                                            uint32_t resourceIndex) {
  if (itemId <= 0) {
    out = kRootID;
    return out;
  }
  if (ParentPath.size() == 1) {
    // The parsed object is a top-level container: its own id becomes the parent path.
    ParentPath = std::to_string(ParentID) + "I" + std::to_string(ID) + "I" + std::to_string(Type);
    ParentID = ID;
    ParentType = Type;
  } else if (itemId != ID || itemType != Type) {
    ParentPath = IDText;
  }
  out.reserve(ParentPath.size() + 64);
  out = ParentPath;
  AppendStep(out, 'I', itemId);
  AppendStep(out, 'I', kind);
  // Written with "%d" as designed: indexes above INT32_MAX read back negative.
  if (resourceIndex != 0) AppendStep(out, 'S', static_cast<int32_t>(resourceIndex));
  if (DeviceID > 0) AppendStep(out, 'D', DeviceID);
  return out;
}
