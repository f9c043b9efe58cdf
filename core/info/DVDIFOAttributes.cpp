// Video, audio and sub-picture attributes of an IFO header, decoded into texts.
#include <array>

#include "common/StringUtils.h"
#include "core/info/DVDBytes.h"
#include "core/info/DVDIFO.h"

namespace CDVD {

namespace {

// Offsets count from the start of the kMAT record. Entry i of a table lies at its entries offset
// plus i times the entry size, so audio stream 2 starts at 0x204 + 16 = 0x214.
constexpr uint32_t kVideoAttributes = 0x100;
constexpr uint32_t kAudioCount = 0x202;
constexpr uint32_t kAudioEntries = 0x204;
constexpr uint32_t kAudioEntrySize = 8;
constexpr uint32_t kMaxAudioStreams = 8;
constexpr uint32_t kSubPictureCount = 0x254;
constexpr uint32_t kSubPictureEntries = 0x256;
constexpr uint32_t kSubPictureEntrySize = 6;
constexpr uint32_t kMaxSubPictureStreams = 32;

// The tables are indexed directly by bit fields. The two-entry ones are looked up with two-bit
// fields, so DecodeVideoAttributes has to reject values 2 and 3 first.
constexpr std::array<const char*, 2> kCoding = {"MPEG 1", "MPEG 2"};
constexpr std::array<const char*, 2> kStandard = {"NTSC", "PAL"};
constexpr std::array<const char*, 4> kAspect = {"4:3", "reserved1", "reserved2", "16:9"};
constexpr std::array<const char*, 8> kResolutionNtsc = {"720x480", "704x480", "352x480", "352x240", "", "", "", ""};
constexpr std::array<const char*, 8> kResolutionPal = {"720x576", "704x576", "352x576", "352x288", "", "", "", ""};

constexpr std::array<const char*, 8> kAudioCoding = {"AC3", "???", "MPEG1", "MPEG2ext", "LPCM", "???", "DTS", "SDDS"};
constexpr std::array<const char*, 4> kQuantization = {"16bit", "20bit", "24bit", ""};
constexpr std::array<const char*, 4> kApplicationMode = {"", "karaoke", "surround", ""};
constexpr std::array<const char*, 8> kAudioCodeExtension = {
    "", "normal", "visually impaired", "director's comments", "alternate director's comments", "", "", ""};
// Indexed by a whole byte, not a masked field, so the reader must compare the index with the size.
constexpr std::array<const char*, 16> kSubPictureCodeExtension = {
    "", "normal", "large", "children", "", "normal captions", "large captions", "childrens captions",
    "", "forced", "", "", "", "director comments", "large director comments",
    "director comments for children"};

// Stream id and sub-stream number of audio stream `i` by its coding mode.
struct SAudioIds {
  uint8_t streamId;
  uint8_t subStream;
};
// Codings carried in private stream 1 (0xBD) are told apart by sub-stream, MPEG audio by the
// stream id itself. Stream 2 becomes 0xBD/0x82 with coding 0, but 0xC2/0 with coding 2. With `i`
// at most 7 the sub-stream ranges 0x80, 0x88 and 0xA0 do not overlap.
SAudioIds AudioIds(uint8_t coding, uint8_t i) {
  switch (coding) {
    case 0: case 1: return {0xBD, static_cast<uint8_t>(0x80 + i)};
    case 2: return {static_cast<uint8_t>(0xC0 + i), 0};
    case 3: return {static_cast<uint8_t>(0xC8 + i), 0};
    case 4: return {0xBD, static_cast<uint8_t>(0xA0 + i)};
    default: return {0xBD, static_cast<uint8_t>(0x88 + i)};
  }
}

// Header streams past what the standard allows are not read.
uint32_t StreamCount(CIFO& ifo, uint32_t count, uint32_t maximum) {
  // A count that is too large is cut to the maximum, not refused, so the leading streams are still
  // decoded and a message tells of the rest.
  if (count <= maximum) return count;
  ifo.AddMessage("Length error in %s", "MAT");
  return maximum;
}

}  // namespace

void CIFO::DecodeVideoAttributes() {
  const CRecordView header(m_records[kMAT], m_lengths[kMAT]);
  if (header.Empty()) return;
  const uint8_t b0 = header.U8(kVideoAttributes), b1 = header.U8(kVideoAttributes + 1);
  // For b0 = 0x4C the coding is 1 (MPEG 2), the standard 0 (NTSC) and the aspect index 3 (16:9).
  const int coding = b0 >> 6, standard = (b0 >> 4) & 3;
  // Returns before anything is written, so the video fields keep their earlier values when either
  // code has no table entry.
  if (coding > 1 || standard > 1) return;
  const bool pal = standard == 1;
  CVideo& video = m_movie->Video;
  video.Coding = kCoding[coding];
  video.Standard = kStandard[standard];
  video.AspectRatio = kAspect[(b0 >> 2) & 3];
  video.AutoPanScan = (b0 & 0x02) ? "no" : "yes";
  video.Line21Field2 = !pal && (b1 & 0x40) ? "data present" : "";
  video.Line21Field1 = !pal && (b1 & 0x80) ? "data present" : "";
  video.Resolution = (pal ? kResolutionPal : kResolutionNtsc)[(b1 >> 3) & 7];
  // The bit in b1 decides first; the one in b0 matters only when that is set.
  video.Letterbox = (b1 & 0x04) == 0 ? "no" : (b0 & 0x01) ? "not auto" : "auto";
  video.FilmMode = !pal ? "" : (b1 & 0x01) ? "film" : "camera";
}

void CIFO::DecodeAudioAttributes() {
  const CRecordView header(m_records[kMAT], m_lengths[kMAT]);
  const uint32_t count = StreamCount(*this, header.U16(kAudioCount), kMaxAudioStreams);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = kAudioEntries + kAudioEntrySize * i;
    const uint8_t b0 = header.U8(at), b1 = header.U8(at + 1);
    const uint8_t coding = b0 >> 5;
    const SAudioIds ids = AudioIds(coding, static_cast<uint8_t>(i));
    // One stream is added per counted entry, even one with an unknown coding, so list order
    // follows the stream numbers.
    CAudioStream& stream = m_movie->Audio.AddStream();
    stream.StreamID = ids.streamId;
    stream.SubStream = ids.subStream;
    stream.CodingMode = coding;
    stream.Language = GetLanguageName(header.U16(at + 2));
    // The low three bits hold the channel count less one: coding 0 with b1 = 0x01 gives
    // "AC3(2Ch)".
    stream.Format = vxm::Format("%s(%dCh)%s", kAudioCoding[coding], (b1 & 0x07) + 1,
                                (b0 & 0x10) ? "+multichannel" : "");
    stream.SampleRate = (b1 & 0x30) ? "96kHz" : "48kHz";
    stream.Quantization = kQuantization[b1 >> 6];
    stream.ApplicationMode = kApplicationMode[b0 & 0x03];
    stream.CodeExtension = kAudioCodeExtension[header.U8(at + 5) & 0x07];
  }
}

void CIFO::DecodeSubPictureAttributes() {
  const CRecordView header(m_records[kMAT], m_lengths[kMAT]);
  const uint32_t count = StreamCount(*this, header.U16(kSubPictureCount), kMaxSubPictureStreams);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = kSubPictureEntries + kSubPictureEntrySize * i;
    // With at most 32 streams the number stays within 0x20..0x3F.
    CSubPictureStream& stream = m_movie->SubPicture.AddStream(static_cast<uint8_t>(0x20 + i));
    // Without type 1 the language text stays empty, which differs from the "Not Specified" given
    // for a zero code.
    if ((header.U8(at) & 0x03) == 1) stream.Language = GetLanguageName(header.U16(at + 2));
    const uint8_t extension = header.U8(at + 5);
    // Values of 16 and above leave the extension text empty.
    if (extension < kSubPictureCodeExtension.size()) stream.CodeExtension = kSubPictureCodeExtension[extension];
  }
}

}  // namespace CDVD
