// Live capture streams: ffmpeg reads the capture devices (v4l2 video, ALSA
// audio) and sends the stream as UDP datagrams to the item's own address.
#include "common/StringUtils.h"
#include "core/db/DBDevice.h"
#include "core/db/DBHelper.h"
#include "core/db/DBTranscoding.h"
#include "core/db/DBWriteTransaction.h"
#include "core/devices/Devices.h"
#include "core/devices/ThreadTranscoder.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"
#include "kit/LogManager.h"

namespace {

using Args = std::vector<std::string>;

void Add(Args& args, std::initializer_list<std::string> more) { args.insert(args.end(), more); }

// A name without an entry in the table is passed on unchanged, so a codec needs a mapping only
// where ffmpeg calls it differently.
std::string Mapped(const std::map<std::string, std::string>& table, const std::string& name) {
  const auto it = table.find(name);
  return it == table.end() ? name : it->second;
}

Args VideoOptions(const CDevicesTranscoder& t, const CDevicesFormatChoice& c) {
  Args args{"-c:v", Mapped(t.Codecs, c.VideoCodec)};
  const bool h264 = vxm::EqualsNoCase(c.VideoCodec, "h264");
  if (c.Bitrate > 0) Add(args, {"-b:v", std::to_string(c.Bitrate)});
  // The frame rate is held in thousandths of a frame per second: 29970 gives "29.97" and 25000
  // gives "25.00". Zero adds no option and leaves the rate to ffmpeg.
  if (c.Framerate > 0) Add(args, {"-r", vxm::Format("%0.2f", c.Framerate / 1000.0)});
  if (c.AudioSync) Add(args, {"-async", "1"});
  if (c.Level >= 1 || h264) Add(args, {"-level", "40"});
  // The numbers are the profile_idc values of the H.264 standard. For h264 an unset profile
  // becomes main, a listed number becomes its name, and a number outside the table, such as 110,
  // adds no option.
  constexpr std::pair<int, const char*> kProfiles[] = {{66, "baseline"}, {77, "main"}, {88, "extended"}, {100, "high"}};
  if (h264 && c.Profile < 1) Add(args, {"-profile:v", "main"});
  for (const auto& [number, name] : kProfiles)
    if (h264 && c.Profile == number) Add(args, {"-profile:v", name});
  // The parts are chained in this order: the upscale to 1920x1080, then the chosen size, then the
  // display aspect ratio. The ratio comes last so that it applies to the final frame size.
  std::string filter;
  if (c.Upscale) filter += CTranscoder::ScaleAndPad(1920, 1080);
  if (c.Width > 0 && c.Height > 0) filter += CTranscoder::ScaleAndPad(c.Width, c.Height);
  if (c.AspectRatio != 0) filter += ", setdar=" + CTranscoder::AspectText(c.AspectRatio);
  // Deinterlacing runs before the scaling because yadif needs the original lines of both fields,
  // which scaling would blend. With nothing chosen the filter is just "yadif, format=yuv420p".
  Add(args, {"-filter:v", "yadif, format=yuv420p" + filter});
  return args;
}

Args AudioOptions(const CDevicesTranscoder& t, const CDevicesFormatChoice& c) {
  Args args{"-c:a", Mapped(t.Codecs, c.AudioCodec)};
  if (c.AudioBitrate > 0) Add(args, {"-b:a", std::to_string(c.AudioBitrate)});
  if (c.Samplerate > 0) Add(args, {"-ar", std::to_string(c.Samplerate)});
  if (c.Channels > 0) Add(args, {"-ac", std::to_string(c.Channels)});
  return args;
}

}  // namespace

// Every exit returns item.Path, so the result does not tell whether a stream runs. The path is
// both the UDP address and the key under which a running job is found in the database. With `make`
// false only that lookup is done.
std::string CTranscoder::GetStream(CDBItemFile& item, const CDBDevice& device, const CDevices& devices,
                                   const CDevicesFormat* format, const CDevicesFormatChoice& choice, bool make,
                                   CDBForcedFile& request) const {
  CDBHelper* helper = CDBHelper::GetDB(m_server);
  if (!helper || !helper->IsOpen()) return item.Path;
  const int64_t existing = helper->GetTranscodingIDByPath(item.Path);
  if (existing > 0) {
    LOG_VXMM(LOG_INFO, "Stream is already active (%lld): %s", static_cast<long long>(existing), item.Path.c_str());
    return item.Path;
  }
  if (!make || !format) return item.Path;
  request.FileID = item.ID;
  request.DeviceID = device.ID;
  const CDevicesTranscoder* transcoder = devices.GetTranscoder("ffmpeg");
  if (!transcoder) return item.Path;
  CTranscoderCommand capture;
  // The input step gets its own copy of the choice, so the output options below are built from the
  // caller's values whatever that step does with it.
  CDevicesFormatChoice inputChoice = choice;
  const Args input = GetFileInputPath(item, *format, inputChoice, device, capture);
  // The place of '*' in FileName selects the kinds of stream: "a" gives video only, "a*b" gives
  // video and audio, and "*b" gives audio only.
  const bool hasVideo = !item.FileName.empty() && item.FileName[0] != '*';
  Args params;
  if (hasVideo) params = VideoOptions(*transcoder, choice);
  if (item.FileName.find('*') != std::string::npos) {
    const Args audio = AudioOptions(*transcoder, choice);
    params.insert(params.end(), audio.begin(), audio.end());
  }
  // Data streams are dropped, and the container format is named outright because a udp address has
  // no file extension from which ffmpeg could derive it.
  Add(params, {"-dn", "-f", format->Format});
  Args additional;
  for (const std::string* id : {&choice.VideoCodecID, &choice.AudioCodecID, &choice.ImageCodecID}) {
    const auto it = transcoder->Additional.find(*id);
    if (id->empty() || it == transcoder->Additional.end()) continue;
    const Args more = SplitTranscoderArguments(it->second);
    additional.insert(additional.end(), more.begin(), more.end());
  }
  // These settings keep the delay of a live stream low: a fast preset, no buffering of frames in
  // the encoder, and a group size of zero, which asks for key frames only.
  Add(additional, {"-preset", "ultrafast", "-tune", "zerolatency", "-g", "0"});
  const std::string output = vxm::Format("udp://%s?pkt_size=65535&ttl=64&buffer=7000000", item.Path.c_str());
  const CTranscoderCommand command = FillTranscoderTemplate(*transcoder, GetExePath(), input, output, params, additional);
  CDBTranscoding job = JobFor(item, device, item.Path, request, *helper);
  int64_t id = 0;
  {
    // Two requests for one address can both pass the lookup at the top, so it is repeated in the
    // same transaction as the insert. The block ends the transaction before the thread starts.
    CDBWriteTransaction transaction(helper->Handle(), "addstream");
    if (helper->GetTranscodingIDByPath(item.Path) > 0) return item.Path;  // another request was first
    id = helper->AddTranscoding(job);
    transaction.Commit();
  }
  if (id <= 0) return item.Path;
  auto* thread = new CThreadTranscoder(m_server, command, id, m_scheduler, request);
  // After a failed start the row has to go together with the thread object. If it stayed, the next
  // request would find it and report the stream as already active.
  if (thread->Start() != 0) {
    delete thread;
    helper->DeleteTranscoding(id);
  }
  return item.Path;
}
