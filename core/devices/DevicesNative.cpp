// Whether an item can be sent to a device unchanged, and in which format.
#include "common/StringUtils.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/devices/DevicesLanguages.h"
#include "core/library/DBForcedFile.h"
#include "kit/LogManager.h"

namespace {

constexpr int kForcedDisposition = 0x40;

bool SameName(std::string_view a, std::string_view b) { return vxm::EqualsNoCase(a, b); }

// True when V's tag is allowed by C (as a number or as text); sets the choice's tag then.
bool TagFits(const CDevicesCodecVideo& c, const CDBStream& v, CDevicesFormatChoice& choice) {
  // An entry without tags takes any stream, and a stream without a tag fits any entry; the choice
  // keeps its tag in both cases.
  if (c.Tags.empty() || v.FourCCTag == 0) return true;
  char have[32];
  FourCCToText(have, v.FourCCTag);
  for (int32_t tag : c.Tags) {
    char want[32];
    FourCCToText(want, tag);
    // The comparison as text ignores letter case, so "XVID" and "xvid" match although their
    // numbers differ.
    if (tag == v.FourCCTag || vxm::EqualsNoCase(have, want)) {
      choice.VideoTag = c.DefaultTag;
      return true;
    }
  }
  return false;
}

// What stays the same while all the formats are tried. It holds references, so it must not outlive
// the call that builds it.
struct CVideoTest {
  const CDBDevice& device;
  const CDevice& definition;
  const CDBItemFile& item;
  const CDBForcedFile& forced;
  bool rendered;
};

// The refusals of a native video codec entry, in order.
bool VideoFits(const CVideoTest& t, const CDevicesFormat& f, const CDevicesCodecVideo& c, const CDBStream& v,
               CDevicesFormatChoice& choice) {
  if (vxm::EndsWithNoCase(t.item.Path, ".ISO")) return false;
  if (!SameName(f.Format, t.item.ContainerName) || !SameName(c.Codec, v.Codec)) return false;
  if ((t.item.Advanced & 1) && SameName(f.Exclude, "qt")) return false;
  // Here and in the limits below, 0 means that there is no limit.
  if ((c.Width > 0 && c.Width < v.Width) || (c.Height > 0 && c.Height < v.Height)) return false;
  if (c.MaxBitsPerPixel > 0 && c.MaxBitsPerPixel < v.BitsPerPixel) return false;
  // A stream that does not state its bitrate is judged by that of the whole file.
  const int bitrate = v.Bitrate > 0 ? v.Bitrate : t.item.Bitrate;
  if (!ValueListAccepts(c.Bitrates, bitrate, choice.Bitrate)) return false;
  // The device limit is multiplied by 1024 before it is compared: a limit of 8000 allows up to
  // 8192000. The 64-bit product keeps large limits from overflowing.
  if (t.device.MaximumBitrate > 0 && static_cast<int64_t>(t.device.MaximumBitrate) * 1024 < bitrate) return false;
  if (v.Framerate > 0 && !ValueListAccepts(c.Framerates, v.Framerate, choice.Framerate)) return false;
  if (c.Level > 0 && c.Level < v.Level) return false;
  // The stream profile is compared without its flag bits, which would otherwise make it look
  // higher than the limit.
  if (c.Profile > 0 && c.Profile < CDevices::PlainProfile(v)) return false;
  if (c.MinLevel > 0 && v.Level > 0 && v.Level < c.MinLevel) return false;
  if (!TagFits(c, v, choice) || t.rendered) return false;
  if (!t.definition.Forced && (v.StreamDisposition & kForcedDisposition)) return false;
  // The systems are compared only when both are known.
  if (t.forced.DeviceSystem != 0 && c.System != 0 && c.System != t.forced.DeviceSystem) return false;
  if ((t.device.MaximumWidth > 0 && t.device.MaximumWidth < v.Width) ||
      (t.device.MaximumHeight > 0 && t.device.MaximumHeight < v.Height))
    return false;
  // A container forced for this file rules out sending it unchanged.
  return t.forced.ContainerID.empty();
}

// A's lists accept S's values (each tested only when above 0 unless `all`).
bool AudioValuesFit(const CDevicesCodecAudio& a, const CDBStream& s, CDevicesFormatChoice& choice, bool all) {
  // With `all` false, a value of 0 or less counts as unknown and passes. With `all` true, the list
  // has to accept that value as well.
  return ((!all && s.Bitrate <= 0) || ValueListAccepts(a.Bitrates, s.Bitrate, choice.AudioBitrate)) &&
         ((!all && s.Samplerate <= 0) || ValueListAccepts(a.Samplerates, s.Samplerate, choice.Samplerate)) &&
         ((!all && s.Channels <= 0) || ValueListAccepts(a.Channels, s.Channels, choice.Channels));
}

// None lets the caller try its next video codec entry, while Abort ends the search for a native
// format at once.
enum class EAudio { Found, None, Abort };

// The audio part of a native video format.
EAudio NativeAudio(const CVideoTest& t, const CDevicesFormat& f, const CDBItemFile& item, const CDBStream*& audio,
                   CDevicesFormatChoice& choice) {
  const std::vector<std::string> languages = vxm::LanguageList(t.device.TranscodingLanguage);
  // Languages are considered only if the file has a stream in a wanted one; otherwise a file in
  // other languages could not be matched at all.
  const bool byLanguage = !languages.empty() && CDevices::HasAudioLanguage(item.AudioStreams, t.device.TranscodingLanguage);
  for (const auto& a : f.AudioCodecs) {
    for (size_t i = 0; i < item.AudioStreams.size(); ++i) {
      // A further stream is reached only when the ones before it were skipped for their language.
      // For the wanted language "eng" and the streams "fre", "eng", a device without multiple
      // streams aborts here, while one with them goes on to test the second stream.
      if (i > 0 && !t.definition.MultipleStreams) return EAudio::Abort;
      const CDBStream* s = item.AudioStreams[i].get();
      // Gives the caller a stream to work with even if none turns out to fit.
      if (!audio) audio = s;
      if (byLanguage && !s->StreamLanguage.empty()) {
        // A device without multiple streams is held to the first wanted language; the others count
        // only for devices that have them.
        const bool listed = t.definition.MultipleStreams ? vxm::IsLanguageListed(languages, s->StreamLanguage)
                                                         : SameName(languages.front(), s->StreamLanguage);
        if (!listed) continue;
      }
      // Leaves the loop over the streams, not just this stream: the first one with a fitting
      // language decides for this audio entry, and the next entry starts again from the first
      // stream.
      if (!SameName(a->Codec, s->Codec) || !AudioValuesFit(*a, *s, choice, false)) break;
      audio = s;
      choice.AudioCodec = a->Codec;
      choice.AudioCodecID = a->Id;
      return EAudio::Found;
    }
  }
  return EAudio::None;
}

// No native format: the first stream and the first audio entry whose lists take it.
void FallbackAudio(const CDevice& definition, const CDBItemFile& item, const CDBStream*& audio,
                   CDevicesFormatChoice& choice) {
  // A stream picked during the search is kept, and the choice is then left alone.
  if (audio || item.AudioStreams.empty()) return;
  audio = item.AudioStreams.front().get();
  for (const auto& f : definition.VideoFormats) {
    if (f->VideoCodecs.empty()) continue;
    for (const auto& a : f->AudioCodecs) {
      // The accepted values go into a throwaway choice, because only the codec and its id are
      // wanted from this entry.
      CDevicesFormatChoice scratch;
      if (!AudioValuesFit(*a, *audio, scratch, true)) continue;
      choice.AudioCodec = a->Codec;
      choice.AudioCodecID = a->Id;
      return;
    }
  }
}

}  // namespace

// Clears the two flag bits: 578, which is 66 plus 0x200, becomes 66. Values of 0 or less are
// returned as they are, since masking a negative number would change it.
int CDevices::PlainProfile(const CDBStream& video) {
  constexpr int kFlags = 0x200 | 0x800;  // constrained and intra
  return video.Profile > 0 ? video.Profile & ~kFlags : video.Profile;
}

// The first format in definition order whose video and audio entries both fit is returned. `video`
// and `audio` may be set even when the result is null, so they do not show that a native format
// was found.
const CDevicesFormat* CDevices::FindNativeFormatVideo(const CDBDevice& device, const CDBItemFile& item,
                                                      const CDBStream*& video, const CDBStream*& audio,
                                                      CDevicesFormatChoice& choice, CDBForcedFile& forced,
                                                      bool server) const {
  const CDevice* definition = device.Definition;
  if (!definition) return nullptr;
  // The subtitle decision is made once, before the formats are tried; if subtitles have to be
  // rendered, VideoFits refuses all entries.
  const CVideoTest test{device, *definition, item, forced, DecideSubtitles(device, item, forced, server, false)};
  const CDBStream* v = item.VideoStreams.empty() ? nullptr : item.VideoStreams.front().get();
  for (const auto& f : definition->VideoFormats) {
    for (const auto& c : f->VideoCodecs) {
      if (!v) break;
      if (!video) video = v;
      if (!VideoFits(test, *f, *c, *v, choice)) continue;
      video = v;
      choice.VideoCodec = c->Codec;
      choice.VideoCodecID = c->Id;
      // Only real limits are copied, so a 0 does not overwrite a size already in the choice.
      if (c->Width > 0) choice.Width = c->Width;
      if (c->Height > 0) choice.Height = c->Height;
      choice.MaxBitsPerPixel = c->MaxBitsPerPixel;
      choice.Level = c->Level;
      choice.Profile = c->Profile;
      // Without audio streams the video part alone decides.
      if (item.AudioStreams.empty()) return f.get();
      const EAudio found = NativeAudio(test, *f, item, audio, choice);
      if (found == EAudio::Found) return f.get();
      // This return also skips FallbackAudio, so the choice gets no audio codec from there.
      if (found == EAudio::Abort) return nullptr;
    }
  }
  FallbackAudio(*definition, item, audio, choice);
  return nullptr;
}

const CDevicesFormat* CDevices::FindNativeFormatAudio(const CDBDevice& device, const CDBItemFile& item,
                                                      const CDBStream*& audio, CDevicesFormatChoice& choice,
                                                      CDBForcedFile& forced) const {
  const CDevice* definition = device.Definition;
  if (!definition || item.AudioStreams.empty()) return nullptr;
  const CDBStream* s = item.AudioStreams.front().get();
  for (const auto& f : definition->AudioFormats) {
    for (const auto& a : f->AudioCodecs) {
      // The first stream is reported as soon as there is an entry to test, whether or not it fits.
      if (!audio) audio = s;
      if (!SameName(f->Format, item.ContainerName) || !SameName(a->Codec, s->Codec)) continue;
      // The audio lists are applied in full here, so unknown values must be accepted by them too,
      // unlike for the audio part of a video.
      if (!AudioValuesFit(*a, *s, choice, true)) continue;
      if (!definition->Forced && (s->StreamDisposition & kForcedDisposition)) continue;
      if (!forced.ContainerID.empty()) continue;
      audio = s;
      choice.AudioCodec = a->Codec;
      choice.AudioCodecID = a->Id;
      return f.get();
    }
  }
  return nullptr;
}

// A picture is stored as the first video stream of the item, which is why its size, pixel format
// and rotation are read from there.
const CDevicesFormat* CDevices::FindNativeFormatImage(const CDBDevice& device, const CDBItemFile& item,
                                                      const CDBStream*& image, CDevicesFormatChoice& choice) const {
  const CDevice* definition = device.Definition;
  if (!definition || item.VideoStreams.empty()) return nullptr;
  const CDBStream* p = item.VideoStreams.front().get();
  for (const auto& f : definition->ImageFormats) {
    for (const auto& i : f->ImageCodecs) {
      if (!image) image = p;
      if (!SameName(f->Format, item.ContainerName)) continue;
      if ((i->Width > 0 && i->Width < p->Width) || (i->Height > 0 && i->Height < p->Height)) continue;
      if (i->MaxBitsPerPixel > 0 && i->MaxBitsPerPixel < p->BitsPerPixel) continue;
      // A pixel format of -1 and an entry without a list both skip this test.
      if (p->PixelFormat != -1 && !i->PixelFormats.empty() &&
          !ValueListAccepts(i->PixelFormats, p->PixelFormat, choice.PixelFormat))
        continue;
      // A picture with a rotation above 1 can go out unchanged only to a device that turns images
      // itself.
      if (p->Rotation > 1 && !definition->CanRotateImages) continue;
      // Flags above 0 must be equal to those of the picture, not merely contained in them.
      if (f->Flags > 0 && f->Flags != p->Flags) continue;
      image = p;
      choice.ImageCodec = i->Codec;
      choice.ImageCodecID = i->Id;
      choice.ImageWidth = i->Width;
      choice.ImageHeight = i->Height;
      choice.ImageMaxBitsPerPixel = i->MaxBitsPerPixel;
      return f.get();
    }
  }
  return nullptr;
}
