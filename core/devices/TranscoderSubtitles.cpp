// Burnt-in subtitles: the subtitle row written as a temporary Advanced
// SubStation file in the device's style, named in a subtitles filter.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/devices/DevicesFormatChoice.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBSubtitle.h"
#include "kit/LogManager.h"

namespace {

// Subtitles of this type bring their own styles and only have their font size scaled; other types
// get the device's style written in.
constexpr int kTypeAss = 64;

// Replaces from the first `key` after `from` up to its line's end by `text`.
void ReplaceLine(std::string& content, size_t from, std::string_view key, const std::string& text) {
  const size_t start = content.find(key, from);
  if (start == std::string::npos) return;
  size_t end = content.find('\n', start);
  if (end == std::string::npos) end = content.size();
  // The '\n' stays in place, but a '\r' before it is replaced along with the old text.
  content.replace(start, end - start, text);
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  // There is no O_CREAT, so the file must exist already; its old content is cut off. O_NOFOLLOW
  // makes the open fail when the last part of the path is a symbolic link.
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  size_t done = 0;
  // write() may take fewer bytes than offered, so the loop goes on from where it stopped. An error
  // or a zero result ends it, and the size comparison below then reports the failure.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return done == bytes.size();
}

}  // namespace

// Changes the first "Format:" line and the first "Style:" line that follow the section's heading.
// Text without the section stays as it is, and a missing line is not added.
void CTranscoder::WriteSubtitleStyle(std::string& text, const CDBDevice& device) {
  const size_t section = text.find("[V4+ Styles]");
  if (section == std::string::npos) return;
  size_t lineEnd = text.find('\n', section);
  if (lineEnd == std::string::npos) lineEnd = text.size();
  // Both lines are replaced together because the values of a style are matched to the names by
  // position. The 19 names here correspond to the 19 values written below; a change to one list
  // needs the same change in the other.
  ReplaceLine(text, lineEnd, "Format:",
              "Format: Name, FontName, FontSize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
              "Italic, Underline, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, "
              "Encoding");
  const std::string font = device.SubtitlesFont.empty() ? "Arial" : device.SubtitlesFont;
  // Sizes from 8 to 40 are taken over; anything else, including an unset 0, becomes 16.
  const int size = device.SubtitlesSize < 8 || device.SubtitlesSize > 40 ? 16 : device.SubtitlesSize;
  // An unset encoding becomes 1, the default character set of the format, and one outside 0 to
  // 65535 becomes 0. So 0 gives 1, -5 gives 0 and 204 stays 204.
  int encoding = device.SubtitlesEncoding;
  if (encoding == 0)
    encoding = 1;
  else if (encoding < 0 || encoding > 65535)
    encoding = 0;
  // The number is written as it is, in at least six hex digits, and the format reads them as blue,
  // green, red: 255 becomes &H0000FF, which is red.
  const unsigned colour = static_cast<unsigned>(device.SubtitlesColor);
  ReplaceLine(text, lineEnd, "Style:",
              vxm::Format("Style: Default, %s, %d, &H%06X, &H%06X, &H%06X, &H%06X, %d, %d, %d, %d, %d, %d, %d, %d, "
                          "%d, %d, %d, %d",
                          font.c_str(), size, colour, colour, 0u, 0u, 0, 0, 0, 1, 1, 0, 2, 10, 10, 10, 0, encoding));
}

// Works in one pass: a "Format:" line tells at which comma-separated position the font size
// stands, and the "Style:" lines after it have that field scaled. Each line is trimmed and comes
// out with "\r\n".
void CTranscoder::UpdateSubtitleFormat(std::string& text, int scalePercent) {
  // Zero means that the position is not known yet. It cannot clash with a real one, since field 0
  // holds the word "Format:" itself. Once found, the position holds for the rest of the text.
  int column = 0;
  std::string result;
  for (const std::string& raw : vxm::Split(text, '\n')) {
    std::string line = vxm::Trim(raw);
    LOG_VXMM(LOG_INFO, "Reading: %s", line.c_str());
    if (column == 0 && line.size() > 7 && vxm::StartsWithNoCase(line, "Format:")) {
      const auto fields = vxm::Split(line, ',');
      for (size_t i = 0; i < fields.size() && column == 0; ++i)
        if (vxm::EqualsNoCase(vxm::Trim(fields[i]), "Fontsize")) column = static_cast<int>(i);
    } else if (column > 0 && line.size() > 6 && line.compare(0, 6, "Style:") == 0) {
      // Skipping `column` commas leads to the size. With "Format: Name, Fontname, Fontsize, Bold"
      // the column is 2, and in "Style: Default,Arial,20,0" two commas are passed, so `start`
      // points at 20.
      size_t start = 0;
      for (int i = 0; i < column && start != std::string::npos; ++i) {
        start = line.find(',', start);
        if (start != std::string::npos) ++start;
      }
      // A line with too few commas, or with no comma after the size, is left unchanged.
      const size_t end = start == std::string::npos ? std::string::npos : line.find(',', start);
      if (end != std::string::npos) {
        // atoi skips a leading blank, and the fraction is cut off: 20 at 150 percent gives 30,
        // while 15 gives 22.
        const float scaled = static_cast<float>(std::atoi(line.substr(start, end - start).c_str())) *
                             static_cast<float>(scalePercent) / 100.0f;
        line.replace(start, end - start, std::to_string(static_cast<int>(scaled)));
      }
    }
    result += line + "\r\n";
  }
  text = result;
}

// ffmpeg unescapes a filter argument twice, first as part of the filter graph and then as an
// option value, so the escaping is done in reverse: option first, graph second. The colon in "a:b"
// becomes "\:" in the first pass and "\\:" in the second, where the added backslash is itself
// escaped.
std::string CTranscoder::EscapeFilterValue(const std::string& value) {
  std::string option, graph;
  for (const char c : value) {
    if (c == '\\' || c == '\'' || c == ':') option += '\\';
    option += c;
  }
  for (const char c : option) {
    if (c == '\\' || c == '\'' || c == '[' || c == ']' || c == ',' || c == ';') graph += '\\';
    graph += c;
  }
  return graph;
}

// The result starts with a comma because it is meant to follow another filter in a chain. It is
// empty when the database, the subtitle row or its text is missing, so appending it then changes
// nothing.
std::string CTranscoder::BuildCommandLineFFmpegSubtitle(int64_t itemId, const CDevicesFormatChoice& choice,
                                                        const CDBDevice& device, CTranscoderCommand& command) const {
  CDB* db = CDB::GetDB(m_server);
  std::unique_ptr<CDBSubtitle> subtitle;
  if (!db || !db->IsOpen() || !db->GetSubtitle(choice.SubtitleStreamID, subtitle)) return {};
  // The bytes stay in the encoding they were stored in; the filter is told which one that is.
  std::string text = subtitle->SubtitleData;
  if (subtitle->SubtitleType == kTypeAss) {
    // A scale of 0 or below counts as unset and 100 changes nothing, so in both cases the stored
    // text is used byte for byte.
    if (device.SubtitlesScale > 0 && device.SubtitlesScale != 100) UpdateSubtitleFormat(text, device.SubtitlesScale);
  } else {
    WriteSubtitleStyle(text, device);
  }
  if (text.empty()) return {};
  const std::string path = CDBFuncs::GetTempSubtitlePath(itemId, choice.SubtitleStreamID);
  if (path.empty() || !WriteAll(path, text)) {
    LOG_VXMM(LOG_SEVERE, "File: %s (%d, %d)", path.c_str(), 0, errno);
    LOG_VXMM(LOG_SEVERE, "Cannot access file: %s", path.c_str());
  }
  // The path is recorded after a failed write too, because a partly written file may be left
  // behind.
  if (!path.empty()) command.TempFiles.push_back(path);
  const std::string charset =
      device.SubtitlesEncoding != 0 ? ":charenc=" + CDBFuncs::GetCodePageName(device.SubtitlesEncoding) : "";
  return ", subtitles=f=" + EscapeFilterValue(path) + charset;
}
