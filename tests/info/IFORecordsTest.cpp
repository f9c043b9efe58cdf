// Decoding of DVD-Video information files built in memory, including damaged ones.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/info/DVDIFO.h"
#include "core/info/DVDMovie.h"
#include "core/info/DVDParseState.h"
#include "info/IfoImage.h"

namespace {

using vxmtest::CIfoImage;

// m_messages is declared before m_movie because members are built in that order and the movie is
// constructed with the list. The messages of a read can be checked through m_messages after Read
// returns.
class IFORecordsTest : public ::testing::Test {
protected:
  // Decodes the image as title set 1, with the titles' statistics.
  CDVD::CMovie& Read(const std::vector<uint8_t>& bytes) {
    // The last argument is the title set number; 1 is what makes the messages begin with
    // VTS_01_0.IFO.
    m_movie.ReadTitleSetFromBytes(bytes.data(), bytes.size(), 1);
    // Statistics are a separate step after decoding. A test that builds its own movie and needs
    // totals or rates has to make this call for the titles itself.
    for (const auto& title : m_movie.Video.Titles) title->ComputeStatistics();
    return m_movie;
  }
  // The cell ids of every chapter cell of an angle, in order.
  static std::vector<int> CellIds(const CDVD::CAngle& angle) {
    std::vector<int> ids;
    // Chapters are walked in order and their cells joined, so the result shows the play order of
    // the angle but not where one chapter ends.
    for (const auto& chapter : angle.Chapters)
      for (const auto& cell : chapter->Cells) ids.push_back(cell->CellID);
    return ids;
  }
  CDVD::MessageList m_messages;
  CDVD::CMovie m_movie{m_messages};
};

// Audio records are 8 bytes from 0x204 with their count at 0x202; sub-picture records are 6 bytes
// from 0x256 with their count at 0x254. Stream numbers follow the position in the list: AC3
// streams 0 and 1 become sub-streams 0x80 and 0x81, while the MPEG stream in third place becomes
// 0xC2, not 0xC0.
TEST_F(IFORecordsTest, AudioAndSubPictureStreams) {
  CIfoImage image;
  image.Put16(0x202, 3);
  // Byte 0x05 splits into 00 for 16 bit, 00 for 48 kHz and 5 for six channels, as the field holds
  // the channel count less one. 0x656E is the letters "en".
  image.Put8(0x204, 0x10), image.Put8(0x205, 0x05), image.Put16(0x206, 0x656E), image.Put8(0x209, 3);
  // 0x61 is 01 10 0001 in binary: 20 bit, 96 kHz. 0x7878 ("xx") is no known language, so its
  // number has to appear in the text.
  image.Put8(0x20C, 0x02), image.Put8(0x20D, 0x61), image.Put16(0x20E, 0x7878);
  image.Put8(0x214, 0x40), image.Put16(0x216, 0x2020);
  image.Put16(0x254, 2);
  // The low bits of the first byte say whether a language is present. 0x01 here lets 0x6465 ("de")
  // through; the next record has the same letters but 0x00, so its language stays empty.
  image.Put8(0x256, 0x01), image.Put16(0x258, 0x6465), image.Put8(0x25B, 9);
  image.Put8(0x25C, 0x00), image.Put16(0x25E, 0x6465), image.Put8(0x261, 16);
  const auto& audio = Read(image.bytes).Audio.Streams;
  ASSERT_EQ(audio.size(), 3u);
  EXPECT_EQ(audio[0]->StreamID, 0xBD);
  EXPECT_EQ(audio[0]->SubStream, 0x80);
  EXPECT_EQ(audio[0]->Format, "AC3(6Ch)+multichannel");
  EXPECT_EQ(audio[0]->Language, "English");
  EXPECT_EQ(audio[0]->SampleRate, "48kHz");
  EXPECT_EQ(audio[0]->Quantization, "16bit");
  EXPECT_EQ(audio[0]->CodeExtension, "director's comments");
  EXPECT_EQ(audio[1]->SubStream, 0x81);
  EXPECT_EQ(audio[1]->Language, "Unknown (0x7878)");
  EXPECT_EQ(audio[1]->SampleRate, "96kHz");
  EXPECT_EQ(audio[1]->Quantization, "20bit");
  EXPECT_EQ(audio[1]->ApplicationMode, "surround");
  EXPECT_EQ(audio[2]->StreamID, 0xC2);
  EXPECT_EQ(audio[2]->SubStream, 0);
  EXPECT_EQ(audio[2]->Format, "MPEG1(1Ch)");
  EXPECT_EQ(audio[2]->Language, "Not Specified");

  const auto& pictures = m_movie.SubPicture.Streams;
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0]->SubStream, 0x20);
  EXPECT_EQ(pictures[0]->Language, "Deutsch");
  EXPECT_EQ(pictures[0]->CodeExtension, "forced");
  EXPECT_EQ(pictures[1]->SubStream, 0x21);
  EXPECT_EQ(pictures[1]->Language, "") << "no language without its type bits";
  EXPECT_EQ(pictures[1]->CodeExtension, "");
}

// The word is read from the top: in 0x5C01 bits 15-14 are 01 (MPEG 2), 13-12 are 01 (PAL), 11-10
// are 11 (16:9), and the last bit set gives "film". In 0x1018 bits 5-3 are 011, which with PAL
// means 352x288. NTSC leaves the film mode empty. Coding value 11 (0xC000) empties the whole set,
// although its zero bits would mean 4:3 in the other rows.
TEST_F(IFORecordsTest, VideoAttributes) {
  const struct {
    uint16_t word;
    std::vector<std::string> texts;  // coding .. film mode
  } cases[] = {
      {0x5C01, {"MPEG 2", "PAL", "16:9", "yes", "", "", "720x576", "no", "film"}},
      {0x43C4, {"MPEG 2", "NTSC", "4:3", "no", "data present", "data present", "720x480", "not auto", ""}},
      {0x1018, {"MPEG 1", "PAL", "4:3", "yes", "", "", "352x288", "no", "camera"}},
      {0xC000, {"", "", "", "", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    CIfoImage image;
    image.Put16(0x100, c.word);
    // A fresh movie for each word keeps texts of the previous case from filling fields that should
    // be empty.
    CDVD::MessageList messages;
    CDVD::CMovie movie(messages);
    movie.ReadTitleSetFromBytes(image.bytes.data(), image.bytes.size(), 1);
    const CDVD::CVideo& v = movie.Video;
    EXPECT_EQ((std::vector<std::string>{v.Coding, v.Standard, v.AspectRatio, v.AutoPanScan, v.Line21Field2,
                                        v.Line21Field1, v.Resolution, v.Letterbox, v.FilmMode}),
              c.texts)
        << std::hex << c.word;
  }
}

TEST_F(IFORecordsTest, LanguagesAndTimes) {
  // The code is two ASCII letters packed into 16 bits, the first in the high byte. Two blanks and
  // zero both count as no language, unlike unknown letters, which are printed as a number.
  EXPECT_EQ(CDVD::GetLanguageName(0x656E), "English");
  EXPECT_EQ(CDVD::GetLanguageName(0x6672), "Français");
  EXPECT_EQ(CDVD::GetLanguageName(0x7878), "Unknown (0x7878)");
  EXPECT_EQ(CDVD::GetLanguageName(0x2020), "Not Specified");
  EXPECT_EQ(CDVD::GetLanguageName(0), "Not Specified");
  // Hours, minutes, seconds and frames are BCD, and the top two bits of the last byte give the
  // frame rate. 01 means 25 per second: 3600 + 120 + 3 + 12 / 25 = 3723.48.
  const uint8_t pal[4] = {0x01, 0x02, 0x03, 0x40 | 0x12};
  EXPECT_DOUBLE_EQ(CDVD::BcdTimeToSeconds(pal), 3723.48);
  // Rate bits 11 select 30000/1001 frames per second, so 12 frames last slightly more than 0.4 s.
  const uint8_t ntsc[4] = {0x00, 0x00, 0x00, 0xC0 | 0x12};
  EXPECT_DOUBLE_EQ(CDVD::BcdTimeToSeconds(ntsc), 12 / (30000.0 / 1001.0));
}

TEST_F(IFORecordsTest, AngleBlockMakesOneAnglePerBlockCell) {
  CIfoImage image;
  CIfoImage::SChain chain;
  chain.seconds = 50;
  // Bits 7-6 give the place in an angle block: 0x40 opens it, 0x80 is inside and 0xC0 closes it.
  // Cells 2, 3 and 4 are therefore alternatives, while 1 and 5 are shared by the three angles.
  const uint8_t categories[] = {0x00, 0x40, 0x80, 0xC0, 0x00};
  for (uint8_t c = 0; c < 5; ++c) chain.cells.push_back({categories[c], 1, static_cast<uint8_t>(c + 1), 100u * c, 100u * c + 99, 10});
  image.SetChains({chain});
  // The address ranges equal those of the chain's cells, so no cell is split and one address entry
  // answers one cell.
  std::vector<CIfoImage::SAddress> addresses;
  for (uint8_t c = 0; c < 5; ++c) addresses.push_back({1, static_cast<uint8_t>(c + 1), 100u * c, 100u * c + 99});
  image.SetCellAddresses(addresses);
  const CDVD::CMovie& movie = Read(image.bytes);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(m_messages.empty()) << m_messages.front();
  ASSERT_EQ(movie.Video.Titles.size(), 1u);
  const auto& angles = movie.Video.Titles[0]->Angles;
  ASSERT_EQ(angles.size(), 3u);
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(CellIds(*angles[a]), (std::vector<int>{1, 2 + a, 5})) << "angle " << a;
    EXPECT_EQ(angles[a]->AngleIndex, a);
    EXPECT_EQ(angles[a]->TitleNumber, 1);
    // The playback time is the one stored for the whole chain. The total is summed over the
    // angle's own cells: three of 10 s make 30 s, and three of 100 sectors make 300.
    EXPECT_DOUBLE_EQ(angles[a]->PlaybackSeconds, 50);
    EXPECT_DOUBLE_EQ(angles[a]->TotalSeconds, 30);
    EXPECT_EQ(angles[a]->TotalSectors, 300u);
    EXPECT_EQ(angles[a]->ChaptersWithCells, 1);
  }

  // The tags themselves, on a unit made by hand.
  CDVD::MessageList messages;
  CDVD::CMovie tagged(messages);
  // TagAngleCells works on the units, so a movie that has read nothing needs its unit manager
  // created first.
  tagged.Units = std::make_unique<CDVD::CUnitManager>();
  CDVD::CUnit& unit = tagged.Units->AddUnit();
  for (uint8_t category : categories) unit.AddCell(category, 1, 1, 0, 0, 0);
  tagged.TagAngleCells();
  std::vector<int> tags;
  for (const auto& cell : unit.Cells) tags.push_back(cell->AngleTag);
  // The high digit is the number of angles and the low digit the cell's own angle: 0x32 is the
  // second of three. A cell outside a block is 0x11, one of one.
  EXPECT_EQ(tags, (std::vector<int>{0x11, 0x31, 0x32, 0x33, 0x11}));
  EXPECT_EQ(unit.AngleCount, 3);
}

TEST_F(IFORecordsTest, SplitCellGivesSeveralChapterCells) {
  CIfoImage image;
  CIfoImage::SChain chain;
  chain.seconds = 20;
  chain.programMap = {1, 2};
  chain.cells = {{0, 1, 1, 0, 29, 12}, {0, 1, 2, 30, 39, 8}};
  image.SetChains({chain});
  // Cell 1 has two address entries with a hole from 10 to 19 between them, although the chain
  // gives it as 0 to 29. It therefore becomes two chapter cells, one for each entry.
  image.SetCellAddresses({{1, 1, 0, 9}, {1, 1, 20, 29}, {1, 2, 30, 39}});
  const CDVD::CMovie& movie = Read(image.bytes);
  const auto& chapters = movie.Video.Titles.at(0)->Angles.at(0)->Chapters;
  ASSERT_EQ(chapters.size(), 2u);
  ASSERT_EQ(chapters[0]->Cells.size(), 2u);
  EXPECT_DOUBLE_EQ(chapters[0]->Cells[0]->Seconds, 12);
  EXPECT_DOUBLE_EQ(chapters[0]->Cells[1]->Seconds, 0) << "only the first split carries the time";
  EXPECT_EQ(chapters[0]->Cells[1]->AddressEntry, 1);
  EXPECT_EQ(chapters[0]->Cells[1]->Index, 1);
  // The hole is left out of the sum (10 + 10) but lies inside the lowest-to-highest range. The
  // rate uses the sum: 20 * 2048 / 12 = 3413 once the fraction is dropped.
  EXPECT_EQ(chapters[0]->TotalSectors, 20u);
  EXPECT_EQ(chapters[0]->LowestFirstSector, 0u);
  EXPECT_EQ(chapters[0]->HighestLastSector, 29u);
  EXPECT_EQ(chapters[0]->AverageRate, static_cast<uint32_t>(20 * 2048.0 / 12));
  ASSERT_EQ(chapters[1]->Cells.size(), 1u);
  EXPECT_EQ(chapters[1]->ChapterIndex, 1);
  EXPECT_DOUBLE_EQ(chapters[1]->TotalSeconds, 8);
}

TEST_F(IFORecordsTest, ProgramPastTheCellsIsCutWithAMessage) {
  CIfoImage image;
  CIfoImage::SChain chain;
  // Map entries are 1-based first cells, and the chain has only two. The first chapter, which
  // would run up to cell 4, keeps the two that exist, and the second is left empty instead of the
  // title being dropped.
  chain.programMap = {1, 5};
  chain.cells = {{0, 1, 1, 0, 9, 1}, {0, 1, 2, 10, 19, 1}};
  image.SetChains({chain});
  image.SetCellAddresses({{1, 1, 0, 9}, {1, 2, 10, 19}});
  m_messages.push_back("earlier");
  const CDVD::CMovie& movie = Read(image.bytes);
  ASSERT_FALSE(m_messages.empty());
  // The 4 is the map entry 5 less one. Being at the front also shows that the message put in
  // before the read no longer leads the list.
  EXPECT_EQ(m_messages.front(), "Cell index overflow (4 for 2 max)");
  const auto& chapters = movie.Video.Titles.at(0)->Angles.at(0)->Chapters;
  ASSERT_EQ(chapters.size(), 2u);
  EXPECT_EQ(chapters[0]->Cells.size(), 2u);
  EXPECT_TRUE(chapters[1]->Cells.empty());
}

// An empty time map is passed over; rates come from the next one (unit 2 s).
TEST_F(IFORecordsTest, ByteRatesFromTheTimeAndAddressMaps) {
  CIfoImage image;
  // In the second map sector 100 is reached after 2 s and sector 200 after 4 s, a steady 50
  // sectors per second.
  image.SetTimeMaps({{1, {}}, {2, {100, 200}}});
  CIfoImage::SChain chain;
  chain.cells = {{0, 1, 1, 0, 199, 4}};
  image.SetChains({chain});
  image.SetCellAddresses({{1, 1, 0, 199}});
  image.SetAddressMap({0, 50, 100, 150});
  const CDVD::CMovie& movie = Read(image.bytes);
  const auto& cell = *movie.Video.Titles.at(0)->Angles.at(0)->Chapters.at(0)->Cells.at(0);
  EXPECT_EQ(cell.HighestRate, 102400u);  // 50 sectors per second
  // 200 sectors are 409600 bytes. Divided by 3.98 s that is about 102914 bytes per second, cut to
  // 102000. The time is not 4 s because it is taken at the last sector, 199.
  EXPECT_EQ(cell.AverageRate, 102000u);  // 200 sectors in 3.98 s, whole kilobytes
  EXPECT_EQ(cell.LowestRate, 102000u);

  CDVD::CTimeMapTable table;
  // Entry i is the sector reached after i units, here of 2000 ms, and times between entries are
  // interpolated: sector 50 is halfway to 100, so 1000 ms. A sector past the last entry gets that
  // entry's time, 4000 ms.
  table.Entries = {0, 100, 200};
  EXPECT_EQ(table.TimeOfSector(0, 2000), 0u);
  EXPECT_EQ(table.TimeOfSector(50, 2000), 1000u);
  EXPECT_EQ(table.TimeOfSector(199, 2000), 3980u);
  EXPECT_EQ(table.TimeOfSector(500, 2000), 4000u);
}

TEST_F(IFORecordsTest, DamagedFilesKeepWhatCanBeRead) {
  // Builds the same one-chain image for each case and applies a single kind of damage, so the
  // expected message and title count can be traced to that change.
  const auto withChain = [](auto change) {
    CIfoImage image;
    CIfoImage::SChain chain;
    chain.cells = {{0, 1, 1, 0, 9, 1}};
    image.SetChains({chain});
    image.SetCellAddresses({{1, 1, 0, 9}});
    change(image);
    return image.bytes;
  };
  // Start of the chain table. Its only chain begins 16 bytes on, after the 8-byte header and one
  // 8-byte pointer, and the pointer's offset field is at 12.
  const size_t pgc = CIfoImage::kPgciSector * CIfoImage::kSector;
  // Damage to the chain table costs the title, while a bad cell address table or too many streams
  // leaves it in place. A null message means that nothing may be reported.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
    size_t titles;
  } cases[] = {
      {"intact", withChain([](CIfoImage&) {}), nullptr, 1},
      {"program map 0", withChain([&](CIfoImage& i) { i.Put8(pgc + 16 + 0xEC, 0); }), "Program map error in PGCI", 0},
      {"program map backwards",
       withChain([&](CIfoImage& i) {
         // A second program needs one more map byte, so the playback offset moves from 0xED to
         // 0xEE to make room. The entries 2, 1 then run backwards.
         i.Put8(pgc + 16 + 2, 2);
         i.Put16(pgc + 16 + 0xE8, 0xEE);
         i.Put8(pgc + 16 + 0xEC, 2), i.Put8(pgc + 16 + 0xED, 1);
       }),
       "Program map error in PGCI", 0},
      {"chain outside", withChain([&](CIfoImage& i) { i.Put32(pgc + 12, 0x7F0); }), "Length error in PGCI", 0},
      {"cells outside", withChain([&](CIfoImage& i) { i.Put8(pgc + 16 + 3, 200); }), "Length error in PGCI", 0},
      {"table end outside", withChain([&](CIfoImage& i) { i.Put32(3 * CIfoImage::kSector + 4, 0xFFFFF); }),
       "Length error in TITLE_CELL_ADDR", 1},
      {"record past the end", withChain([](CIfoImage& i) { i.Put32(0xCC, 99); }), "null record entry in PGCI", 0},
      {"many streams", withChain([](CIfoImage& i) { i.Put16(0x202, 0xFFFF), i.Put16(0x254, 40); }),
       "Length error in MAT", 1},
      {"not an IFO", std::vector<uint8_t>(3000, 'x'), "IFO Hdr error", 0},
      {"empty", {}, "null record entry in MAT", 0},
      {"header only", withChain([](CIfoImage& i) { i.bytes.resize(700); }), "null record entry in PGCI", 0},
  };
  for (const auto& c : cases) {
    CDVD::MessageList messages;
    CDVD::CMovie movie(messages);
    movie.ReadTitleSetFromBytes(c.bytes.data(), c.bytes.size(), 1);
    EXPECT_EQ(movie.Video.Titles.size(), c.titles) << c.name;
    if (c.message == nullptr) {
      EXPECT_TRUE(messages.empty()) << c.name << ": " << messages.front();
      continue;
    }
    bool found = false;
    // The whole text is compared, but at any position in the list, since one damaged field may
    // lead to more than one message.
    for (const std::string& message : messages) found |= message == std::string("VTS_01_0.IFO : ") + c.message;
    EXPECT_TRUE(found) << c.name << ": " << (messages.empty() ? "" : messages.front());
  }
}

TEST_F(IFORecordsTest, MissingFileIsAMessage) {
  CDVD::CIFO reader(m_messages);
  reader.Read("/nonexistent/VTS_01_0.IFO", m_movie);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages.front(), "VTS_01_0.IFO : file open error");
  // A file that could not be opened leaves the reader without a kind. The message names the file
  // alone, without its folder.
  EXPECT_EQ(reader.Kind(), CDVD::CIFO::kUnknown);
}

// Mutated files must decode without reading outside their records (ASan in CI).
TEST_F(IFORecordsTest, MutatedFilesStayInBounds) {
  CIfoImage image;
  CIfoImage::SChain chain;
  chain.programMap = {1, 2};
  // The cells include an angle block, and the tables below are filled too, so that changed bytes
  // can reach those decoding paths as well.
  chain.cells = {{0x00, 1, 1, 0, 99, 3}, {0x40, 1, 2, 100, 199, 3}, {0xC0, 1, 3, 200, 299, 3}};
  image.SetChains({chain, chain});
  image.SetCellAddresses({{1, 1, 0, 99}, {1, 2, 100, 199}, {1, 3, 200, 299}});
  image.SetAddressMap({0, 50, 100, 150, 200, 250});
  image.SetTimeMaps({{1, {40, 90, 140, 190, 240}}});
  // The fixed seed gives the same sequence in each run, so a failing round can be repeated.
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    // Each round starts from the intact image; otherwise the damage would add up until little got
    // past the header.
    std::vector<uint8_t> bytes = image.bytes;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    // Every tenth round also cuts the file, to anything from zero bytes to one less than its
    // length.
    if (round % 10 == 0) bytes.resize(random() % bytes.size());
    CDVD::MessageList messages;
    CDVD::CMovie movie(messages);
    movie.ReadTitleSetFromBytes(bytes.data(), bytes.size(), 1);
    for (const auto& title : movie.Video.Titles) title->ComputeStatistics();
    // Damaged counts could otherwise produce messages without end, so the list has to stay within
    // its cap.
    ASSERT_LE(messages.size(), CDVD::kMaxMessages);
  }
}

}  // namespace
