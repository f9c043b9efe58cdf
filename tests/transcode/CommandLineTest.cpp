// Conversion command lines: a golden table of (item, device, choice) against
// the default device file, the template split into arguments, and the texts
// that subtitles and progress lines go through.
#include "common/PathUtils.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBSubtitle.h"
#include "transcode/TranscodeTestEnv.h"

namespace {

// Has two Format lines, one for styles and one for events, so a rewrite of the styles can be
// checked to leave the events alone.
constexpr const char* kAss =
    "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour\n"
    "Style: Default,Arial,20,&Hffffff\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n"
    "Dialogue: 0,0:00:00.00,0:00:01.00,Default,Hello\n";

// Render takes one golden row through the steps of a conversion without starting it: make the
// item, pick the device's format, add a subtitle if asked, build the command line and replace the
// parts that depend on the test's folders.
class CommandLineTest : public CTranscodeTestEnv {
protected:
  // Gives null for an unknown name, which Render doesn't check: a golden row must use one of these
  // four names.
  std::unique_ptr<CDBItemFile> MakeItem(const std::string& name) {
    if (name == "mkv-h264-ac3") return Video("/media/film.mkv", "matroska,webm", "h264", 1920, 1080, "ac3", 6);
    if (name == "mkv-hevc-dts") return Video("/media/uhd.mkv", "matroska,webm", "hevc", 3840, 2160, "dts", 6);
    if (name == "avi-mpeg4-mp3") return Video("/media/old.avi", "avi", "mpeg4", 640, 480, "mp3", 2);
    if (name == "flac") return Music("/media/song.flac", "flac", "flac", 96000);
    return nullptr;
  }

  // The command line, with the test's folders written as $BIN/ and $TMP/.
  std::string Render(const std::string& itemName, const std::string& deviceId, const std::string& subtitles = "") {
    auto item = MakeItem(itemName);
    CDBDevice device = Device(deviceId);
    CDevicesFormatChoice choice;
    CDBForcedFile forced;
    const CDevicesFormat* format = item->Type == 11
                                       ? m_devices->FindTranscodingFormatVideo(device, *item, choice, forced, true, false)
                                       : m_devices->FindTranscodingFormatAudio(device, *item, choice, forced, false);
    if (!format) return "none";
    if (!subtitles.empty()) {
      // The subtitle enters the choice only after the format was picked, so it has no part in that
      // pick. Its ID is looked up by the path it was just stored under.
      m_db->AddSubtitle(item->ID, 1, "eng", "/media/film.srt", kAss, static_cast<uint32_t>(strlen(kAss)));
      choice.SubtitleCodec = subtitles;
      choice.SubtitleStreamID = m_db->GetSubtitleID(item->ID, "/media/film.srt");
    }
    CTranscoder transcoder(true, nullptr);
    const auto command = transcoder.BuildCommandLine(*item, "/out/x.vxmv", device, *format, choice, *m_devices);
    std::string text = command.Text();
    vxm::ReplaceAll(text, m_bin, "$BIN/");
    // The subtitle's path runs from the '/' after "f=" to the end of ".vxms". With start 10 and
    // end 40, 33 characters from 12 on are replaced, so 44 is the last one to go.
    const size_t start = text.find("f=/"), end = text.find(".vxms");
    if (start != std::string::npos && end != std::string::npos) text.replace(start + 2, end + 5 - start - 2, "$SUB");
    return text;
  }
};

struct SGolden {
  const char* item;
  const char* device;
  const char* subtitles;
  const char* expected;
};

// Each included row gives the four strings in the order of SGolden; one with empty subtitles is
// rendered without a stored subtitle.
const SGolden kGolden[] = {
#include "transcode/CommandLineGolden.inc"
};

TEST_F(CommandLineTest, GoldenTable) {
  FakeFfmpeg("exit 0\n");
  // EXPECT rather than ASSERT, so one wrong row doesn't hide those after it; the message names the
  // row.
  for (const SGolden& g : kGolden)
    EXPECT_EQ(Render(g.item, g.device, g.subtitles), g.expected) << g.item << " on " << g.device << " " << g.subtitles;
}

TEST_F(CommandLineTest, TemplateSplitsBeforeSubstitution) {
  // Quotes group words and disappear, an escaped quote inside them stays as a plain quote, two
  // blanks make no empty argument, and placeholders are left as they are.
  EXPECT_EQ(SplitTranscoderArguments(R"("?EXEPATH/ffmpeg" -i  "a \"b\" c" ?PARAMS)"),
            (std::vector<std::string>{"?EXEPATH/ffmpeg", "-i", "a \"b\" c", "?PARAMS"}));
  CDevicesTranscoder t;
  t.Command = R"("?EXEPATH/ffmpeg" ?INPATH ?PARAMS ?ADDPARAMS "?OUTPATH" x?OUTPATH)";
  // The values hold blanks, quotes and a ';' that would break up if the template were split after
  // they went in. ?INPATH grows into two arguments, while "x?OUTPATH" is filled in inside its
  // word.
  const auto command = FillTranscoderTemplate(t, "/bin dir/", {"-i", "file:/a \"b\" -y.mp4"}, "file:/o; rm x",
                                              {"-y"}, {});
  EXPECT_EQ(command.Arguments, (std::vector<std::string>{"/bin dir/ffmpeg", "-i", "file:/a \"b\" -y.mp4", "-y",
                                                         "file:/o; rm x", "xfile:/o; rm x"}));
}

// The program folder follows "?EXEPATH" with either separator; without one
// the placeholder stays.
TEST_F(CommandLineTest, ProgramFolderPlaceholderTakesEitherSeparator) {
  const struct {
    const char* command;
    const char* program;
  } cases[] = {
      {R"("?EXEPATH/ffmpeg" ?INPATH "?OUTPATH")", "/bin dir/ffmpeg"},
      {R"("?EXEPATH\ffmpeg" ?INPATH "?OUTPATH")", "/bin dir/ffmpeg"},
      {R"(?EXEPATH\ffmpeg ?INPATH ?OUTPATH)", "/bin dir/ffmpeg"},
      {R"(?EXEPATHffmpeg ?INPATH ?OUTPATH)", "?EXEPATHffmpeg"},
  };
  for (const auto& c : cases) {
    CDevicesTranscoder t;
    t.Command = c.command;
    const auto command = FillTranscoderTemplate(t, "/bin dir/", {"-i", "file:/a.avi"}, "file:/o.ts", {}, {});
    // The folder holds a blank, so the unquoted third template also shows that the program's path
    // stays one argument.
    EXPECT_EQ(command.Arguments, (std::vector<std::string>{c.program, "-i", "file:/a.avi", "file:/o.ts"}))
        << c.command;
  }
}

TEST(SubtitleTextTest, FilterValueEscaping) {
  // The value is unescaped twice, as an option's value and as part of the filter graph. A ':'
  // matters only to the first and gets two backslashes; ',', '[', ']' and ';' matter only to the
  // second and get one; a quote matters to both and gets three, and one backslash becomes four.
  EXPECT_EQ(CTranscoder::EscapeFilterValue("/tmp/a:b,c'd[e];f\\g"), "/tmp/a\\\\:b\\,c\\\\\\'d\\[e\\]\\;f\\\\\\\\g");
}

TEST(SubtitleTextTest, StyleRewrite) {
  CDBDevice device;
  device.SubtitlesSize = 41;
  device.SubtitlesColor = 0xFFFFFF;
  device.SubtitlesEncoding = 0;
  std::string text = kAss;
  CTranscoder::WriteSubtitleStyle(text, device);
  EXPECT_NE(text.find("Format: Name, FontName, FontSize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
                      "Bold, Italic, Underline, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
                      "AlphaLevel, Encoding\n"),
            std::string::npos);
  // The script's 4 columns become 19, and the style needs a value for each of them in the same
  // order. The name and font are kept, while the size changes from 20 to 16 under the device's
  // setting of 41.
  EXPECT_NE(text.find("Style: Default, Arial, 16, &HFFFFFF, &HFFFFFF, &H000000, &H000000, 0, 0, 0, 1, 1, 0, 2, 10, 10, "
                      "10, 0, 1\n"),
            std::string::npos);
  EXPECT_NE(text.find("Format: Layer, Start"), std::string::npos);  // the events' format line stays
}

TEST(SubtitleTextTest, FontSizeScaling) {
  // The first Style line stands before any Format line, so nothing tells yet which column holds
  // the size.
  std::string text = "Style: Before,Arial,20\nFormat: Name, Fontname, Fontsize, Bold\nStyle: A,Arial,20,0\n";
  CTranscoder::UpdateSubtitleFormat(text, 150);
  // 150 is a percentage: 20 becomes 30 in the style after the Format line, while the one before it
  // keeps 20. Line ends come out as CR LF.
  EXPECT_EQ(text, "Style: Before,Arial,20\r\nFormat: Name, Fontname, Fontsize, Bold\r\nStyle: A,Arial,30,0\r\n");
}

}  // namespace
