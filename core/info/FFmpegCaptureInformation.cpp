// The streams of a capture device, probed before a captured stream is stored:
// video devices through v4l2, audio devices through ALSA.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/info/FFmpegHelper.h"
#include "core/info/FFmpegInput.h"
#include "core/info/FFmpegStreamFields.h"
#include "core/library/DBItemFile.h"
#include "kit/LogManager.h"

namespace {

using namespace vxm::ffmpeg;

// A kind of 11 opens a device through v4l2; every other value goes to ALSA. The same number is
// stored as the Type of a video stream record.
constexpr int kKindVideo = 11;
constexpr int kSubtypeVideoStream = 19;
constexpr int kSubtypeAudioStream = 20;

// An opened device, closed when this goes.
class CDeviceInput {
public:
  explicit CDeviceInput(CFFmpegHelper& helper) : m_helper(helper) {}
  ~CDeviceInput() {
    // The pointer is null unless Open() succeeded, so a failed or skipped open closes nothing.
    if (m_context) m_helper.CloseInput(&m_context);
  }
  CDeviceInput(const CDeviceInput&) = delete;
  CDeviceInput& operator=(const CDeviceInput&) = delete;

  bool Open(const std::string& device, int kind) {
    const AVInputFormat* format = m_helper.FindInputFormat(kind == kKindVideo ? "v4l2" : "alsa");
    if (!format) {
      LOG_VXMM(LOG_SEVERE, "FFmpeg: no capture input for kind %d", kind);
      return false;
    }
    COpenOptions options(m_helper);
    const int result = m_helper.OpenInput(&m_context, device.c_str(), format, options.Get());
    if (result >= 0 && m_context) return true;
    // Cleared so that the destructor doesn't close a context whose opening failed. A result of 0
    // or more without a context has no error code of its own and is logged as -1.
    m_context = nullptr;
    LogOpenError(result < 0 ? result : -1);
    return false;
  }
  AVFormatContext* Get() const { return m_context; }

private:
  CFFmpegHelper& m_helper;
  AVFormatContext* m_context = nullptr;
};

// Fills the item step by step, so after a false result it may already hold a container name,
// duration and bitrate. The device is closed on every way out by the destructor of `input`.
bool ReadDevice(CFFmpegHelper& helper, const std::string& device, int kind, CDBItemFile& item) {
  LOG_VXMM(LOG_INFO, "Starting to get FFmpeg information for stream: \"%s\" (%d)", device.c_str(), kind);
  CDeviceInput input(helper);
  if (!input.Open(device, kind)) return false;
  if (helper.FindStreamInfo(input.Get(), nullptr) < 0) {
    LOG_VXMM(LOG_SEVERE, "FFmpeg: Could not find stream information");
    return false;
  }
  AVFormatContext* context = input.Get();
  if (context->iformat) item.ContainerName = context->iformat->name;
  // FFmpeg marks an unknown duration with AV_NOPTS_VALUE, a huge negative number, which must not
  // reach the item; known ones are in microseconds.
  item.Duration = context->duration == AV_NOPTS_VALUE ? 0 : context->duration;
  // FFmpeg's rate has 64 bits and the field 32: 3000000000 is stored as 2147483647 instead of
  // wrapping to a negative number.
  item.Bitrate = static_cast<int32_t>(std::clamp<int64_t>(context->bit_rate, INT32_MIN, INT32_MAX));
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    if (!stream || !stream->codecpar) continue;
    const AVMediaType type = stream->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) continue;
    auto record = std::make_unique<CDBStream>();
    FillCommonFields(helper, *stream, *record);
    if (type == AVMEDIA_TYPE_AUDIO) {
      record->Type = 10;
      // Null stands for the DVD title set, which a capture device doesn't have.
      FillAudioFields(*stream, nullptr, *record);
      item.AudioStreams.push_back(std::move(record));
    } else {
      record->Type = 11;
      FillVideoFields(helper, *stream, *record);
      item.VideoStreams.push_back(std::move(record));
    }
  }
  // Video decides: a device with both kinds of streams gets 19, and 20 is left for audio alone.
  if (!item.VideoStreams.empty()) {
    item.Subtype = kSubtypeVideoStream;
  } else if (!item.AudioStreams.empty()) {
    item.Subtype = kSubtypeAudioStream;
  } else {
    LOG_VXMM(LOG_SEVERE, "Unknown file type - no streams found!");
    return false;
  }
  LOG_VXMM(LOG_INFO, "Finished getting FFmpeg information for stream: \"%s\" (%d)", device.c_str(), kind);
  return true;
}

}  // namespace

bool CFFmpegHelper::GetCaptureInformation(const std::string& device, int kind, CDBItemFile& item) {
  bool ok = false;
  try {
    Initialize();  // capture inputs need the device library
    ok = ReadDevice(*this, device, kind, item);
  } catch (...) {
    ok = false;
  }
  // Runs after ReadDevice() has returned or unwound, so its device context is closed before the
  // libraries may be exchanged.
  ReloadLibrariesIfDue();
  return ok;
}
