// The item list's markup captions and the one converter that turns them
// into Qt rich text: escaping, the collapsible stream list, the tooltip, the
// labels by value, scroll viewers and the media-type icons.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include <memory>

#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "manager/views/FileRecord.h"
#include "manager/views/ItemMarkup.h"
#include "manager/views/ReportMarkup.h"

namespace {

// Twenty column widths, indexed by cell number, which the expected markup depends on. Captions
// that span two columns get the sum: cell 1 gives 240 + 180 = 420, cell 6 gives 90 + 90 = 180,
// cell 10 gives 60 + 80 = 140 and cell 12 gives 80 + 110 = 190. Changing or reordering a value
// here breaks those literals.
std::array<int, CItemMarkup::kColumns> Widths() {
  return {56, 240, 180, 70, 70, 140, 90, 90, 140, 140, 60, 80, 80, 110, 70, 70, 60, 425, 110, 110};
}

// Runs the converter's HTML through a real QTextDocument, so a test compares the text a reader
// would see, with entities decoded and line breaks as "\n". With showCollapsed left false, the
// stream list stays out of the result.
QString Plain(const QString& markup, bool showCollapsed = false) {
  QTextDocument document;
  document.setHtml(ConvertMarkup(markup, showCollapsed).html);
  return document.toPlainText();
}

// Sets only type and codec; a test fills in whatever other fields its expected line prints.
std::unique_ptr<CDBStream> Stream(int type, const char* codec) {
  auto stream = std::make_unique<CDBStream>();
  stream->Type = type;
  stream->Codec = codec;
  return stream;
}

// Numbers the values from 1, so a count of 2 appends "Artist 1" and "Artist 2". The list takes
// ownership of each value.
void AddValues(CDBItemFile::MetadataList& list, int count) {
  for (int i = 0; i < count; ++i) {
    auto value = std::make_unique<CDBMetadata>();
    value->Data = "Artist " + std::to_string(i + 1);
    list.push_back(std::move(value));
  }
}

// The first case catches wrong escaping in either direction: "&amp;amp;" must be decoded exactly
// once, to "&amp;". A second decoding would leave a bare "&", and unescaped output would let
// QTextDocument swallow "<b>" as a tag.
TEST(ItemMarkupTest, ConverterKeepsEscapedTextLiteral) {
  struct Case {
    const char* markup;
    const char* plain;
  };
  const Case cases[] = {
      {"<TextBlock><Bold>&lt;b&gt;&amp;amp;</Bold></TextBlock>", "<b>&amp;"},
      {"<TextBlock>Tom&apos;s <Italic>&amp; Jerry</Italic></TextBlock>", "Tom's & Jerry"},
      {"<TextBlock>one<LineBreak />two</TextBlock>", "one\ntwo"},
      {"<TextBlock><Run Foreground='red;x:y'>colour</Run></TextBlock>", "colour"},
      {"plain caption", "plain caption"},
  };
  for (const Case& c : cases) EXPECT_EQ(Plain(QString::fromUtf8(c.markup)), QString::fromUtf8(c.plain)) << c.markup;
  // Only "#RRGGBB" colours and "res://" names pass into the rich text.
  const CRichText rich = ConvertMarkup(
      "<TextBlock><Run Foreground='red;x:y'>a</Run><Image Source='http://x/y.png'/></TextBlock>", false);
  // These look at the HTML itself, because a colour or image source that slipped through would not
  // show up in the plain text.
  EXPECT_FALSE(rich.html.contains(QStringLiteral("red"))) << rich.html.toStdString();
  EXPECT_FALSE(rich.html.contains(QStringLiteral("http"))) << rich.html.toStdString();
  // Neither the Bold nor the TextBlock is closed, and the converter has to report that through ok.
  EXPECT_FALSE(ConvertMarkup("<TextBlock><Bold>open", false).ok);
}

TEST(ItemMarkupTest, TitleCellWithToggleAndStreamList) {
  CDBItemFile file;
  file.Type = 10;
  file.Title = "Rock & Roll's <Best>";
  file.ContainerName = "mp3";
  file.Bitrate = 320000;
  auto cover = Stream(11, "mjpeg");
  cover->Width = 600;
  cover->Height = 600;
  cover->BitsPerPixel = 24;
  file.VideoStreams.push_back(std::move(cover));
  auto audio = Stream(10, "mp3");
  audio->Channels = 2;
  audio->Samplerate = 44100;
  file.AudioStreams.push_back(std::move(audio));
  const QString markup = CItemMarkup(Widths()).FileCell(1, file, 1);
  // The title cell spans columns 1 and 2, hence 240 + 180.
  EXPECT_TRUE(markup.contains(QStringLiteral("Width='420'"))) << markup.toStdString();

  const CRichText hidden = ConvertMarkup(markup, false);
  // The tooltip is the raw title, with its "&", quote and angle brackets unescaped.
  EXPECT_EQ(hidden.toolTip, QString::fromStdString(file.Title));
  EXPECT_EQ(hidden.toggleBlock, 1);
  // Set even though the list is hidden in this conversion, so a caller can tell that there is
  // something to expand.
  EXPECT_TRUE(hidden.hasCollapsed);
  const QString closed = Plain(markup);
  EXPECT_TRUE(closed.startsWith(QString::fromStdString(file.Title))) << closed.toStdString();
  EXPECT_TRUE(closed.contains(QStringLiteral("Type: mp3"))) << closed.toStdString();
  EXPECT_FALSE(closed.contains(QStringLiteral("Image"))) << closed.toStdString();
  // The cover comes first, as a picture line, then the audio stream.
  const QString open = Plain(markup, true);
  const qsizetype image = open.indexOf(QStringLiteral("Image: 600x600 at 24 BPP"));
  const qsizetype sound = open.indexOf(QStringLiteral("Audio: mp3 (2 channels) 44.1 kHz"));
  // indexOf returns -1 for a missing string. Once the image is known to be at 0 or later, the next
  // check proves both that the audio line exists and that it follows the image.
  EXPECT_GE(image, 0) << open.toStdString();
  EXPECT_GT(sound, image) << open.toStdString();
}

TEST(ItemMarkupTest, StreamLines) {
  CDBItemFile video;
  video.Type = 11;
  auto picture = Stream(11, "h264");
  picture->Width = 1920;
  picture->Height = 1080;
  picture->AspectRatioNum = 16;
  picture->AspectRatioDen = 9;
  // The frame rate is held in thousandths: 23976 is 23.976 and prints rounded as 23.98.
  picture->Framerate = 23976;
  // Angle brackets in the codec and the apostrophe in the description check that stream values are
  // escaped before they enter the markup.
  auto audio = Stream(10, "aac<x>");
  audio->Channels = 6;
  audio->Samplerate = 48000;
  audio->StreamLanguage = "eng";
  audio->Description = "Director's comments";
  auto subtitle = Stream(14, "subrip");
  const CItemMarkup markup(Widths());
  EXPECT_EQ(markup.StreamDescription(video, *picture).toStdString(),
            "Video: <Bold>h264</Bold> [<Bold>1920</Bold>x<Bold>1080</Bold> 16:9] 23.98 fps");
  EXPECT_EQ(markup.StreamDescription(video, *audio).toStdString(),
            "Audio: <Bold>aac&lt;x&gt;</Bold> (6 channels) 48 kHz (<Bold>eng</Bold>) - Director&apos;s comments");
  // With no language or description, the line still ends in a space after the codec, and the exact
  // comparison includes it.
  EXPECT_EQ(markup.StreamDescription(video, *subtitle).toStdString(), "Subtitles: <Bold>subrip</Bold> ");
}

TEST(ItemMarkupTest, CellsByValue) {
  CDBItemFile file;
  file.Type = 10;
  const CItemMarkup markup(Widths());
  struct Case {
    int cell;
    std::function<void(CDBItemFile&)> set;
    const char* expected;
  };
  // Unset values in cells 10 and 12 still produce a block with a line break. Creators and artists
  // are listed one per line without a label or Width. Cell 2 is empty because the caption of cell
  // 1 covers its column.
  const Case cases[] = {
      {12, [](CDBItemFile&) {}, "<TextBlock TextTrimming='CharacterEllipsis' Width='190'><LineBreak /></TextBlock>"},
      {10, [](CDBItemFile&) {}, "<TextBlock TextTrimming='CharacterEllipsis' Width='140'><LineBreak /></TextBlock>"},
      {10, [](CDBItemFile& f) { f.Rating = 7; },
       "<TextBlock TextTrimming='CharacterEllipsis' Width='140'><Run Foreground='#888888'>Ranking:</Run> 7 / "
       "10<LineBreak /></TextBlock>"},
      {16, [](CDBItemFile& f) { f.TrackOrder = 4; }, "<TextBlock HorizontalAlignment='Center'>4</TextBlock>"},
      {6, [](CDBItemFile& f) { f.AlbumName = "A & B"; },
       "<TextBlock TextTrimming='CharacterEllipsis' Width='180'><Run Foreground='#888888'>Album:</Run> A &amp; "
       "B<LineBreak /></TextBlock>"},
      {6, [](CDBItemFile& f) { AddValues(f.Creators, 2); },
       "<TextBlock TextTrimming='CharacterEllipsis'>Artist 1<LineBreak />Artist 2</TextBlock>"},
      {5, [](CDBItemFile& f) { AddValues(f.Artists, 3); },
       "<TextBlock TextTrimming='CharacterEllipsis'>Artist 1<LineBreak />Artist 2<LineBreak />Artist 3</TextBlock>"},
      {2, [](CDBItemFile&) {}, ""},
  };
  // Each case starts from a fresh file, so a value set by one row can't leak into the next.
  for (const Case& c : cases) {
    CDBItemFile copy;
    copy.Type = 10;
    c.set(copy);
    EXPECT_EQ(markup.FileCell(c.cell, copy, 1).toStdString(), c.expected) << c.cell;
  }
  // Three artists above fit in a plain TextBlock, while five are wrapped in a scroll viewer, whose
  // Height the converter hands on as maxHeight.
  CDBItemFile many;
  AddValues(many.Artists, 5);
  EXPECT_TRUE(markup.FileCell(5, many, 1).startsWith(QStringLiteral("<ScrollViewer Height='48' Grid.Column='1'>")));
  EXPECT_EQ(ConvertMarkup(markup.FileCell(5, many, 1), false).maxHeight, 48);
}

TEST(ItemMarkupTest, FolderCells) {
  CDBItemFolder folder;
  folder.Title = "Live & Loud";
  folder.ChildFolderCount = 3;
  const CItemMarkup markup(Widths());
  // A zero count is left out, so no "Files: 0" appears; below, 1200 files print with a thousands
  // separator.
  EXPECT_EQ(Plain(markup.FolderCell(1, folder)).toStdString(), "Live & Loud\nFolders: 3");
  folder.ChildFileCount = 1200;
  EXPECT_EQ(Plain(markup.FolderCell(1, folder)).toStdString(), "Live & Loud\nFolders: 3, Files: 1,200");
  folder.ChildFolderCount = 0;
  folder.ChildFileCount = 0;
  // The placeholder's own angle brackets must be escaped, or the converter would read "<empty>" as
  // an element.
  EXPECT_TRUE(markup.FolderCell(1, folder).contains(QStringLiteral("<Italic>&lt;empty&gt;</Italic>")));
  EXPECT_EQ(Plain(markup.FolderCell(1, folder)).toStdString(), "Live & Loud\n<empty>");
  // Unlike a file's cell 10, the folder's block is empty, without a line break.
  EXPECT_EQ(markup.FolderCell(10, folder).toStdString(),
            "<TextBlock TextTrimming='CharacterEllipsis' Width='140'></TextBlock>");
  EXPECT_EQ(markup.FolderCell(2, folder), QString());
}

TEST(ItemMarkupTest, RecordsByKindAndIconLimit) {
  struct Case {
    int type;
    int count;
    bool fullCells;
    bool icon;
  };
  // The music icon depends on the count passed in: 499 still shows it and 500 does not. Types 50
  // and 60 get no icon even at a count of 1, and their cells 3 and 18 stay empty.
  const Case cases[] = {{10, 499, true, true}, {10, 500, true, false}, {50, 1, false, false}, {60, 1, false, false}};
  for (const Case& c : cases) {
    auto file = std::make_unique<CDBItemFile>();
    file->Type = c.type;
    file->Title = "x";
    CFileRecord record(std::move(file));
    CItemMarkup(Widths()).SetFileRecordMarkup(record, c.count);
    // The file has only a type and a title, so cells 5, 6, 8 and 9 are empty for every kind. Only
    // 3 and 18 follow fullCells.
    for (int cell : {3, 5, 6, 8, 9, 18})
      EXPECT_EQ(!record.MarkupOf(cell).isEmpty(), c.fullCells && cell != 5 && cell != 8 && cell != 9 && cell != 6)
          << c.type << " cell " << cell;
    for (int cell : {1, 10, 12, 14, 16}) EXPECT_FALSE(record.MarkupOf(cell).isEmpty()) << c.type << " cell " << cell;
    EXPECT_EQ(record.MarkupOf(1).contains(QStringLiteral("IDB_PNG_MUSIC_16")), c.icon) << c.count;
  }
}

}  // namespace
