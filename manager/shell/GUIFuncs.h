#pragma once
// Helpers the manager's views and dialogs share: copying, renaming and moving
// library files on disk with the library following, the fixed value lists of
// combo boxes, date-time pickers, and the natural order of names. GUI thread;
// the file operations block it and write through its own main-database
// connection.
#include <QDateTime>
#include <QString>

#include <cstdint>

class CDBItemFile;
class QComboBox;
class QDateTimeEdit;
class QWidget;

class CGUIFuncs {
public:
  // Copies the file into `targetFolder` (same name); the library is not
  // changed. False after the error prompt when it failed.
  static bool FileCopy(const CDBItemFile& file, const QString& targetFolder, QWidget* parent);
  // Renames the file in its folder to `newName` + "." + its extension name and
  // stores the new path (also in `file`). A name that would leave the folder
  // ("/", NUL, "." or "..") is refused. False after the error prompt when it failed.
  static bool FileRename(CDBItemFile& file, const QString& newName, QWidget* parent);
  // Moves the file into `targetFolder` (with `moveOnDisk`; otherwise the caller
  // moved it already), stores the new path (also in `file`) and takes the file
  // out of `selectedFolderId` (the folder tree's selection; 0 for none).
  static bool FileMove(CDBItemFile& file, const QString& targetFolder, bool moveOnDisk, int64_t selectedFolderId,
                       QWidget* parent);
  // The error prompt of the file operations for the errno `error`.
  static void ShowFileError(QWidget* parent, int error);

  // The user's time format without its seconds ("HH:mm:ss" -> "HH:mm").
  static void SetTimeFormatWithoutSeconds(QDateTimeEdit* picker);
  // `format` without the first `separator` + "ss" (else `separator` + "s").
  static QString RemoveSeconds(const QString& format, const QString& separator);
  // When both pickers hold times less than half a second apart, the end
  // becomes one minute later.
  static void AdjustEqualTimes(QDateTimeEdit* start, QDateTimeEdit* end);
  static bool AdjustEqualTimes(const QDateTime& start, QDateTime& end);

  // Appends the parental levels 0..7 (item data the level, text its name).
  static void FillComboParentalRatings(QComboBox* combo);
  // Appends "Default" and the code pages (item data the code page).
  static void FillComboCodePages(QComboBox* combo);
  // Clears the box and fills it with the criteria fields (item data the
  // field code): those a rule can test, or with `orderBy` those a dynamic
  // folder can be ordered by.
  static void FillComboCriteriaFields(QComboBox* combo, bool orderBy);
};

// Natural order of names, case folded: "Episode 2" before "episode 10".
// Negative, 0 or positive; a valid ordering for sorting.
int NaturalCompareNoCase(const QString& a, const QString& b);
