/*
 * Builds row captions as XAML-like markup: TextBlock, StackPanel and Run tags joined as strings
 * and filled from a file or folder. SetFileRecordMarkup and SetFolderRecordMarkup go through the
 * cells of a row and store what FileRecordCell or FolderCell returns. A cell is numbered by the
 * first column it covers, and where the markup sets a width, Width() adds up the columns of that
 * span. The widths are taken at construction, so captions built earlier do not follow a later
 * column change and have to be built again.
 */
#include "manager/views/ItemMarkup.h"

#include <QFileInfo>

#include <ctime>

#include "common/TimeUtils.h"
#include "core/db/DBFuncs.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "manager/shell/DisplayFormat.h"
#include "manager/shell/Msg.h"
#include "manager/views/FileRecord.h"
#include "manager/views/FolderRecord.h"

namespace {

// Numbers handed to Label(), which reads the text from the string table.
enum ELabel {
  kFolders = 512, kFiles = 520, kEmpty = 572, kParental = 359, kType = 364, kLength = 573, kSize = 362,
  kAlbum = 315, kRanking = 361, kPlayCount = 360, kPlayed = 574, kYear = 366, kMonth = 357, kCreated = 575,
  kModified = 576, kAudio = 407, kChannels = 445, kChannel = 45902, kKHz = 446, kVideo = 373, kFps = 544, kImage = 577,
  kBpp = 578, kSubtitles = 579,
};

// Compared with the file's Type; the stream types in StreamDescription are a separate set of
// numbers.
constexpr int kTypeMusic = 10;
constexpr int kTypeVideo = 11;
constexpr int kTypePhoto = 12;
constexpr int kTypeOnline = 50;
constexpr int kTypeLive = 60;
// Height of one text line in a scrolling metadata block: three visible lines make 48.
constexpr int kLinePixels = 16;

QString Label(int id) { return CMsg(id).Text(); }
// Ends with a space, so the caller appends the value directly; a library value has to be escaped
// by the caller.
QString Grey(int id) { return QStringLiteral("<Run Foreground='#888888'>%1:</Run> ").arg(Label(id)); }
QString Count(int64_t value) { return QString::fromStdString(CDBFuncs::GetInt64Text(value)); }
QString ParentalName(int level) { return EscapedText(CDBFuncs::GetParentalRatingName(level)); }

// Opens a block and leaves it open: whoever uses it must append the closing TextBlock tag.
QString TrimmedBlock(int width) {
  return QStringLiteral("<TextBlock TextTrimming='CharacterEllipsis' Width='%1'>").arg(width);
}

// Types without an icon give an empty string, so the result can be appended without a check.
QString Icon(int type) {
  const char* name = nullptr;
  if (type == kTypeVideo) name = "IDB_PNG_VIDEO_16";
  if (type == kTypeMusic) name = "IDB_PNG_MUSIC_16";
  if (type == kTypePhoto) name = "IDB_PNG_PHOTO_16";
  if (!name) return QString();
  return QStringLiteral("<InlineUIContainer BaselineAlignment='Center'><Image Source='res://%1'/></InlineUIContainer>")
      .arg(QLatin1String(name));
}

// `format` must contain %1. An empty value drops the whole text, so a stream without a language
// shows no empty brackets.
QString Optional(const char* format, const std::string& value) {
  return value.empty() ? QString() : QString::fromLatin1(format).arg(EscapedText(value));
}

// Hertz as kilohertz, with a decimal only when needed: 48000 gives "48", 44100 gives "44.1".
QString SampleRate(int hertz) {
  if (hertz % 1000 == 0) return QString::number(hertz / 1000);
  return QString::number(hertz / 1000.0, 'f', 1);
}

bool IsUrlOrLive(int type) { return type == kTypeOnline || type == kTypeLive; }

}  // namespace

QString EscapedText(const std::string& utf8) { return QString::fromStdString(CDBFuncs::EscapeXML(utf8)); }
QString EscapedText(const QString& text) { return EscapedText(text.toStdString()); }

// Splits the OLE date into calendar fields and lets strftime format them. Since %c may print the
// weekday, which is not among the fields copied here, mktime works it out first.
QString LocalDateTimeText(double oleDate) {
  const vxm::COleDateTime parts = vxm::OleToDateTime(oleDate);
  if (!parts.valid) return QString();
  std::tm fields{};
  // std::tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
  fields.tm_year = parts.year - 1900;
  fields.tm_mon = parts.month - 1;
  fields.tm_mday = parts.day;
  fields.tm_hour = parts.hour;
  fields.tm_min = parts.minute;
  fields.tm_sec = parts.second;
  // A negative value leaves it to mktime to find out whether daylight saving time applies.
  fields.tm_isdst = -1;
  // mktime works on a copy because it may also shift the hour, for example for a time skipped when
  // clocks go forward. Taking back the weekday alone keeps the date's own hour and minute.
  std::tm normal = fields;
  std::mktime(&normal);  // fills the weekday
  fields.tm_wday = normal.tm_wday;
  char buffer[128];
  // strftime returns 0 when the text does not fit the buffer; the result is then an empty string.
  const size_t length = std::strftime(buffer, sizeof buffer, "%c", &fields);
  return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(length));
}

// A name without a comma is returned as stored, without upper-casing. For "mov,mp4,m4a" a path
// ending in ".m4v" gives "M4V", and a path with no extension falls back to the first name, "MOV".
QString ContainerText(const CDBItemFile& file) {
  const QString container = QString::fromStdString(file.ContainerName);
  if (!container.contains(u',')) return container;
  const QString extension = QFileInfo(QString::fromStdString(file.Path)).suffix();
  return (extension.isEmpty() ? container.section(u',', 0, 0) : extension).toUpper();
}

// Both ends are included, so Width(3, 4) adds two columns. Columns from kColumns on are ignored,
// but `first` must not be negative.
int CItemMarkup::Width(int first, int last) const {
  int sum = 0;
  for (int column = first; column <= last && column < kColumns; ++column) sum += m_widths[column];
  return sum;
}

// Cell 1 stretches over columns 1 to 9 and cell 10 over columns 10 and 11. The title is appended
// after arg() has run, so a "%1" inside a title stays as it is.
QString CItemMarkup::FolderCell(int cell, const CDBItemFolder& folder) const {
  if (cell == 1) {
    QString text = QStringLiteral(
                       "<StackPanel Margin='0,0,0,0' MinHeight='56' VerticalAlignment='Top' HorizontalAlignment='Left' "
                       "Width='%1'><TextBlock Padding='0,0,0,0'><Bold>")
                       .arg(Width(1, 9)) +
                   EscapedText(folder.Title);
    const int folders = folder.ChildFolderCount;
    const int files = folder.ChildFileCount;
    // Each ending starts by closing the Bold and TextBlock that the title left open. With 3
    // folders and 12 files the second line holds both labels with their bold counts, separated by
    // a comma; a count of 0 is left out together with its label.
    const QString open = QStringLiteral("</Bold></TextBlock><TextBlock Padding='10,0,0,0'>%1: <Bold>");
    const QString close = QStringLiteral("</Bold></TextBlock></StackPanel>");
    if (folders >= 1 && files >= 1)
      return text + open.arg(Label(kFolders)) + Count(folders) +
             QStringLiteral("</Bold>, %1: <Bold>").arg(Label(kFiles)) + Count(files) + close;
    if (files >= 1) return text + open.arg(Label(kFiles)) + Count(files) + close;
    if (folders >= 1) return text + open.arg(Label(kFolders)) + Count(folders) + close;
    // Neither folders nor files below: the second line is the "empty" label in italics.
    return text + QStringLiteral("</Bold></TextBlock><TextBlock Padding='10,0,0,0'><Italic>%1</Italic></TextBlock>"
                                 "</StackPanel>")
                      .arg(EscapedText(Label(kEmpty)));
  }
  if (cell == 10) {
    // The block is written even for a folder without a parental level, so this cell holds an empty
    // block, not an empty string.
    QString text = TrimmedBlock(Width(10, 11));
    if (folder.Parental != 0) text += Grey(kParental) + ParentalName(folder.Parental);
    return text + QStringLiteral("</TextBlock>");
  }
  return QString();
}

// Stacks three blocks: the bold title, the clickable type line and the collapsed stream list. The
// list has to stay directly behind the type line, because that line's ToggleNextControl refers to
// the control after it.
QString CItemMarkup::TitleCell(const CDBItemFile& file, int count) const {
  // Escaped once and used twice. The tooltip puts it in an attribute within single quotes, so an
  // apostrophe in the title must arrive as an entity or it would end the attribute.
  const QString title = EscapedText(file.Title);
  QString text = QStringLiteral("<StackPanel MinHeight='56' Width='%1'><TextBlock Padding='0,0,4,0' "
                                "TextTrimming='CharacterEllipsis' ToolTip='")
                     .arg(Width(1, 2)) +
                 title + QStringLiteral("'><Run FontSize='13' FontWeight='Bold'>") + title +
                 QStringLiteral("</Run></TextBlock>");
  text += QStringLiteral("<TextBlock Padding='0,0,4,0' TextTrimming='CharacterEllipsis' Cursor='Hand' "
                         "MouseLeftButtonDown='ToggleNextControl' HorizontalAlignment='Right'><Run Foreground='#888888' "
                         "BaselineAlignment='Center'>%1:</Run> <Bold><Run Foreground='#0000FF' TextDecorations='' "
                         "BaselineAlignment='Center'>")
              .arg(Label(kType));
  // The container name is a library value like any other: escaped.
  text += EscapedText(ContainerText(file)) + QStringLiteral("</Run></Bold> <Run BaselineAlignment='Center'>");
  // A bitrate of 0 leaves the Run empty but still well formed.
  if (file.Bitrate > 0) text += EscapedText(FormatBitrate(file.Bitrate));
  text += QStringLiteral("</Run> ");
  // `count` is the number of rows in the list, not a property of this file: at 499 rows the icon
  // is added, at 500 it is not.
  if (count < kIconLimit) text += Icon(file.Type);
  text += QStringLiteral("</TextBlock><TextBlock Padding='0,0,4,0' TextTrimming='CharacterEllipsis' "
                         "Visibility='Collapsed'>");
  QString lines;
  // Video streams come first, then audio, then subtitles, whatever their order in the file.
  for (const auto* list : {&file.VideoStreams, &file.AudioStreams, &file.SubtitleStreams}) {
    for (const auto& stream : *list) {
      if (!lines.isEmpty()) lines += QStringLiteral("<LineBreak />");
      lines += StreamDescription(file, *stream);
    }
  }
  return text + lines + QStringLiteral("</TextBlock></StackPanel>");
}

// The cell has room for three lines. An album name takes one of them and leaves two for the
// creators; without an album the creators get all three and their block is returned without a
// wrapper of fixed width.
QString CItemMarkup::AlbumCell(const CDBItemFile& file) const {
  const QString album = file.AlbumName.empty() ? QString() : Grey(kAlbum) + EscapedText(file.AlbumName);
  const QString creators = Metadata(file, 15, album.isEmpty() ? 3 : 2);
  if (album.isEmpty()) return creators;
  return TrimmedBlock(Width(6, 7)) + album + QStringLiteral("<LineBreak />") + creators + QStringLiteral("</TextBlock>");
}

// Picks the builder for one cell. Fields that are not set are left out with their labels, but most
// blocks are still opened and closed so that the markup stays complete.
QString CItemMarkup::FileCell(int cell, const CDBItemFile& file, int count) const {
  const QString end = QStringLiteral("</TextBlock>");
  const QString lineBreak = QStringLiteral("<LineBreak />");
  switch (cell) {
    case 1: return TitleCell(file, count);
    case 3: {
      QString text = TrimmedBlock(Width(3, 4));
      if (file.Duration > 0) text += Grey(kLength) + EscapedText(FormatDuration(file.Duration)) + lineBreak;
      return text + Grey(kSize) + EscapedText(FormatSize(file.FileSize, 1)) + end;
    }
    // The 4 is a metadata kind that Metadata() switches on, not a cell number; the 3 is the number
    // of visible lines.
    case 5: return Metadata(file, 4, 3);
    case 6: return AlbumCell(file);
    case 8: return Metadata(file, 5, 3);
    case 9: return Metadata(file, 3, 3);
    case 10: {
      QString text = TrimmedBlock(Width(10, 11));
      if (file.Rating > 0) text += Grey(kRanking) + QStringLiteral("%1 / 10").arg(file.Rating);
      // The break is added even without a rating, so the parental level stays on the second line.
      text += lineBreak;
      if (file.Parental != 0) text += Grey(kParental) + ParentalName(file.Parental);
      return text + end;
    }
    case 12: {
      QString text = TrimmedBlock(Width(12, 13));
      if (file.PlayCount > 0) text += Grey(kPlayCount) + QString::number(file.PlayCount);
      // As in cell 10, the break does not depend on the first value. Below, the last play date is
      // shown by the play count, not by whether a date is stored.
      text += lineBreak;
      if (file.PlayCount > 0)
        text += QStringLiteral("<Run Foreground='#888888'>%1:</Run> %2")
                    .arg(Label(kPlayed), EscapedText(LocalDateTimeText(file.DateLastPlayed.Value)));
      return text + end;
    }
    case 14: {
      QString text = TrimmedBlock(Width(14, 15));
      if (file.Year > 0) text += Grey(kYear) + QString::number(file.Year);
      // Here the break belongs to the month, so a file with only a year has a single line.
      if (file.Month > 0)
        text += QStringLiteral("<LineBreak /><Run Foreground='#888888'>%1:</Run> ").arg(Label(kMonth)) +
                EscapedText(CDBFuncs::GetMonthName(file.Month));
      return text + end;
    }
    case 16:
      // A track number of 0 or less shows as a blank cell.
      return QStringLiteral("<TextBlock HorizontalAlignment='Center'>") +
             (file.TrackOrder > 0 ? QString::number(file.TrackOrder) : QString()) + end;
    case 18: {
      QString text = TrimmedBlock(Width(18, 19));
      // A date value of 0 means not set and is left out with its label.
      if (file.DateCreated.Value != 0) text += Grey(kCreated) + EscapedText(LocalDateTimeText(file.DateCreated.Value));
      if (file.DateModified.Value != 0)
        text += QStringLiteral("<LineBreak /><Run Foreground='#888888'>%1:</Run> ").arg(Label(kModified)) +
                EscapedText(LocalDateTimeText(file.DateModified.Value));
      return text + end;
    }
    default: return QString();
  }
}

// Puts the values of one kind on separate lines of a TextBlock and wraps it in a scroll viewer
// when the list is longer than `lines`. An unknown kind or an empty list gives an empty string,
// with no tags at all.
QString CItemMarkup::Metadata(const CDBItemFile& file, int dataType, int lines) const {
  const CDBItemFile::MetadataList* list = nullptr;
  switch (dataType) {
    case 4: list = &file.Artists; break;
    case 5: list = &file.AlbumArtists; break;
    case 15: list = &file.Creators; break;
    case 3: list = &file.Genres; break;
    case 16: list = &file.Studios; break;
    default: return QString();
  }
  if (list->empty()) return QString();
  QString values;
  for (const auto& entry : *list) {
    // Skipped before the break is added, so an empty value leaves no blank line.
    if (entry->Data.empty()) continue;
    if (!values.isEmpty()) values += QStringLiteral("<LineBreak />");
    values += EscapedText(entry->Data);
  }
  // Five artists with `lines` 3 get a viewer 48 high (3 x 16) and the rest is reached by
  // scrolling; three artists need no viewer.
  const bool scroll = static_cast<int>(list->size()) > lines;
  QString text;
  if (scroll) text = QStringLiteral("<ScrollViewer Height='%1' Grid.Column='1'>").arg(kLinePixels * lines);
  text += QStringLiteral("<TextBlock TextTrimming='CharacterEllipsis'>") + values + QStringLiteral("</TextBlock>");
  if (scroll) text += QStringLiteral("</ScrollViewer>");
  return text;
}

// The stream's own type chooses the wording: 10 is audio, 11 and 12 are pictures, 14 is subtitles,
// and others give an empty string. Streams of a music file get a shorter text without language and
// description.
QString CItemMarkup::StreamDescription(const CDBItemFile& file, const CDBStream& stream) const {
  // Stream texts come from the files themselves: escaped like every value.
  const QString codec = EscapedText(stream.Codec);
  const QString language = Optional("(<Bold>%1</Bold>)", stream.StreamLanguage);
  const QString description = Optional(" - %1", stream.Description);
  const bool music = file.Type == kTypeMusic;
  switch (stream.Type) {
    case 10: {
      // For 2 channels at 44100 the bracket holds "2", the plural channel label, then "44.1" and
      // the kHz label.
      QString text = QStringLiteral("%1: <Bold>%2</Bold> (%3 %4) %5 %6")
                         .arg(Label(kAudio), codec)
                         .arg(stream.Channels)
                         .arg(Label(stream.Channels == 1 ? kChannel : kChannels), SampleRate(stream.Samplerate),
                              Label(kKHz));
      return music ? text : text + QStringLiteral(" ") + language + description;
    }
    case 11:
    case 12:
      // A picture stream in a music file is described as a still image, with its size and bit
      // depth instead of aspect ratio and frame rate.
      if (music)
        return QStringLiteral("%1: <Bold>%2</Bold>x<Bold>%3</Bold> at %4 %5")
            .arg(Label(kImage))
            .arg(stream.Width)
            .arg(stream.Height)
            .arg(stream.BitsPerPixel)
            .arg(Label(kBpp));
      // The frame rate is stored in thousandths: 25000 shows as "25.00" and 23976 as "23.98".
      return QStringLiteral("%1: <Bold>%2</Bold> [<Bold>%3</Bold>x<Bold>%4</Bold> %5:%6] %7 %8")
                 .arg(Label(kVideo), codec)
                 .arg(stream.Width)
                 .arg(stream.Height)
                 .arg(stream.AspectRatioNum)
                 .arg(stream.AspectRatioDen)
                 .arg(QString::number(stream.Framerate / 1000.0, 'f', 2), Label(kFps)) +
             description;
    case 14:
      if (music) return QStringLiteral("%1: <Bold>%2</Bold>").arg(Label(kSubtitles), codec);
      return QStringLiteral("%1: <Bold>%2</Bold> ").arg(Label(kSubtitles), codec) + language + description;
    default: return QString();
  }
}

void CItemMarkup::SetFolderRecordMarkup(CFolderRecord& record) const {
  record.SetMarkup(1, FolderCell(1, record.Folder()));
  record.SetMarkup(10, FolderCell(10, record.Folder()));
}

// Online and live files skip the cells listed here; the others go through FileCell as usual.
QString CItemMarkup::FileRecordCell(const CDBItemFile& file, int cell, int count) const {
  const bool limited = cell == 3 || cell == 5 || cell == 6 || cell == 8 || cell == 9 || cell == 18;
  if (limited && IsUrlOrLive(file.Type)) return QString();
  return FileCell(cell, file, count);
}

// These are the cells FileCell has a case for. A cell added there also needs its number here, or
// its caption is never stored.
void CItemMarkup::SetFileRecordMarkup(CFileRecord& record, int count) const {
  for (int cell : {1, 3, 5, 6, 8, 9, 10, 12, 14, 16, 18})
    record.SetMarkup(cell, FileRecordCell(record.File(), cell, count));
}
