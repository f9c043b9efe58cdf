#pragma once
// The markup captions of the item list's rows: a folder's title with its
// child counts and its parental rating; a file's title (also its tooltip)
// with the "Type" line and the hidden stream list, length and size, artists,
// album and creators, album artists, genres, ranking and rating, play count
// and last play, year and month, track, and its dates. Every value from the
// library is escaped. Built from the item and the current column widths.
// GUI thread (string table).
#include <QString>

#include <array>

class CDBItemFile;
class CDBItemFolder;
class CDBStream;
class CFileRecord;
class CFolderRecord;

// What the captions of a filled list are built with: the column widths and
// the number of rows when it was filled.
struct CItemMarkupContext {
  std::array<int, 20> widths{};
  int count = 0;
};

class CItemMarkup {
public:
  static constexpr int kColumns = 20;
  // Files of a list this long or longer get no media-type icon.
  static constexpr int kIconLimit = 500;

  explicit CItemMarkup(const std::array<int, kColumns>& widths) : m_widths(widths) {}

  // Cell 1 or 10 of a folder row; "" for any other cell.
  QString FolderCell(int cell, const CDBItemFolder& folder) const;
  // Cell 1, 3, 5, 6, 8, 9, 10, 12, 14, 16 or 18 of a file row; "" for others.
  // `count`: the rows of the list (icons only below kIconLimit).
  QString FileCell(int cell, const CDBItemFile& file, int count) const;
  // The file's values of one metadata kind, at most `lines` visible.
  QString Metadata(const CDBItemFile& file, int dataType, int lines) const;
  // One line describing one stream of the file.
  QString StreamDescription(const CDBItemFile& file, const CDBStream& stream) const;

  // The caption of one cell of a row as SetFileRecordMarkup gives it ("" for
  // a cell without one: an online URL or video stream file has only cells 1,
  // 10, 12, 14 and 16).
  QString FileRecordCell(const CDBItemFile& file, int cell, int count) const;
  QString FolderRecordCell(const CDBItemFolder& folder, int cell) const { return FolderCell(cell, folder); }
  // Sets (stores) the captions of a row.
  void SetFolderRecordMarkup(CFolderRecord& record) const;
  void SetFileRecordMarkup(CFileRecord& record, int count) const;

  // Sum of the widths of columns first..last.
  int Width(int first, int last) const;

private:
  QString TitleCell(const CDBItemFile& file, int count) const;
  QString AlbumCell(const CDBItemFile& file) const;

  std::array<int, kColumns> m_widths;
};

// The texts of the markup: escaped ("&" "<" ">" "'" as entities).
QString EscapedText(const std::string& utf8);
QString EscapedText(const QString& text);
// "%c" of an OLE date in the user's locale; "" for a date that is not valid.
QString LocalDateTimeText(double oleDate);
// The file's kind as a person names it: a demuxer's list of names
// ("mov,mp4,m4a,3gp,3g2,mj2") becomes the file's own extension ("MP4").
QString ContainerText(const CDBItemFile& file);
