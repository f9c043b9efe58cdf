// The entry points of the format choice: native first, else a conversion target.
#include <chrono>

#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/library/DBForcedFile.h"
#include "core/library/ItemTypes.h"
#include "kit/LogManager.h"

namespace {

// Decides whether an item goes to a device as it is or through a conversion. The three GetFormat
// methods search for a native format first and turn to a conversion target only if the device
// allows transcoding, reporting the outcome through `native`. GetMime instead runs the one search
// that its kind names and reduces the result to a mime type. The searches share the caller's
// `forced` object, so what one step sets there is seen by the next.
constexpr int kKindConvertedMusic = 40;
constexpr int kKindConvertedVideo = 41;
constexpr int kKindConvertedPicture = 42;
constexpr int kSubtypeDvdTitle = 12;

// Milliseconds since construction, for the timing lines; the clock is read
// only when those lines are written (else 0).
class CStopwatch {
public:
  long Elapsed() const {
    if (!m_timed)
      return 0;
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count());
  }

private:
  // Must stay declared before m_start, whose initializer reads it; members are initialized in
  // declaration order.
  bool m_timed = CLogManager::VXMM().IsEnabled(LOG_FINEST);
  std::chrono::steady_clock::time_point m_start = m_timed ? std::chrono::steady_clock::now()
                                                          : std::chrono::steady_clock::time_point();
};

void LogNoFormat() {
  LOG_VXMM(LOG_SEVERE, "Could not find any suitable native or transcoding formats from the device definiton!");
}

}  // namespace

// A true `native` does not promise a format: with transcoding off, the result may be null while
// `native` is true. Callers have to test the pointer as well.
const CDevicesFormat* CDevices::GetFormatVideo(const CDBDevice& device, const CDBItemFile& item, bool& native,
                                               const CDBStream*& video, const CDBStream*& audio,
                                               CDevicesFormatChoice& choice, CDBForcedFile& forced) const {
  const CStopwatch clock;
  const CDevicesFormat* format = FindNativeFormatVideo(device, item, video, audio, choice, forced, true);
  // TranscodeNative sends even a natively playable item on to the conversion search. It is tested
  // after the native search, which receives `forced` too.
  if (format && !forced.TranscodeNative) {
    native = true;
    LOG_VXMM(LOG_FINEST, "Native format found in %ld ms", clock.Elapsed());
    return format;
  }
  // Without transcoding the native result stands whatever TranscodeNative says, null included.
  if (!device.DeviceTranscoding) {
    native = true;
    return format;
  }
  native = false;
  // Has to be set before the conversion search, which is handed `forced`. The flag stays set in
  // the caller's object after the return.
  if (item.Subtype == kSubtypeDvdTitle) forced.IsRemuxing = true;
  format = FindTranscodingFormatVideo(device, item, choice, forced, true, false);
  if (!format) {
    LogNoFormat();
    return nullptr;
  }
  LOG_VXMM(LOG_FINEST, "Transcoding format found in %ld ms", clock.Elapsed());
  return format;
}

// Takes the same path as GetFormatVideo, without the DVD title step: native, then the device's
// transcoding switch, then conversion.
const CDevicesFormat* CDevices::GetFormatAudio(const CDBDevice& device, const CDBItemFile& item, bool& native,
                                               const CDBStream*& audio, CDevicesFormatChoice& choice,
                                               CDBForcedFile& forced) const {
  const CStopwatch clock;
  const CDevicesFormat* format = FindNativeFormatAudio(device, item, audio, choice, forced);
  if (format && !forced.TranscodeNative) {
    native = true;
    LOG_VXMM(LOG_FINEST, "Native format found in %ld ms", clock.Elapsed());
    return format;
  }
  if (!device.DeviceTranscoding) {
    native = true;
    return format;
  }
  native = false;
  // Works on the same `choice` that the native search was given, not on a fresh one.
  format = FindTranscodingFormatAudio(device, item, choice, forced, false);
  if (!format) {
    LogNoFormat();
    return nullptr;
  }
  LOG_VXMM(LOG_FINEST, "Transcoding format found in %ld ms", clock.Elapsed());
  return format;
}

const CDevicesFormat* CDevices::GetFormatImage(const CDBDevice& device, const CDBItemFile& item, bool& native,
                                               const CDBStream*& image, CDevicesFormatChoice& choice,
                                               CDBForcedFile& forced) const {
  const CStopwatch clock;
  const CDevicesFormat* format = FindNativeFormatImage(device, item, image, choice);
  // TranscodeNative is not consulted for pictures, so a native match ends the search at once.
  if (format || !device.DeviceTranscoding) {
    native = true;
    if (format) LOG_VXMM(LOG_FINEST, "Native format found in %ld ms", clock.Elapsed());
    return format;
  }
  native = false;
  format = FindTranscodingFormatImage(device, item, choice, false, forced, false);
  if (!format) {
    LogNoFormat();
    return nullptr;
  }
  LOG_VXMM(LOG_FINEST, "Transcoding format found in %ld ms", clock.Elapsed());
  return format;
}

// No fallback from native to conversion happens here, and DeviceTranscoding is not checked: the
// kind alone picks the search. The choice is local and dropped on return, but `forced` belongs to
// the caller and goes into the video, audio and conversion searches.
std::string CDevices::GetMime(const CDBDevice& device, const CDBItemFile& item, int kind,
                              CDBForcedFile& forced) const {
  const CStopwatch clock;
  CDevicesFormatChoice choice;
  const CDBStream* video = nullptr;
  const CDBStream* audio = nullptr;
  const CDevicesFormat* format = nullptr;
  switch (kind) {
    case vxm::kTypeVideo:
    case vxm::kTypeLiveStream:
      format = FindNativeFormatVideo(device, item, video, audio, choice, forced, true);
      break;
    case kKindConvertedVideo: format = FindTranscodingFormatVideo(device, item, choice, forced, true, false); break;
    case vxm::kTypeMusic: format = FindNativeFormatAudio(device, item, audio, choice, forced); break;
    case kKindConvertedMusic: format = FindTranscodingFormatAudio(device, item, choice, forced, false); break;
    // `video` merely fills the image stream parameter; the pointer is not read afterwards.
    case vxm::kTypePhoto: format = FindNativeFormatImage(device, item, video, choice); break;
    case kKindConvertedPicture:
      format = FindTranscodingFormatImage(device, item, choice, false, forced, false);
      break;
    // Differs from the converted picture case only in the true argument, which is false for
    // ordinary pictures.
    case vxm::kKindThumbnail: format = FindTranscodingFormatImage(device, item, choice, true, forced, false); break;
    default: LOG_VXMM(LOG_SEVERE, "Unknown file type: %d", kind); break;
  }
  std::string mime = format ? format->Mime : std::string();
  // Covers a failed search, an unknown kind and a format without a Mime of its own. The item's
  // container name then decides, and if that yields nothing either, the empty string is logged and
  // returned.
  if (mime.empty()) mime = GetMime(item.ContainerName);
  if (mime.empty()) LOG_VXMM(LOG_SEVERE, "Could not find a correct mime type from the device definiton!");
  LOG_VXMM(LOG_FINEST, "Mime type found in %ld ms", clock.Elapsed());
  return mime;
}
