// The conversion target of an item for a device.
#include "common/StringUtils.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/library/DBForcedFile.h"
#include "core/library/ItemTypes.h"
#include "kit/LogManager.h"

// `force` is written only on a match, so the caller must set it beforehand. The loop for other
// types than music does not stop at a match, so there too the last matching entry wins.
std::string CDevices::GetTranscodingPreference(const CDevice& definition, const CDBItemFile& item, bool& force) {
  std::string result;
  auto take = [&](const CDevicesTranscodingPreference& p) {
    result = p.To;
    force = p.Force;
  };
  if (item.Type != vxm::kTypeMusic) {
    for (const auto& p : definition.TranscodingPreferences)
      if (vxm::EqualsNoCase(p->From, item.ContainerName)) take(*p);
    return result;
  }
  // Streams in order, each over the preferences in file order: the last
  // matching entry for the last stream with a match wins.
  for (const auto& stream : item.AudioStreams) {
    for (const auto& p : definition.TranscodingPreferences) {
      if (!vxm::EqualsNoCase(p->From, item.ContainerName)) continue;
      // Take an entry for any channel count to A, then one for 6 channels to B. A 6-channel stream
      // takes A and then B; a 2-channel stream after it takes A again, and A is the result.
      if (p->Channels <= 0 || p->Channels == stream->Channels) take(*p);
    }
  }
  return result;
}

namespace {

// The wanted target: the forced container, else the device's preference
// (which then becomes the forced container).
std::string WantedFormat(const CDevice& definition, const CDBItemFile& item, CDBForcedFile& forced) {
  // A container that is already forced skips the preferences, and with them their Force flag.
  if (!forced.ContainerID.empty()) return forced.ContainerID;
  bool force = false;
  std::string preference = CDevices::GetTranscodingPreference(definition, item, force);
  if (preference.empty()) return {};
  LOG_VXMM(LOG_INFO, "Found transcoding preference for: %s (%s) %d", item.ContainerName.c_str(), preference.c_str(),
           force ? 1 : 0);
  forced.ContainerID = preference;
  // This flag rules out stream copying: the fill functions set CopyVideo and CopyAudio only while
  // it is false.
  if (force) forced.IsRemuxing = true;
  return preference;
}

// An empty wanted name accepts every format that can be encoded to.
bool IsWanted(const CDevicesFormat& f, const std::string& wanted) {
  return f.Encode && (wanted.empty() || vxm::EqualsNoCase(f.Id, wanted));
}

// A wanted format that the definition lacks: once more without it, then none.
template <class Search>
const CDevicesFormat* TryAgain(const std::string& wanted, const CDBItemFile& item, CDBForcedFile& forced,
                               bool repeat, Search search) {
  // `repeat` is true only in the second run, which limits the recursion to one level.
  if (repeat) {
    LOG_VXMM(LOG_INFO, "Transcoding format not found for file: %lld", static_cast<long long>(item.ID));
    return nullptr;
  }
  LOG_VXMM(LOG_WARNING, "Unable to find transcoding format for: %s, so trying again", wanted.c_str());
  // With the container cleared, WantedFormat in the next run asks the device's preferences instead
  // of returning the name that was just not found.
  forced.ContainerID.clear();
  return search();
}

}  // namespace

// Works in two passes. The first accepts only a format into which the video can be copied, which
// FillVideoChoice reports through `result`. The second settles for the wanted format, or the
// default one, even if the video must be encoded. The returned pointer stays owned by the
// definition, and null means no target.
const CDevicesFormat* CDevices::FindTranscodingFormatVideo(const CDBDevice& device, const CDBItemFile& item,
                                                           CDevicesFormatChoice& choice, CDBForcedFile& forced,
                                                           bool server, bool repeat) const {
  const CDevice* definition = device.Definition;
  if (!definition) return nullptr;
  const std::string wanted = WantedFormat(*definition, item, forced);
  // Must come before the formats are filled: a burned subtitle sets forced.IsRemuxing, and that
  // keeps the video from being copied. The return value is not needed, since the decision is left
  // in `forced`.
  DecideSubtitles(device, item, forced, server, true);
  // Each format is filled from the choice as given, so that the answer holds
  // only what its own filling wrote (a size an earlier format asked for is
  // not what the chosen one makes).
  const CDevicesFormatChoice given = choice;
  for (const auto& f : definition->VideoFormats) {
    if (!f->Encode) continue;
    // Without a container, every encodable format is a candidate and the device's own aspect ratio
    // and upscale settings apply. With one, the values in `forced` stay as the caller gave them.
    if (forced.ContainerID.empty()) {
      forced.AspectRatio = device.TranscodingAspectRatio;
      forced.Upscale = device.TranscodingUpscale;
    } else if (!vxm::EqualsNoCase(f->Id, forced.ContainerID)) {
      continue;
    }
    const CDevicesFormat* result = nullptr;
    choice = given;
    FillVideoChoice(*f, item, choice, result, device, forced);
    if (result) return result;
  }
  forced.ContainerID = wanted;
  // `result` is ignored here, because the default format is the answer whether or not its video
  // can be copied. Without a default the answer is null.
  if (wanted.empty()) {
    const CDevicesFormat* result = nullptr;
    choice = given;
    if (definition->DefaultVideoFormat) FillVideoChoice(*definition->DefaultVideoFormat, item, choice, result, device, forced);
    return definition->DefaultVideoFormat;
  }
  for (const auto& f : definition->VideoFormats) {
    if (!IsWanted(*f, wanted)) continue;
    const CDevicesFormat* result = nullptr;
    choice = given;
    FillVideoChoice(*f, item, choice, result, device, forced);
    return f.get();
  }
  // No format matched in either pass, so `choice` is still as it was given when the second run
  // starts.
  return TryAgain(wanted, item, forced, repeat,
                  [&] { return FindTranscodingFormatVideo(device, item, choice, forced, server, true); });
}

const CDevicesFormat* CDevices::FindTranscodingFormatAudio(const CDBDevice& device, const CDBItemFile& item,
                                                           CDevicesFormatChoice& choice, CDBForcedFile& forced,
                                                           bool repeat) const {
  const CDevice* definition = device.Definition;
  if (!definition) return nullptr;
  const std::string wanted = WantedFormat(*definition, item, forced);
  if (wanted.empty() && definition->DefaultAudioFormat) {
    FillAudioOnlyChoice(*definition->DefaultAudioFormat, item, choice, forced);
    return definition->DefaultAudioFormat;
  }
  for (const auto& f : definition->AudioFormats) {
    if (!IsWanted(*f, wanted)) continue;
    bool encodes = false;
    // One encodable audio entry is enough. A format without any would leave FillAudioOnlyChoice
    // nothing to fill in.
    for (const auto& a : f->AudioCodecs) encodes = encodes || a->Encode;
    if (!encodes) continue;
    FillAudioOnlyChoice(*f, item, choice, forced);
    return f.get();
  }
  // With nothing wanted, a second run would only repeat the same search.
  if (wanted.empty()) return nullptr;
  return TryAgain(wanted, item, forced, repeat,
                  [&] { return FindTranscodingFormatAudio(device, item, choice, forced, true); });
}

const CDevicesFormat* CDevices::FindTranscodingFormatImage(const CDBDevice& device, const CDBItemFile& item,
                                                           CDevicesFormatChoice& choice, bool thumbnail,
                                                           CDBForcedFile& forced, bool repeat) const {
  const CDevice* definition = device.Definition;
  if (!definition) return nullptr;
  if (thumbnail) {
    if (definition->ThumbnailFormat) {
      // FillImageChoice skips entries that differ from a forced codec, so one meant for the full
      // picture could leave the thumbnail's choice unfilled.
      forced.VideoCodecID.clear();
      FillImageChoice(*definition->ThumbnailFormat, item, choice, forced);
      return definition->ThumbnailFormat;
    }
    LOG_VXMM(LOG_SEVERE, "Thumbnail format not defined for device!");
  }
  const std::string wanted = WantedFormat(*definition, item, forced);
  if (wanted.empty() && definition->DefaultImageFormat) {
    FillImageChoice(*definition->DefaultImageFormat, item, choice, forced);
    return definition->DefaultImageFormat;
  }
  for (const auto& f : definition->ImageFormats) {
    if (!IsWanted(*f, wanted)) continue;
    FillImageChoice(*f, item, choice, forced);
    return f.get();
  }
  if (wanted.empty()) return nullptr;
  // `thumbnail` is passed as false: this point is reached for a thumbnail only if the device has
  // no thumbnail format, and asking again would just log that twice.
  return TryAgain(wanted, item, forced, repeat,
                  [&] { return FindTranscodingFormatImage(device, item, choice, false, forced, true); });
}
