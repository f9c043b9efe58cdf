#pragma once
// One cell of a report row: its value and the rules that show, sort and group
// it. Every list of the manager (item list, devices, status, playlists)
// builds its rows from these cells; the rules are plain functions of the
// cell, so they hold on any thread.
#include <QString>

#include <cstdint>

enum class ECellKind : uint8_t {
  kEmpty,        // a plain empty cell (or one whose caption the view sets)
  kText,         // plain text, compared as text
  kNaturalText,  // text in natural order, case folded
  kFileName,     // a path or URL: natural order, drawn shortened in the middle
  kInt,          // 32-bit number, "%d"
  kRating,       // "%d / 10", empty at 0 or less
  kParental,     // the parental level's name, empty at 0 or less
  kInt64,        // 64-bit number
  kDuration,     // microseconds: "h:mm:ss", "m:ss" or "n seconds"
  kSize,         // bytes: drawn as the size text, sorted by number
  kDate,         // OLE date, with or without time
  kCheck,        // a check box with an empty text
  kThumbnail,    // the picture of an item
};

enum class EDateStatus : uint8_t { kValid, kInvalid, kNull };

// What the picture cell shows: a stored picture by ThumbnailID or the
// built-in picture of the item's kind.
struct CCellPicture {
  int64_t itemId = 0;
  int64_t thumbnailId = 0;
  int32_t type = 0;
  int32_t subtype = 0;
  bool folder = false;           // itemId names a folder (else a file or a device)
  bool shadeOddRows = true;
  bool centreVertically = true;
  int builtInId = 0;             // a fixed built-in picture (devices); 0: by type
};

// Small on purpose: a list holds 20 of them per row.
struct CReportCell {
  ECellKind kind = ECellKind::kEmpty;
  EDateStatus dateStatus = EDateStatus::kValid;
  bool withTime = false;
  bool hasCaption = false;
  int64_t number = 0;            // number kinds; 1/0 for a check cell
  double date = 0.0;             // OLE date
  QString text;                  // text kinds
  QString folded;                // text case folded, for sorting
  QString caption;               // an explicitly set caption wins

  static CReportCell Empty() { return {}; }
  static CReportCell Text(const QString& text);
  static CReportCell Natural(const QString& text);
  static CReportCell FileName(const QString& path);
  static CReportCell Number(ECellKind kind, int64_t value);
  static CReportCell Date(double oleDate, bool withTime);
  static CReportCell Check(bool checked);
  // The picture cell; what it shows is its record's picture.
  static CReportCell Thumbnail();
  void SetCaption(const QString& text) {
    caption = text;
    hasCaption = true;
  }
};

// The caption: the explicit one, else the value's text.
QString CellCaption(const CReportCell& cell);
// The text drawn in the cell (sizes as the size text; otherwise the caption).
QString CellDrawnText(const CReportCell& cell);
// Sorting order of two cells of one column: negative, 0 or positive. Numbers
// of different families (32-bit and 64-bit) and a date against a non-date
// compare equal.
int CompareCells(const CReportCell& a, const CReportCell& b);
// The group a date cell falls in, seen from `oleNow` ("Today", "Last 7 days"
// ...); other cells group by their caption.
QString CellGroupCaption(const CReportCell& cell, double oleNow);
// Order of groups: by the date values themselves (later 1, earlier -1).
int CompareCellGroups(const CReportCell& a, const CReportCell& b);
// The built-in picture of an item kind: 139 video root, 140 photo root, 138
// music root, 136 other container, 142 dynamic folder, 141 disk folder, 196
// external playlist, 257 online URL (134 when `decodeFallback`: a stored
// picture that did not decode), the music, video and photo file pictures,
// 134 any other file.
inline constexpr int kMusicFilePicture = 910;
inline constexpr int kVideoFilePicture = 911;
inline constexpr int kPhotoFilePicture = 912;
int BuiltInPictureId(int32_t type, int32_t subtype, bool decodeFallback);
