// Shared pieces of the format searches: the list rule, four-character codes,
// transcoders and audio-stream look-ups.
#include <cstdio>

#include "common/StringUtils.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/devices/DevicesLanguages.h"
#include "core/library/DBSubtitle.h"
#include "kit/LogManager.h"

// Small helpers that match source values, tags, transcoders and streams against the rules of a
// device definition. One of the list functions tests a value and the other finds a value to
// produce, and both switch rules on the list's size. The four-character-code pair converts between
// text and a number whose lowest byte is the first character. The stream look-ups return indexes,
// languages or row IDs, with -1, an empty string or 0 standing for no match.
bool ValueListAccepts(const std::vector<int>& list, int value, int& out) {
  if (list.empty()) return true;
  bool accepted = false;
  if (list.size() == 1) {
    // A lone entry is a ceiling: {48000} accepts 44100 and refuses 96000. A lone 0 refuses
    // positive values here, while ValueListPick takes it as no limit.
    accepted = list.front() >= value;
  } else {
    for (int entry : list) accepted = accepted || (entry >= 0 && entry == value);
  }
  out = accepted ? value : 0;
  return accepted;
}

int ValueListPick(const std::vector<int>& list, int value) {
  if (list.empty()) return value;
  if (list.size() == 1) return list.front() > 0 && list.front() < value ? list.front() : value;
  // The nearest lower entry wins over the nearest higher one: from {32000, 44100, 48000}, 46000
  // gives 44100 and 22050 gives 32000. Zero can mean "none found" because entries of 0 or less are
  // skipped.
  int below = 0;
  int above = 0;
  for (int entry : list) {
    if (entry <= 0) continue;
    if (entry == value) return value;
    if (entry < value && entry > below) below = entry;
    if (entry > value && (above == 0 || entry < above)) above = entry;
  }
  if (below > 0) return below;
  return above > 0 ? above : value;
}

int FourCCToText(char* buffer, int32_t code) {
  int length = 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = static_cast<unsigned char>((static_cast<uint32_t>(code) >> (8 * i)) & 0xFF);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == ' ';
    if (plain) {
      buffer[length++] = static_cast<char>(c);
    } else {
      // Four escapes such as "[255]" take 20 characters, so the text and its terminator fit the 32
      // bytes.
      length += std::snprintf(buffer + length, static_cast<size_t>(32 - length), "[%d]", c);
    }
  }
  buffer[length] = '\0';
  return length;
}

// Text is upper-cased and cut to four characters: "avc1" gives 0x31435641. Shorter text leaves the
// high bytes zero.
int32_t CDevices::FourCCTag(std::string_view text) {
  const std::string upper = vxm::ToUpperAscii(text.substr(0, 4));
  uint32_t code = 0;
  for (size_t i = 0; i < upper.size(); ++i) code |= static_cast<uint32_t>(static_cast<unsigned char>(upper[i])) << (8 * i);
  if (code == 0) LOG_VXMM(LOG_SEVERE, "Unrecognized tag: %s", std::string(text).c_str());
  return static_cast<int32_t>(code);
}

// An unknown id falls back to the default transcoder just as an empty one does; null means that no
// default exists.
const CDevicesTranscoder* CDevices::GetTranscoder(const std::string& id) const {
  if (!id.empty())
    if (auto it = TranscodersById.find(id); it != TranscodersById.end()) return it->second;
  for (const auto& transcoder : Transcoders)
    if (transcoder->Default) return transcoder.get();
  return nullptr;
}

int CDevices::GetAudioStreamIndex(const CDBItemFile& item, std::string_view language) {
  for (const auto& stream : item.AudioStreams)
    if (language.empty() || vxm::EqualsNoCase(stream->StreamLanguage, language)) return stream->StreamIndex;
  return -1;
}

std::string CDevices::GetAudioStreamLanguage(const CDBItemFile& item, int streamIndex) {
  for (const auto& stream : item.AudioStreams)
    if (stream->StreamIndex == streamIndex) return stream->StreamLanguage;
  return {};
}


bool CDevices::HasAudioLanguage(const CDBItemFile::StreamList& streams, std::string_view languages) {
  const std::vector<std::string> listed = vxm::LanguageList(languages);
  for (const auto& stream : streams)
    if (vxm::IsLanguageListed(listed, stream->StreamLanguage)) return true;
  return false;
}

namespace {

// FFmpeg's picture subtitle codecs: DVD, DVB and HDMV PGS subtitles.
bool IsPictureSubtitle(int32_t codecId) { return codecId == 0x17000 || codecId == 0x17001 || codecId == 0x17006; }

}  // namespace

// Stream order decides here, not language order: the first picture subtitle in any listed language
// wins, else the first picture subtitle at all.
int64_t CDevices::FindPictureSubtitle(const CDBDevice& device, const CDBItemFile& item) {
  const std::vector<std::string> languages = vxm::LanguageList(device.SubtitlesLanguage);
  const CDBStream* first = nullptr;
  for (const auto& stream : item.SubtitleStreams) {
    if (!IsPictureSubtitle(stream->CodecID)) continue;
    if (!first) first = stream.get();
    if (vxm::IsLanguageListed(languages, stream->StreamLanguage)) return stream->ID;
  }
  return first ? first->ID : 0;
}

// Language order decides here: an earlier language wins even when its subtitle comes later in the
// list.
int64_t CDevices::PickSubtitleByLanguage(const CDBDevice& device, const SubtitleList& subtitles) {
  for (const std::string& language : vxm::LanguageList(device.SubtitlesLanguage))
    for (const auto& subtitle : subtitles)
      if (vxm::EqualsNoCase(subtitle->SubtitleLanguage, language)) return subtitle->ID;
  return subtitles.empty() ? 0 : subtitles.front()->ID;
}
