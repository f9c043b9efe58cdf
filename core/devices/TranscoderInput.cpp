// The input arguments of a conversion: a file (as a "file:" URL, so a name
// that starts with '-' or holds a protocol prefix stays a file), an online
// stream, capture devices, a subtitle side file, or a DVD title's VOB parts.
#include <cctype>
#include <cstdio>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/devices/Devices.h"
#include "core/devices/Transcoder.h"
#include "core/info/DVD.h"
#include "core/info/DVDMovie.h"
#include "core/library/DBSubtitle.h"
#include "core/library/ItemTypes.h"
#include "core/library/OnlineUrl.h"
#include "kit/LogManager.h"
#include "platform/FindFiles.h"

namespace {

using Args = std::vector<std::string>;

constexpr int kTypeOnlineUrl = 50;
constexpr int kTypeCapture = 60;
constexpr int kSubtypeOnlineAudio = 18;
constexpr int kSubtypeDvdTitle = 12;
constexpr int kMaxVobParts = 98;
// An online item's URL goes to ffmpeg as it is only with a network scheme.
std::string InputUrl(const CDBItemFile& item) {
  // Both tests must hold: an item of the online type whose path has another scheme still gets the
  // "file:" prefix.
  if (item.Type == kTypeOnlineUrl && vxm::IsOnlineUrl(item.Path)) return item.Path;
  return "file:" + item.Path;
}

// A capture device name: v4l2 devices are paths below /dev, ALSA names plain words.
bool IsVideoDevice(const std::string& name) { return name.rfind("/dev/", 0) == 0 && name.find("..") == std::string::npos; }
// The name becomes an argument of its own after "-i", so one that starts like an option is
// refused. "hw:0,0" passes, "hw 0" fails on the space, and an empty name fails too.
bool IsAudioDevice(const std::string& name) {
  if (name.empty() || name[0] == '-') return false;
  // The cast matters because isalnum is undefined for negative char values, which bytes above 127
  // can be.
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view(":,._=").find(c) == std::string_view::npos)
      return false;
  return true;
}

// The title set and the display ratio of a DVD title; 0 when none is found.
int DvdTitleSet(const std::string& path, std::string& ratio) {
  // This ratio stays when the path names a title set directly, or when no chosen movie states its
  // own.
  ratio = "4/3";
  const std::string name = vxm::ToUpperAscii(vxm::FileName(path));
  int number = 0;
  if (name != "VIDEO_TS.IFO") {
    // The name is in upper case by now, so "vts_03_0.ifo" also gives 3. A name that does not match
    // gives 0, which DvdInput takes as failure.
    if (std::sscanf(name.c_str(), "VTS_%02d", &number) != 1) number = 0;
    if (number == 0) LOG_VXMM(LOG_SEVERE, "Unable to parse correctly: %s", path.c_str());
    return number;
  }
  CDVD::CDVD dvd;
  double best = 0;
  // For VIDEO_TS.IFO the disc structure is read in this order, and the movie holding the longest
  // single angle wins. With angles of 1200 s in movie 1 and 5400 s in movie 2, number becomes 2.
  // The comparison is strict, so a tie keeps the earlier one and a length of 0 never counts.
  if (dvd.SetPath(vxm::FolderOf(path)) == 1 && dvd.ReadVMG()) {
    dvd.ReadTitleSets();
    for (const auto& movie : dvd.Movies)
      for (const auto& title : movie->Video.Titles)
        for (const auto& angle : title->Angles)
          if (angle->PlaybackSeconds > best) {
            best = angle->PlaybackSeconds;
            number = movie->Number;
            if (!movie->Video.AspectRatio.empty()) {
              ratio = movie->Video.AspectRatio;
              // A colon separates options in an FFmpeg filter, so "16:9" must become "16/9" before
              // it goes into setdar.
              vxm::ReplaceAll(ratio, ":", "/");
            }
          }
  }
  if (number == 0) LOG_VXMM(LOG_SEVERE, "Unable to parse correctly (movie not found): %s", path.c_str());
  return number;
}

// A VOB part by its name in any letter case; "" when there is none.
std::string VobPart(const std::string& folder, int titleSet, int part) {
  return vxm::FindEntry(folder, vxm::Format("VTS_%02d_%d.VOB", titleSet, part));
}

int FirstVideoIndex(const CDBItemFile& part) {
  return part.VideoStreams.empty() ? -1 : part.VideoStreams.front()->StreamIndex;
}

// An empty language takes the first audio stream; otherwise the first stream in that language
// wins, in any letter case. -1 means that no stream fits.
int AudioIndexByLanguage(const CDBItemFile& part, const std::string& language) {
  for (const auto& stream : part.AudioStreams)
    if (language.empty() || vxm::EqualsNoCase(stream->StreamLanguage, language)) return stream->StreamIndex;
  return -1;
}

}  // namespace

namespace {

// The DVD title's parts joined into one picture and sound by a concat graph.
Args DvdInput(const CTranscoder& transcoder, CDBItemFile& item, CDevicesFormatChoice& choice,
              const CDBDevice& device, CTranscoderCommand& command, bool server) {
  std::string ratio;
  const int titleSet = DvdTitleSet(item.Path, ratio);
  if (titleSet == 0) return {};
  CDB* db = CDB::GetDB(server);
  std::string language;
  std::unique_ptr<CDBStream> audio;
  // The chosen stream belongs to the title's item, and its index need not hold in the VOB parts.
  // The language carries the choice over to each part; without a stored stream it stays empty and
  // the first audio stream is used.
  if (db && db->IsOpen()) db->GetStream(choice.AudioStreamID, audio);
  if (audio) {
    choice.AudioStreamIndex = audio->StreamIndex;
    language = CDevices::GetAudioStreamLanguage(item, audio->StreamIndex);
  }
  const std::string folder = vxm::FolderOf(item.Path);
  Args input;
  std::string filters, joins;
  int parts = 0;
  std::string first;
  // Parts count from 1 and the loop ends at the first gap: with parts 1, 2 and 4 on disk, only 1
  // and 2 are joined.
  for (int n = 1; n <= kMaxVobParts; ++n) {
    const std::string part = VobPart(folder, titleSet, n);
    if (part.empty()) break;
    if (++parts == 1) first = part;
    input.insert(input.end(), {"-i", "file:" + part});
    std::unique_ptr<CDBItemFile> partItem;
    if (db && db->IsOpen()) db->GetItemFile(std::string_view(part), partItem);
    if (!partItem) {
      LOG_VXMM(LOG_SEVERE, "File %s not found in DB!", part.c_str());
      continue;
    }
    // FFmpeg numbers its inputs from 0 in the order of the "-i" arguments, so part n is input n -
    // 1.
    const int i = n - 1;
    // Frame rate and display ratio are made equal here, before concat joins the parts. Part 2 with
    // video stream 1, audio stream 2, Framerate 25000 and ratio 16/9 gives "[1:1] fps=fps=25,
    // setdar=16/9 [v1]; [1:2] anull [a1]; ".
    filters += vxm::Format("[%d:%d] fps=fps=%d, setdar=%s [v%d]; [%d:%d] anull [a%d]; ", i, FirstVideoIndex(*partItem),
                           choice.Framerate / 1000, ratio.c_str(), i, i, AudioIndexByLanguage(*partItem, language), i);
    joins += vxm::Format("[v%d] [a%d] ", i, i);
  }
  if (parts < 2) {
    // One part is converted as a plain file, under the name it is stored with.
    item.Subtype = 0;
    const std::string single =
        parts == 1 ? first : vxm::PathJoin(folder, vxm::Format("VTS_%02d_%d.VOB", titleSet, parts));
    return {"-i", "file:" + single};
  }
  // The returned text is put straight after "yuv420p" in the graph below, with no separator added
  // here.
  const std::string subtitles = vxm::EqualsNoCase(choice.SubtitleCodec, "libass")
                                    ? transcoder.BuildCommandLineFFmpegSubtitle(item.ID, choice, device, command)
                                    : std::string();
  // concat expects the labels segment by segment, video before audio, as joins lists them: "[v0]
  // [a0] [v1] [a1] " with n=2. The finished picture leaves the graph as [vs] and the sound as [a].
  input.insert(input.end(), {"-filter_complex", filters + joins +
                                                    vxm::Format("concat=n=%d:v=1:a=1 [v] [a]; [v] yadif, "
                                                                "format=yuv420p%s [vs]",
                                                                parts, subtitles.c_str())});
  return input;
}

// The item's file name holds the video device, a '*' and the audio device: "/dev/video0*hw:0,0"
// gives a v4l2 and an alsa input. A device that fails its name check is left out, so the result
// can be empty.
Args CaptureInput(const CDBItemFile& item) {
  const auto pieces = vxm::Split(item.FileName, '*');
  const std::string video = !item.FileName.empty() && item.FileName[0] != '*' && !pieces.empty() ? pieces[0] : "";
  const std::string audio = pieces.size() > 1 ? pieces[1] : "";
  Args input;
  if (!video.empty() && IsVideoDevice(video)) input.insert(input.end(), {"-re", "-f", "v4l2", "-i", video});
  if (!audio.empty() && IsAudioDevice(audio)) input.insert(input.end(), {"-re", "-f", "alsa", "-i", audio});
  return input;
}

}  // namespace

// Options are added before the "-i" they belong to, because FFmpeg applies input options to the
// next input. A capture item skips all of this, and a DVD title replaces the list at the end.
std::vector<std::string> CTranscoder::GetFileInputPath(CDBItemFile& item, const CDevicesFormat& format,
                                                       CDevicesFormatChoice& choice, const CDBDevice& device,
                                                       CTranscoderCommand& command) const {
  if (item.Type == kTypeCapture) return CaptureInput(item);
  Args input;
  // Copied video is not encoded again, so missing presentation timestamps have to be generated
  // while reading.
  if (choice.CopyVideo && (vxm::EqualsNoCase(format.Format, "mpegts") ||
                           vxm::EqualsNoCase(format.Format, "matroska,webm")))
    input.insert(input.end(), {"-fflags", "+genpts"});
  // A disc image is read as an MPEG program stream, with up to 1000000000 bytes and 1000 seconds
  // (the duration is in microseconds) examined to find its streams.
  if (vxm::EqualsNoCase(vxm::Extension(item.Path), "iso"))
    input.insert(input.end(), {"-probesize", "1000000000", "-analyzeduration", "1000000000", "-f", "mpeg"});
  // Very little is probed here, so that an online sound stream starts quickly.
  if (item.Subtype == kSubtypeOnlineAudio) input.insert(input.end(), {"-probesize", "2048", "-analyzeduration", "0"});
  input.insert(input.end(), {"-i", InputUrl(item)});
  if (vxm::EqualsNoCase(choice.SubtitleCodec, "embed")) {
    CDB* db = CDB::GetDB(m_server);
    std::unique_ptr<CDBSubtitle> subtitle;
    if (db && db->IsOpen() && db->GetSubtitle(choice.SubtitleStreamID, subtitle) && !subtitle->SubtitleFile.empty()) {
      // The side file becomes input 1, after the item itself as input 0, and the flag marks its
      // presence in the command.
      input.insert(input.end(), {"-i", "file:" + subtitle->SubtitleFile});
      command.SubtitleInput = true;
    }
  }
  // DvdInput builds its own list, so everything collected above is dropped, the subtitle file
  // included. The flag must be cleared with it, or the command would claim an input that is not
  // there.
  if (item.Subtype == kSubtypeDvdTitle) {
    command.SubtitleInput = false;
    return DvdInput(*this, item, choice, device, command, m_server);
  }
  return input;
}
