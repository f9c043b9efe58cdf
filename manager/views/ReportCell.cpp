/*
 * Builds report cells and derives their caption, drawn text, group and order. The factories fill
 * the fields that belong to a cell's kind, and the other functions branch on that kind, so a new
 * kind needs a look at each of them. Comparisons answer below, at or above zero, and only the sign
 * counts. Group functions treat dates specially and otherwise fall back on the plain caption and
 * order.
 */
#include "manager/views/ReportCell.h"

#include <cmath>

#include "core/db/DBFuncs.h"
#include "core/db/NaturalSort.h"
#include "manager/shell/DisplayFormat.h"
#include "manager/shell/Msg.h"

namespace {

constexpr int kSecondsWord = 653;
// 0.5 / 86400, as a day has 86400 seconds.
constexpr double kHalfSecond = 5.787037037037037e-6;  // in days
constexpr int64_t kMicrosPerSecond = 1000000;

bool IsIntFamily(ECellKind kind) {
  return kind == ECellKind::kInt || kind == ECellKind::kRating || kind == ECellKind::kParental;
}
bool IsInt64Family(ECellKind kind) {
  return kind == ECellKind::kInt64 || kind == ECellKind::kDuration || kind == ECellKind::kSize;
}
bool IsNaturalText(ECellKind kind) { return kind == ECellKind::kNaturalText || kind == ECellKind::kFileName; }

// Compares instead of subtracting, since the difference of two 64-bit values can overflow or lose
// its sign when cut to int.
int Sign(int64_t a, int64_t b) { return a > b ? 1 : (a < b ? -1 : 0); }

// Cuts to whole seconds without rounding: 3725900000 microseconds are 3725 s and give "1:02:05",
// and 125 s give "2:05". Below a minute the number is followed by the seconds word, so half a
// second reads as 0 with that word; zero and negative values give no text.
QString DurationText(int64_t micros) {
  if (micros < 1) return QString();
  const int64_t s = micros / kMicrosPerSecond;
  if (s > 3599)
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QChar(u'0'))
        .arg(s % 60, 2, 10, QChar(u'0'));
  if (s > 59) return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
  return QStringLiteral("%1 %2").arg(s).arg(CMsg(kSecondsWord).Text());
}

int CompareDates(const CReportCell& a, const CReportCell& b) {
  if (a.dateStatus == b.dateStatus) {
    if (a.dateStatus == EDateStatus::kNull) return 0;
    // Dates are fractions of a day in floating point, so two values for the same second may differ
    // slightly; less than half a second apart counts as equal.
    if (a.dateStatus == EDateStatus::kValid && std::fabs(a.date - b.date) < kHalfSecond) return 0;
  }
  if (a.dateStatus != EDateStatus::kValid || b.dateStatus != EDateStatus::kValid)
    return static_cast<int>(a.date - b.date);
  return a.date > b.date ? 1 : -1;
}

}  // namespace

CReportCell CReportCell::Text(const QString& text) {
  CReportCell cell;
  cell.kind = ECellKind::kText;
  cell.text = text;
  return cell;
}

CReportCell CReportCell::Natural(const QString& text) {
  CReportCell cell;
  cell.kind = ECellKind::kNaturalText;
  cell.text = text;
  // Folded once here, so that sorting does not fold the text again in every comparison.
  // CompareCells reads only this copy for natural cells; changing `text` later means updating it
  // too.
  cell.folded = text.toCaseFolded();
  return cell;
}

CReportCell CReportCell::FileName(const QString& path) {
  // Starts from Natural so that the folded copy is there, then changes only the kind.
  CReportCell cell = Natural(path);
  cell.kind = ECellKind::kFileName;
  return cell;
}

// `kind` has to be one that reads `number`; for kDuration the value is in microseconds.
CReportCell CReportCell::Number(ECellKind kind, int64_t value) {
  CReportCell cell;
  cell.kind = kind;
  cell.number = value;
  return cell;
}

CReportCell CReportCell::Date(double oleDate, bool withTime) {
  CReportCell cell;
  cell.kind = ECellKind::kDate;
  cell.date = oleDate;
  cell.withTime = withTime;
  return cell;
}

CReportCell CReportCell::Check(bool checked) {
  CReportCell cell;
  cell.kind = ECellKind::kCheck;
  cell.number = checked ? 1 : 0;
  return cell;
}

CReportCell CReportCell::Thumbnail() {
  CReportCell cell;
  cell.kind = ECellKind::kThumbnail;
  return cell;
}

QString CellCaption(const CReportCell& cell) {
  // A caption set on the cell wins for every kind. It also decides the order of plain text cells,
  // which CompareCells compares by caption.
  if (cell.hasCaption) return cell.caption;
  switch (cell.kind) {
    case ECellKind::kInt:
    case ECellKind::kInt64:
    case ECellKind::kSize: return QString::number(cell.number);
    case ECellKind::kRating: return cell.number > 0 ? QStringLiteral("%1 / 10").arg(cell.number) : QString();
    case ECellKind::kParental:
      return cell.number > 0 ? QString::fromStdString(CDBFuncs::GetParentalRatingName(static_cast<int>(cell.number)))
                             : QString();
    case ECellKind::kDuration: return DurationText(cell.number);
    case ECellKind::kDate: return FormatDate(cell.date, cell.withTime);
    case ECellKind::kText:
    case ECellKind::kNaturalText:
    case ECellKind::kFileName: return cell.text;
    default: return QString();
  }
}

QString CellDrawnText(const CReportCell& cell) {
  // Only the drawn text has the formatted size; the caption stays the plain number.
  if (cell.kind == ECellKind::kSize && !cell.hasCaption) return FormatSize(cell.number, 1);
  return CellCaption(cell);
}

int CompareCells(const CReportCell& a, const CReportCell& b) {
  // A plain empty cell sorts as a date 0 beside dates (a folder's empty date).
  if (a.kind == ECellKind::kEmpty && b.kind == ECellKind::kDate) return CompareCells(CReportCell::Date(0, false), b);
  if (b.kind == ECellKind::kEmpty && a.kind == ECellKind::kDate) return CompareCells(a, CReportCell::Date(0, false));
  // An empty cell ties with any number. The reverse order gives 0 as well, because an empty cell
  // belongs to neither family below.
  if (a.kind == ECellKind::kEmpty && (IsIntFamily(b.kind) || IsInt64Family(b.kind))) return 0;
  if (IsIntFamily(a.kind) || IsInt64Family(a.kind)) {
    // Values are compared only within a family: kInt against kRating goes by number, while kInt
    // against kSize gives 0.
    const bool same = IsIntFamily(a.kind) ? IsIntFamily(b.kind) : IsInt64Family(b.kind);
    return same ? Sign(a.number, b.number) : 0;
  }
  if (IsNaturalText(a.kind)) {
    // A cell of another kind has its text folded on the spot. The reference keeps that temporary
    // alive while the views below point into it.
    const QString& other = IsNaturalText(b.kind) ? b.folded : b.text.toCaseFolded();
    return NaturalCompareW(std::u16string_view(reinterpret_cast<const char16_t*>(a.folded.utf16()), a.folded.size()),
                           std::u16string_view(reinterpret_cast<const char16_t*>(other.utf16()), other.size()));
  }
  switch (a.kind) {
    // Unchecked comes before checked, and a cell of another kind counts as unchecked.
    case ECellKind::kCheck: return static_cast<int>(a.number - (b.kind == ECellKind::kCheck ? b.number : 0));
    case ECellKind::kDate: return b.kind == ECellKind::kDate ? CompareDates(a, b) : 0;
    default: return CellCaption(a).compare(CellCaption(b));
  }
}

// The caller passes the present time, so one pass over many rows can measure all dates against the
// same moment.
QString CellGroupCaption(const CReportCell& cell, double oleNow) {
  if (cell.kind == ECellKind::kDate) return DateGroupCaption(cell.date, oleNow);
  return CellCaption(cell);
}

int CompareCellGroups(const CReportCell& a, const CReportCell& b) {
  // Dates are compared exactly here, without the half-second tolerance and the status rules of
  // CompareDates.
  if (a.kind == ECellKind::kDate && b.kind == ECellKind::kDate) return a.date == b.date ? 0 : (a.date > b.date ? 1 : -1);
  return CompareCells(a, b);
}

// Picks a picture number by type. The subtype matters only for type 30, where 2 gives 140 and an
// unlisted one such as 7 gives 136; `decodeFallback` matters only for type 50. An unknown type
// gets 134, the same as type 50 with the fallback.
int BuiltInPictureId(int32_t type, int32_t subtype, bool decodeFallback) {
  switch (type) {
    case 30:
      if (subtype == 1) return 139;
      if (subtype == 2) return 140;
      if (subtype == 3) return 138;
      return 136;
    case 31: return 142;
    case 32: return 141;
    case 33: return 196;
    case 50: return decodeFallback ? 134 : 257;
    // A song, a clip or a photo without a picture of its own shows its kind.
    case 10: return kMusicFilePicture;
    case 11: return kVideoFilePicture;
    case 12: return kPhotoFilePicture;
    default: return 134;
  }
}
