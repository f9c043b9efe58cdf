// The ffmpeg options of a file conversion, built from the format choice.
#include <tuple>

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/devices/Devices.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBStream.h"
#include "kit/LogManager.h"

namespace {

using Args = std::vector<std::string>;

// These two codes decide the stream mapping below: capture items get no -map for picture and
// sound, DVD titles map the labelled outputs of a filter graph.
constexpr int kTypeCapture = 60;
constexpr int kSubtypeDvdTitle = 12;

// A name through one of the transcoder's tables (key compared without case); the name when absent.
std::string Mapped(const std::map<std::string, std::string>& table, const std::string& name) {
  // An exact key wins over one that differs only in case; among several of the latter, the first
  // in map order is taken.
  const auto it = table.find(name);
  if (it != table.end()) return it->second;
  for (const auto& [key, value] : table)
    if (vxm::EqualsNoCase(key, name)) return value;
  return name;
}

void Add(Args& args, std::initializer_list<std::string> more) { args.insert(args.end(), more); }

// Null when the database is not open or has no such row; the callers then leave out the options of
// that stream.
std::unique_ptr<CDBStream> LoadStream(bool server, int64_t id) {
  std::unique_ptr<CDBStream> stream;
  CDB* db = CDB::GetDB(server);
  if (db && db->IsOpen()) db->GetStream(id, stream);
  if (!stream) LOG_VXMM(LOG_SEVERE, "Stream %lld not found!", static_cast<long long>(id));
  return stream;
}

struct SProfileName {
  int number;
  const char* name;
};
constexpr SProfileName kH264Profiles[] = {{66, "baseline"}, {77, "main"}, {88, "extended"}, {100, "high"}};

// Only h264 gets defaults, level 40 and profile main; another codec gets just what the choice
// sets, its profile as a plain number.
void AddLevelAndProfile(const CDevicesFormatChoice& c, Args& args) {
  const bool h264 = vxm::EqualsNoCase(c.VideoCodec, "h264");
  if (c.Level >= 1)
    Add(args, {"-level", std::to_string(c.Level)});
  else if (h264)
    Add(args, {"-level", "40"});
  if (c.Profile < 1) {
    if (h264) Add(args, {"-profile:v", "main"});
    return;
  }
  if (!h264) {
    Add(args, {"-profile:v", std::to_string(c.Profile)});
    return;
  }
  // A profile number that the table lacks adds no -profile:v option.
  for (const SProfileName& p : kH264Profiles)
    if (p.number == c.Profile) Add(args, {"-profile:v", p.name});
}

}  // namespace

// Scale into width x height keeping proportions, then pad, centred, to exactly that size.
std::string CTranscoder::ScaleAndPad(int width, int height) {
  // gte and not yield 1 or 0, so each sum picks one of its two products: the full width when the
  // picture scaled to the box height would be at least that wide, else the full height. For a
  // 1280x720 box, a 720x576 source becomes 900x720 with 190 padded on each side, and 1920x800
  // becomes 1280x533. The text starts with a comma because it is appended to a filter chain.
  return vxm::Format(", scale='(gte(trunc((iw*%d)/ih), %d) * %d + not(gte(trunc((iw*%d)/ih),%d)) * trunc((iw*%d)/ih)) "
                     ": gte(trunc((iw*%d)/ih),%d) * trunc((ih*%d)/iw) + not(gte(trunc((iw*%d)/ih),%d)) * %d', "
                     "pad='%d:%d:(ow-iw)/2:(oh-ih)/2'",
                     height, width, width, height, width, height, height, width, width, height, width, height, width,
                     height);
}

// The display-ratio text of an aspect code; "" for 0 and unknown codes.
std::string CTranscoder::AspectText(int code) {
  constexpr const char* kRatios[] = {"", "16/9", "2.39", "1.85", "5/3", "4/3"};
  return code >= 0 && code < 6 ? kRatios[code] : "";
}

// Expects GetFileInputPath to have run on the same item, choice and command, since that call may
// reset the item's Subtype, which is tested here. The choice can change here too: the video part
// may set its AspectRatio.
std::vector<std::string> CTranscoder::BuildCommandLineFFmpeg(const CDevicesTranscoder& transcoder,
                                                             const CDevicesFormat& format,
                                                             CDevicesFormatChoice& choice, CDBItemFile& item,
                                                             const CDBDevice& device,
                                                             CTranscoderCommand& command) const {
  // Lets ffmpeg overwrite an existing output without asking.
  Args args{"-y"};
  bool burn = false;
  Args subtitles;
  // Built before the video options because those need to know `burn`. An empty SubtitleCodec adds
  // no subtitle option, not even -sn.
  if (!choice.SubtitleCodec.empty()) subtitles = BuildCommandLineFFmpegSubtitle(choice, burn);
  if (burn) args.insert(args.end(), subtitles.begin(), subtitles.end());
  if (!choice.VideoCodec.empty()) {
    const Args video = BuildCommandLineFFmpegVideo(transcoder, choice, item, device, format, burn, command);
    args.insert(args.end(), video.begin(), video.end());
  }
  if (!choice.AudioCodec.empty()) {
    const Args audio = BuildCommandLineFFmpegAudio(transcoder, choice, item);
    args.insert(args.end(), audio.begin(), audio.end());
  }
  if (!burn) args.insert(args.end(), subtitles.begin(), subtitles.end());
  // Without the side file as a second input its mapping would only fail the run.
  if (vxm::EqualsNoCase(choice.SubtitleCodec, "embed") && command.SubtitleInput)
    Add(args, {"-map", "1:0", "-c:s", "copy"});
  std::string container = Mapped(transcoder.Formats, format.Format);
  // Tested after the mapping, so it is the transcoder's own container name that counts.
  if (item.Subtype == kSubtypeDvdTitle && vxm::EqualsNoCase(container, "mpeg2video")) container = "vob";
  Add(args, {"-dn", "-f", container});
  return args;
}

// No box means the picture keeps its size. With an aspect code and no other setting, a 720x576
// source gets 1280x720, a 1920x800 source gets 1920x1080, and a 1920x1080 source gets none.
std::vector<std::pair<int, int>> CTranscoder::ScaleBoxes(const CDevicesFormatChoice& c, int sourceWidth,
                                                        int sourceHeight) {
  std::vector<std::pair<int, int>> boxes;
  int aspect = c.AspectRatio;
  if (c.Upscale) {
    boxes.emplace_back(1920, 1080);
    // Matches the AspectRatio that BuildCommandLineFFmpegVideo stores in the choice when
    // upscaling.
    if (aspect == 0) aspect = 1;
  }
  if (c.Width > 0 && c.Height > 0) boxes.emplace_back(c.Width, c.Height);
  if (aspect != 0) {
    const bool hd = (sourceWidth == 1920 || sourceWidth == 1280) && (sourceHeight == 1080 || sourceHeight == 720);
    if (!hd) boxes.push_back(sourceWidth > 1280 || sourceHeight > 720 ? std::pair{1920, 1080} : std::pair{1280, 720});
  }
  return boxes;
}

// Has to follow the same conditions as BuildCommandLineFFmpegVideo, or the size reported differs
// from the picture made.
void CTranscoder::OutputPictureSize(const CDevicesFormatChoice& c, const CDBItemFile& item, int sourceWidth,
                                    int sourceHeight, int& width, int& height) {
  width = sourceWidth;
  height = sourceHeight;
  // A copy, a DVD title's join graph and a burnt-in overlay do not scale.
  const bool burn = c.SubtitleStreamID > 0 && vxm::EqualsNoCase(c.SubtitleCodec, "burn");
  if (c.CopyVideo || item.Subtype == kSubtypeDvdTitle || burn) return;
  // Each box overwrites the one before, so the last one remains; without boxes the source size
  // stands.
  for (const auto& box : ScaleBoxes(c, sourceWidth, sourceHeight)) std::tie(width, height) = box;
}

std::vector<std::string> CTranscoder::BuildCommandLineFFmpegVideo(const CDevicesTranscoder& transcoder,
                                                                  CDevicesFormatChoice& c, const CDBItemFile& item,
                                                                  const CDBDevice& device,
                                                                  const CDevicesFormat& format, bool burn,
                                                                  CTranscoderCommand& command) const {
  if (c.VideoStreamID < 1) return {"-vn"};
  const auto stream = LoadStream(m_server, c.VideoStreamID);
  if (!stream) return {};
  Args args;
  if (c.CopyVideo) {
    Add(args, {"-c:v", "copy"});
    // A copied stream is not encoded again, so the bitrate goes to the muxer instead of an
    // encoder.
    if (c.Bitrate > 0) Add(args, {"-muxrate", std::to_string(c.Bitrate)});
  } else {
    Add(args, {"-c:v", Mapped(transcoder.Codecs, c.VideoCodec)});
    // The tolerance is a tenth of the rate: 4000000 gives -bt 400000.
    if (c.Bitrate > 0) Add(args, {"-b:v", std::to_string(c.Bitrate), "-bt", std::to_string(c.Bitrate / 10)});
    // Framerate is held in thousandths: 25000 gives 25.00 and 23976 gives 23.98.
    if (c.Framerate > 0) Add(args, {"-r", vxm::Format("%0.2f", c.Framerate / 1000.0)});
    if (c.AudioSync) Add(args, {"-async", "1"});
    AddLevelAndProfile(c, args);
    std::string filter;
    for (const auto& [width, height] : ScaleBoxes(c, stream->Width, stream->Height)) filter += ScaleAndPad(width, height);
    if (c.Upscale && c.AspectRatio == 0) c.AspectRatio = 1;
    if (c.AspectRatio != 0) filter += ", setdar=" + AspectText(c.AspectRatio);
    // DVD titles and burnt-in overlays take their picture from a complex filter graph, and ffmpeg
    // does not accept a simple -filter:v on such a stream.
    if (item.Subtype != kSubtypeDvdTitle && !burn) {
      // Appended after the scaling, so the text is drawn on the picture at its final size.
      if (vxm::EqualsNoCase(c.SubtitleCodec, "libass"))
        filter += BuildCommandLineFFmpegSubtitle(item.ID, c, device, command);
      Add(args, {"-filter:v", "yadif, format=yuv420p" + filter});
    }
  }
  // A burnt-in overlay maps its own picture ([v]); mapping the source too would add a second video stream.
  if (item.Subtype == kSubtypeDvdTitle)
    Add(args, {"-map", "[vs]"});
  else if (item.Type != kTypeCapture && !burn)
    Add(args, {"-map", vxm::Format("0:%d", stream->StreamIndex)});
  if (vxm::EqualsNoCase(stream->Codec, "h264") && (vxm::EqualsNoCase(format.Format, "mpegts") ||
                                                   vxm::EqualsNoCase(format.Format, "mov,mp4,m4a,3gp,3g2,mj2")))
    Add(args, {"-bsf:v", "h264_mp4toannexb"});
  if (!c.VideoTag.empty()) Add(args, {"-tag:v", c.VideoTag});
  return args;
}

std::vector<std::string> CTranscoder::BuildCommandLineFFmpegAudio(const CDevicesTranscoder& transcoder,
                                                                  const CDevicesFormatChoice& c,
                                                                  const CDBItemFile& item) const {
  // Without an audio stream the output is explicitly made silent, as -vn does for the picture.
  if (c.AudioStreamID < 1) return {"-an"};
  const auto stream = LoadStream(m_server, c.AudioStreamID);
  if (!stream) return {};
  Args args;
  // A copy keeps the source's bitrate, sample rate and channels, so these settings apply only when
  // encoding.
  if (c.CopyAudio) {
    Add(args, {"-c:a", "copy"});
  } else {
    Add(args, {"-c:a", Mapped(transcoder.Codecs, c.AudioCodec)});
    if (c.AudioBitrate > 0) Add(args, {"-b:a", std::to_string(c.AudioBitrate)});
    if (c.Samplerate > 0) Add(args, {"-ar", std::to_string(c.Samplerate)});
    if (c.Channels > 0) Add(args, {"-ac", std::to_string(c.Channels)});
  }
  if (item.Subtype == kSubtypeDvdTitle)
    Add(args, {"-map", "[a]"});
  else if (item.Type != kTypeCapture)
    Add(args, {"-map", vxm::Format("0:%d", stream->StreamIndex)});
  return args;
}

// Sorts the subtitle choice into four results: -sn, nothing, a copied source stream, or an overlay
// on the picture.
std::vector<std::string> CTranscoder::BuildCommandLineFFmpegSubtitle(const CDevicesFormatChoice& c, bool& burn) const {
  burn = false;
  // For libass the text is already drawn by the video filter, so no subtitle stream goes into the
  // output.
  if (c.SubtitleStreamID <= 0 || vxm::EqualsNoCase(c.SubtitleCodec, "drop") ||
      vxm::EqualsNoCase(c.SubtitleCodec, "libass"))
    return {"-sn"};
  // BuildCommandLineFFmpeg adds the mapping for this case itself, once it knows that the side file
  // is an input.
  if (vxm::EqualsNoCase(c.SubtitleCodec, "embed")) return {};
  const auto subtitle = LoadStream(m_server, c.SubtitleStreamID);
  if (!subtitle) return {};
  if (!vxm::EqualsNoCase(c.SubtitleCodec, "burn")) return {"-c:s", "copy", "-map", vxm::Format("0:%d", subtitle->StreamIndex)};
  const auto video = LoadStream(m_server, c.VideoStreamID);
  if (!video) return {};
  // Set only after both streams are loaded; otherwise the caller would leave out the normal filter
  // and mapping with no overlay to replace them.
  burn = true;
  // Video stream 0 and subtitle stream 3 give [0:0][0:3]overlay, and the [v] mapped here is the
  // output's only picture.
  return {"-filter_complex",
          vxm::Format("[0:%d][0:%d]overlay,yadif,format=yuv420p[v]", video->StreamIndex, subtitle->StreamIndex), "-map",
          "[v]"};
}
