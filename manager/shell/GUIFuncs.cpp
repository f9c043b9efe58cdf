/*
 * Helpers shared by the manager's dialogs and views: file operations that keep disk and library in
 * step, time picker adjustments, combo box contents and a natural text order. Copy, rename and
 * move run through Run, which logs and reports failures to the user; rename and move then record
 * the new path through StorePath. The combo boxes are filled from constant tables whose numbers
 * become the item data.
 */
#include "manager/shell/GUIFuncs.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLocale>
#include <QRegularExpression>

#include <cerrno>
#include <string_view>

#include "common/PathUtils.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/NaturalSort.h"
#include "core/library/DBItemFile.h"
#include "kit/LogManager.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "platform/FileOperation.h"

namespace {

constexpr int kErrorInstruction = 643;
constexpr int kErrorContent = 642;
// Times closer together than this count as equal.
constexpr qint64 kHalfSecondMs = 500;

// An entry is captioned either by a string table id or by a literal text; `data` is what the combo
// box returns for it.
struct CComboEntry {
  int textId;  // 0: `text` as it is
  const char* text;
  int data;
};

constexpr CComboEntry kCodePages[] = {
    {782, nullptr, 0},      {755, nullptr, 874},   {756, nullptr, 932},   {757, nullptr, 936},
    {758, nullptr, 949},    {759, nullptr, 950},   {760, nullptr, 1200},  {761, nullptr, 1201},
    {762, nullptr, 1250},   {763, nullptr, 1251},  {764, nullptr, 1252},  {765, nullptr, 1253},
    {766, nullptr, 1254},   {767, nullptr, 1255},  {768, nullptr, 1256},  {769, nullptr, 1257},
    {770, nullptr, 1258},   {771, nullptr, 65000}, {772, nullptr, 65001}, {773, nullptr, 850},
    {774, nullptr, 852},
};

// The flags say which of the two lists a field appears in; a field may be in both.
struct CCriteriaField {
  CComboEntry entry;
  bool criteria;
  bool orderBy;
};
// Both lists show their fields in the order of this table. The brackets have literal captions and
// belong to the criteria list only.
constexpr CCriteriaField kCriteriaFields[] = {
    {{350, nullptr, 0}, true, false},   {{0, "(", 100}, true, false},      {{0, ")", 101}, true, false},
    {{315, nullptr, 6}, true, false},   {{314, nullptr, 5}, true, false},  {{313, nullptr, 4}, true, false},
    {{351, nullptr, 21}, true, true},   {{352, nullptr, 17}, false, true}, {{570, nullptr, 25}, false, true},
    {{571, nullptr, 26}, false, true},  {{316, nullptr, 15}, true, false}, {{353, nullptr, 22}, false, true},
    {{354, nullptr, 20}, true, true},   {{355, nullptr, 2}, true, false},  {{317, nullptr, 3}, true, false},
    {{356, nullptr, 13}, true, true},   {{357, nullptr, 10}, true, true},  {{358, nullptr, 18}, true, true},
    {{359, nullptr, 8}, true, true},    {{360, nullptr, 14}, true, true},  {{710, nullptr, 201}, false, true},
    {{361, nullptr, 7}, true, true},    {{362, nullptr, 11}, true, true},  {{318, nullptr, 16}, true, false},
    {{363, nullptr, 19}, true, true},   {{821, nullptr, 27}, true, true},  {{364, nullptr, 1}, true, true},
    {{365, nullptr, 12}, true, true},   {{366, nullptr, 9}, true, true},
};

void Append(QComboBox* combo, const CComboEntry& entry) {
  combo->addItem(entry.textId ? CMsg(entry.textId).Text() : QString::fromLatin1(entry.text), entry.data);
}

// `text` with its "%d" places filled in order.
QString FillNumbers(QString text, std::initializer_list<int> numbers) {
  qsizetype from = 0;
  for (int number : numbers) {
    const qsizetype at = text.indexOf(QStringLiteral("%d"), from);
    if (at < 0) break;
    const QString digits = QString::number(number);
    text.replace(at, 2, digits);
    // Continues after the inserted digits, so the next number goes to the next place.
    from = at + digits.size();
  }
  return text;
}

// The error prompt of the three file operations: the error and the aborted flag (never set here).
void ReportFileError(QWidget* parent, int error) {
  const QString content = FillNumbers(CMsg(kErrorContent), {error, 0});
  ThePrompt().Ask(CPromptRequest::Error(parent, CMsg(kErrorInstruction), content, true));
}

// Runs one file operation with its log lines; 0 or the errno it failed with.
int Run(const char* verb, const char* errorVerb, const std::string& from, const std::string& to, bool copy,
        QWidget* parent) {
  LOG_VXMM(LOG_INFO, "%s from: %s, to: %s", verb, from.c_str(), to.c_str());
  const int error = copy ? vxm::CopyOneFile(from, to) : vxm::MoveOneFile(from, to);
  if (error != 0) {
    LOG_VXMM(LOG_SEVERE, "Error in %s: %d (%d)", errorVerb, error, 0);
    // The user has already been told when Run returns an error, so callers just stop.
    ReportFileError(parent, error);
  }
  return error;
}

// The target in `folder` under the file's own name; "" when the folder is empty.
std::string TargetIn(const QString& folder, const CDBItemFile& file) {
  // Without this check the file name alone would become a path relative to the working directory.
  if (folder.isEmpty()) return std::string();
  return vxm::PathJoin(folder.toStdString(), vxm::FileName(file.Path));
}

// Stores `target` as the file's path; when that fails the file goes back
// where it was, so disk and library still agree.
bool StorePath(CDBItemFile& file, const std::string& target, bool movedOnDisk, QWidget* parent) {
  CDB* db = CDB::GetDB(false);
  if (db && db->SetFilePath(file.ID, target)) {
    // Changed only after the library took the new path, so on failure file.Path still names the
    // old place and serves as the target of the move back.
    file.Path = target;
    return true;
  }
  LOG_VXMM(LOG_SEVERE, "Unable to store the new path of file %lld: %s", static_cast<long long>(file.ID),
           target.c_str());
  // Skipped when only the library entry was to change, since the file never left its place.
  if (movedOnDisk) vxm::MoveOneFile(target, file.Path);
  ReportFileError(parent, EIO);
  return false;
}

// The view borrows the string's memory, so `text` has to outlive it.
std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

}  // namespace

void CGUIFuncs::ShowFileError(QWidget* parent, int error) { ReportFileError(parent, error); }

// The library is not touched: the copy gets no record here.
bool CGUIFuncs::FileCopy(const CDBItemFile& file, const QString& targetFolder, QWidget* parent) {
  const std::string target = TargetIn(targetFolder, file);
  return Run("Copying", "copy", file.Path, target, true, parent) == 0;
}

bool CGUIFuncs::FileRename(CDBItemFile& file, const QString& newName, QWidget* parent) {
  std::string name = newName.toStdString();
  // The new name is expected without its extension; "song" for a file with the extension "mp3"
  // becomes "song.mp3".
  if (!file.ExtensionName.empty()) name += "." + file.ExtensionName;
  // Tested with the extension added and before anything is touched, so a name that is not a plain
  // file name cannot lead into another folder.
  if (!vxm::IsPlainFileName(name) || file.Path.empty()) {
    LOG_VXMM(LOG_SEVERE, "Refused to rename %s to %s", file.Path.c_str(), name.c_str());
    ReportFileError(parent, EINVAL);
    return false;
  }
  // Nothing is put between the two parts, so the folder text has to bring its own separator.
  const std::string target = vxm::FolderOf(file.Path) + name;
  if (Run("Renaming", "rename", file.Path, target, false, parent) != 0) return false;
  return StorePath(file, target, true, parent);
}

bool CGUIFuncs::FileMove(CDBItemFile& file, const QString& targetFolder, bool moveOnDisk, int64_t selectedFolderId,
                         QWidget* parent) {
  const std::string target = TargetIn(targetFolder, file);
  // The disk comes first: a failed move leaves the library unchanged. When moveOnDisk is false,
  // only the stored path changes.
  if (moveOnDisk && Run("Moving", "move", file.Path, target, false, parent) != 0) return false;
  // For a change in the library alone, an empty target folder ends here without a prompt.
  if (target.empty()) return false;
  if (!StorePath(file, target, moveOnDisk, parent)) return false;
  CDB* db = CDB::GetDB(false);
  // The file leaves the selected folder only after its new path is stored; an ID of 0 or less
  // leaves its folders alone.
  if (db && selectedFolderId > 0) db->RemoveFileFromFolder(file.ID, selectedFolderId);
  return true;
}

QString CGUIFuncs::RemoveSeconds(const QString& format, const QString& separator) {
  QString result = format;
  // The two-letter form has to be tried first, as ":s" would also match in "HH:mm:ss" and leave a
  // stray "s". Only the first match is removed.
  for (const QString& seconds : {separator + QStringLiteral("ss"), separator + QStringLiteral("s")}) {
    const qsizetype at = result.indexOf(seconds);
    if (at >= 0) return result.remove(at, seconds.size());
  }
  return result;
}

void CGUIFuncs::SetTimeFormatWithoutSeconds(QDateTimeEdit* picker) {
  if (!picker) return;
  const QString format = QLocale().timeFormat(QLocale::LongFormat);
  // The separator is what stands between the minutes and the seconds.
  const qsizetype seconds = format.indexOf(u's');
  // Walks back to just behind the minutes: in "h:mm:ss AP t" the seconds start at 5 and the walk
  // stops at 4, so the separator is ":" and the picker ends up with "h:mm AP".
  qsizetype start = seconds;
  while (start > 0 && format[start - 1] != u'm') --start;
  // Without seconds the separator stays empty and the format is kept, apart from the zone.
  const QString separator = seconds > 0 ? format.mid(start, seconds - start) : QString();
  QString shown = separator.isEmpty() ? format : RemoveSeconds(format, separator);
  // A time of day carries no zone: Qt's "t" tokens would show one.
  shown.remove(QRegularExpression(QStringLiteral("\\s*(?<!')\\bt+\\b")));
  picker->setDisplayFormat(shown.trimmed());
}

bool CGUIFuncs::AdjustEqualTimes(const QDateTime& start, QDateTime& end) {
  // The distance counts in both directions, so an end slightly before the start is also moved.
  if (!start.isValid() || !end.isValid() || qAbs(start.msecsTo(end)) >= kHalfSecondMs) return false;
  // Added to the end, not the start: 10:00:00.3 against a start of 10:00:00 becomes 10:01:00.3.
  end = end.addSecs(60);
  return true;
}

void CGUIFuncs::AdjustEqualTimes(QDateTimeEdit* start, QDateTimeEdit* end) {
  if (!start || !end) return;
  QDateTime endTime = end->dateTime();
  // The picker is written only when its time was really moved.
  if (AdjustEqualTimes(start->dateTime(), endTime)) end->setDateTime(endTime);
}

// Adds levels 0 to 7 with the level as item data. Existing items stay, so a second call would list
// them twice.
void CGUIFuncs::FillComboParentalRatings(QComboBox* combo) {
  if (!combo) return;
  for (int level = 0; level <= 7; ++level)
    combo->addItem(QString::fromStdString(CDBFuncs::GetParentalRatingName(level)), level);
}

void CGUIFuncs::FillComboCodePages(QComboBox* combo) {
  if (!combo) return;
  for (const CComboEntry& entry : kCodePages) Append(combo, entry);
}

void CGUIFuncs::FillComboCriteriaFields(QComboBox* combo, bool orderBy) {
  if (!combo) return;
  // Cleared first, so the same box can be refilled for the other list.
  combo->clear();
  for (const CCriteriaField& field : kCriteriaFields) {
    if (orderBy ? field.orderBy : field.criteria) Append(combo, field.entry);
  }
}

int NaturalCompareNoCase(const QString& a, const QString& b) {
  // The folded strings need names of their own because the views passed on point into them.
  const QString foldedA = a.toCaseFolded();
  const QString foldedB = b.toCaseFolded();
  return NaturalCompareW(View(foldedA), View(foldedB));
}
