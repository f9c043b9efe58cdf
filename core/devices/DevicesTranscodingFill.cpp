// Filling the format choice for a conversion into one target format.
#include <algorithm>

#include "common/StringUtils.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/devices/Devices.h"
#include "core/devices/DevicesLanguages.h"
#include "core/library/DBForcedFile.h"
#include "kit/LogManager.h"

namespace {

constexpr int kSubtypeDvdTitle = 12;
constexpr int kSystemNtsc = 2;
constexpr int kLargestValue = 268435455;

bool SameName(std::string_view a, std::string_view b) { return vxm::EqualsNoCase(a, b); }

// An empty forced id lets through every entry that can encode; otherwise the id must match,
// whatever the case of its letters.
bool Eligible(const CDevicesCodec& c, const std::string& forcedId) {
  return c.Encode && (forcedId.empty() || SameName(c.Id, forcedId));
}

// Widened before multiplying, since a limit of 2097152 or more would overflow 32 bits. A setting
// of 8000 gives 8192000.
int64_t DeviceLimit(const CDBDevice& device) { return static_cast<int64_t>(device.MaximumBitrate) * 1024; }

// An empty list gives 0, which ChooseBitrate takes as "no upper limit".
int Largest(const std::vector<int>& list) { return list.empty() ? 0 : *std::max_element(list.begin(), list.end()); }

// The video stream's display ratio is the one an aspect code forces.
bool HasAspect(const CDBStream& v, int code) {
  // An unlisted code matches no stream, so forcing one makes FillVideoStream give up the copy.
  switch (code) {
    case 1: return v.AspectRatioNum == 16 && v.AspectRatioDen == 9;
    case 4: return v.AspectRatioNum == 5 && v.AspectRatioDen == 3;
    case 5: return v.AspectRatioNum == 4 && v.AspectRatioDen == 3;
    default: return false;
  }
}

// Steps 2 to 4 of the rate rules: the target video bitrate.
void ChooseBitrate(const CDevicesCodecVideo& c, const CDBStream& v, int sb, CDevicesFormatChoice& choice) {
  // `sb` is the source bitrate. A result of 0 means that no target bitrate is set, which is the
  // usual outcome for a copy.
  const int maxB = Largest(c.Bitrates);
  choice.Bitrate = ValueListPick(c.Bitrates, sb);
  if (choice.Bitrate == 0) choice.Bitrate = sb;
  if (!choice.CopyVideo || choice.Bitrate < 1) {
    // For an encode, the entry's default wins whenever it has one. Without it, a source above the
    // list gets the largest value: 8000000 against a list ending at 4000000 gives 4000000.
    if (maxB > 0 && maxB < sb) choice.Bitrate = c.DefaultBitrate > 0 ? c.DefaultBitrate : maxB;
    if (c.DefaultBitrate > 0) choice.Bitrate = c.DefaultBitrate;
  } else if (maxB < 1 || sb <= maxB) {
    // A pick below the stream's own bitrate means that the entry does not take the stream as it
    // is, so it is encoded at the picked rate. Otherwise the copy stands and needs no target.
    if (choice.Bitrate < v.Bitrate)
      choice.CopyVideo = false;
    else
      choice.Bitrate = 0;
    if (c.Bitrates.size() < 2 && choice.Bitrate <= maxB) choice.Bitrate = 0;
  } else {
    // The source exceeds the largest listed bitrate, so it cannot be copied even though the codec
    // matches.
    choice.CopyVideo = false;
    choice.Bitrate = c.DefaultBitrate > 0 ? c.DefaultBitrate : maxB;
  }
}

// Steps 7 and 8: the picture size from the codec entry, then from the device.
void ChooseSize(const CDevicesCodecVideo& c, const CDBStream& v, const CDBDevice& device,
                CDevicesFormatChoice& choice) {
  // Only a size smaller than the source in width or height ends the copy; one that leaves the
  // picture as it is does not.
  auto scale = [&](int maxWidth, int maxHeight) {
    CDBFuncs::ScaleToFit(v.Width, v.Height, maxWidth, maxHeight, choice.Width, choice.Height);
    if (choice.Width < v.Width || choice.Height < v.Height) choice.CopyVideo = false;
  };
  const bool width = c.Width > 0;
  const bool height = c.Height > 0;
  // With a single limit the picture is scaled to it. With both, a source that exceeds either gets
  // exactly the entry's size: 1920x800 against 1280x720 becomes 1280x720. With neither, the entry
  // has no say in the size.
  if (width != height) {
    scale(c.Width, c.Height);
  } else if (width && (v.Width > c.Width || v.Height > c.Height)) {
    choice.Width = c.Width;
    choice.Height = c.Height;
    choice.CopyVideo = false;
  }
  if (device.MaximumWidth > 0 || device.MaximumHeight > 0) scale(device.MaximumWidth, device.MaximumHeight);
}

// Step 12: level and profile limits of a copy.
void CheckCopyLimits(const CDevicesCodecVideo& c, const CDBStream& v, CDevicesFormatChoice& choice) {
  if (!choice.CopyVideo) return;
  if (c.Level >= 1 && v.Level > c.Level) {
    choice.CopyVideo = false;
    return;
  }
  // A stream level of 0 counts as unknown and passes the minimum. Limits of 0 in the entry are not
  // checked.
  if ((c.Profile > 0 && CDevices::PlainProfile(v) > c.Profile) ||
      (c.MinLevel > 0 && v.Level > 0 && v.Level < c.MinLevel))
    choice.CopyVideo = false;
}

// One video stream against one codec entry; true when the stream decides.
bool FillVideoStream(const CDevicesCodecVideo& c, const CDBStream& v, const CDBItemFile& item, const CDBDevice& device,
                     const CDBForcedFile& forced, CDevicesFormatChoice& choice) {
  // Streams without a bitrate of their own are judged by that of the whole file.
  const int sb = v.Bitrate > 0 ? v.Bitrate : item.Bitrate;
  // The only place in this function where the copy can be allowed. The later steps can only
  // withdraw it, so a new check must clear the flag and never set it.
  choice.CopyVideo = SameName(v.Codec, c.Codec) && !forced.IsRemuxing;
  ChooseBitrate(c, v, sb, choice);
  // A source exactly at the limit is encoded too. The cast cannot overflow, because the limit is
  // at most `sb`, which is an int.
  if (device.MaximumBitrate > 0 && DeviceLimit(device) <= sb) {
    choice.Bitrate = static_cast<int>(DeviceLimit(device));
    choice.CopyVideo = false;
  }
  const int picked = ValueListPick(c.Framerates, v.Framerate);
  // A forced rate can only lower the source's. Rates are in thousandths: forced 25000 turns a
  // 50000 source into 25000, while a 23976 source keeps the value picked from the entry.
  choice.Framerate = forced.FrameRate < 1 || v.Framerate < forced.FrameRate ? picked : forced.FrameRate;
  // A DVD title ignores both and takes the rate of the entry's television system.
  if (item.Subtype == kSubtypeDvdTitle) choice.Framerate = c.System == kSystemNtsc ? 29970 : 25000;
  ChooseSize(c, v, device, choice);
  choice.MaxBitsPerPixel = c.MaxBitsPerPixel;
  choice.Level = c.Level;
  choice.Profile = c.Profile;
  if (forced.AspectRatio != 0 && !HasAspect(v, forced.AspectRatio)) {
    choice.CopyVideo = false;
    choice.AspectRatio = forced.AspectRatio;
  }
  choice.Upscale = forced.Upscale;
  CheckCopyLimits(c, v, choice);
  // The minimum never exceeds the device's own limit. With a minimum of 4000000 and a device
  // setting of 2000, the limit of 2048000 becomes the floor.
  if (!choice.CopyVideo && c.MinBitrate > 0) {
    int64_t minimum = c.MinBitrate;
    if (device.MaximumBitrate > 0 && DeviceLimit(device) < minimum) minimum = DeviceLimit(device);
    choice.Bitrate = static_cast<int>(std::max<int64_t>(choice.Bitrate, minimum));
  }
  // A positive index names the stream to use, and -1 means no video, so the codec names are
  // emptied as well. Any other value selects the stream at hand.
  if (forced.VideoIndex > 0 || forced.VideoIndex == -1) {
    choice.VideoStreamID = forced.VideoIndex;
    if (forced.VideoIndex == -1) {
      choice.VideoCodec.clear();
      choice.VideoCodecID.clear();
    }
  } else {
    choice.VideoStreamID = v.ID;
    choice.VideoStreamIndex = v.StreamIndex;
  }
  // Tags are compared only if the entry lists some and the stream has one.
  if (!c.Tags.empty() && v.FourCCTag != 0 && std::find(c.Tags.begin(), c.Tags.end(), v.FourCCTag) == c.Tags.end())
    choice.CopyVideo = false;
  choice.VideoTag = c.DefaultTag;
  // A system of 0 on either side fits everything. On a mismatch, false makes FillVideoChoice go on
  // to the next stream or entry, which overwrites these values; if none follows, they remain as
  // the answer.
  if (forced.DeviceSystem == 0 || c.System == 0 || c.System == forced.DeviceSystem) return true;
  choice.CopyVideo = false;
  return false;
}

void SetAudioStream(const CDBStream& s, const CDBForcedFile& forced, CDevicesFormatChoice& choice) {
  if (forced.AudioIndex > 0 || forced.AudioIndex == -1) {
    choice.AudioStreamID = forced.AudioIndex;
    if (forced.AudioIndex == -1) {
      choice.AudioCodec.clear();
      choice.AudioCodecID.clear();
    }
  } else {
    choice.AudioStreamID = s.ID;
    choice.AudioStreamIndex = s.StreamIndex;
  }
  // Turns the video bitrate into the total, for example 4000000 + 192000 = 4192000, while 0 stays
  // "no target". It must run after the video is filled and once per choice, or the audio would be
  // counted twice.
  if (choice.Bitrate > 0) choice.Bitrate += choice.AudioBitrate;
}

void FillAudio(const CDevicesCodecAudio& a, const CDBStream& s, int channels, bool copy, const CDBForcedFile& forced,
               CDevicesFormatChoice& choice) {
  choice.AudioCodec = a.Codec;
  choice.AudioCodecID = a.Id;
  choice.AudioBitrate = ValueListPick(a.Bitrates, s.Bitrate);
  choice.Samplerate = ValueListPick(a.Samplerates, s.Samplerate);
  choice.Channels = channels;
  // The stream is copied only if the entry's bitrate list leaves its bitrate unchanged.
  choice.CopyAudio = copy && !forced.IsRemuxing && choice.AudioBitrate == s.Bitrate;
  SetAudioStream(s, forced, choice);
}

// The first eligible entry with a stream of its own codec (in `language`
// when given) whose channel count it keeps: filled for copying.
bool FillAudioCopy(const CDevicesFormat& f, const CDBItemFile& item, std::string_view language,
                   const CDBForcedFile& forced, CDevicesFormatChoice& choice) {
  for (const auto& a : f.AudioCodecs) {
    if (!Eligible(*a, forced.AudioCodecID)) continue;
    for (const auto& s : item.AudioStreams) {
      if (!SameName(s->Codec, a->Codec)) continue;
      // A stream without a language fits any wanted language.
      if (!language.empty() && !s->StreamLanguage.empty() && !SameName(s->StreamLanguage, language)) continue;
      // Leaves this entry for the next one; the item's further streams are not tried against it.
      if (ValueListPick(a->Channels, s->Channels) != s->Channels) break;
      FillAudio(*a, *s, s->Channels, true, forced, choice);
      return true;
    }
  }
  return false;
}

}  // namespace

// `result` is set only if the video can be copied, and the caller must pass it in as null. The
// first entry that decides on a stream ends the search, even if that means encoding. The audio is
// filled afterwards, because it adds its bitrate to the video's.
void CDevices::FillVideoChoice(const CDevicesFormat& format, const CDBItemFile& item, CDevicesFormatChoice& choice,
                               const CDevicesFormat*& result, const CDBDevice& device, CDBForcedFile& forced) {
  for (const auto& c : format.VideoCodecs) {
    if (!Eligible(*c, forced.VideoCodecID)) continue;
    choice.VideoCodec = c->Codec;
    choice.VideoCodecID = c->Id;
    bool decided = false;
    for (const auto& v : item.VideoStreams)
      if ((decided = FillVideoStream(*c, *v, item, device, forced, choice))) break;
    if (choice.CopyVideo) {
      result = &format;
      break;
    }
    if (decided) break;
  }

  const std::vector<std::string> languages = vxm::LanguageList(device.TranscodingLanguage);
  bool done = false;
  // For the languages de and en the order is: copy de, copy en, encode de, encode en, copy any,
  // encode any. A wanted language thus outranks a copy in another one, and `done` stops at the
  // first success.
  for (size_t i = 0; i < languages.size() && !done; ++i) done = FillAudioCopy(format, item, languages[i], forced, choice);
  for (size_t i = 0; i < languages.size() && !done; ++i)
    done = FillAudioChoice(format, item, choice, languages[i], false, forced);
  if (!done) done = FillAudioCopy(format, item, {}, forced, choice);
  if (!done) FillAudioChoice(format, item, choice, {}, false, forced);

  if (forced.SubtitleIndex > 0) {
    choice.SubtitleCodec = forced.SubtitleCodecID;
    choice.SubtitleStreamID = forced.SubtitleIndex;
  }
}

// With `sameCodec` false, the first eligible entry takes the first stream of the language, with
// the channel count fitted to the entry, and the audio is encoded. Returns false, with `choice`
// untouched, if no pair fits.
bool CDevices::FillAudioChoice(const CDevicesFormat& format, const CDBItemFile& item, CDevicesFormatChoice& choice,
                               std::string_view language, bool sameCodec, const CDBForcedFile& forced) {
  for (const auto& a : format.AudioCodecs) {
    if (!Eligible(*a, forced.AudioCodecID)) continue;
    for (const auto& s : item.AudioStreams) {
      if (sameCodec && !SameName(s->Codec, a->Codec)) continue;
      if (!language.empty() && !s->StreamLanguage.empty() && !SameName(s->StreamLanguage, language)) continue;
      const int channels = ValueListPick(a->Channels, s->Channels);
      if (sameCodec && channels != s->Channels) break;
      FillAudio(*a, *s, channels, sameCodec, forced, choice);
      return true;
    }
  }
  return false;
}

void CDevices::FillAudioOnlyChoice(const CDevicesFormat& format, const CDBItemFile& item,
                                   CDevicesFormatChoice& choice, const CDBForcedFile& forced) {
  const CDevicesCodecAudio* a = nullptr;
  for (const auto& entry : format.AudioCodecs)
    if (!a && Eligible(*entry, forced.AudioCodecID)) a = entry.get();
  // Without an eligible entry `choice` stays as it was.
  if (!a) return;
  choice.AudioCodec = a->Codec;
  choice.AudioCodecID = a->Id;
  const bool pcm = SameName(a->Codec, "pcm_s16be") || SameName(a->Codec, "pcm_s16le");
  for (const auto& s : item.AudioStreams) {
    // A stream without a bitrate of its own (FLAC) is the file's sound.
    const int bitrate = s->Bitrate > 0 ? s->Bitrate : item.Bitrate;
    // PCM asks the lists for the largest value instead of the source's, so its settings do not
    // depend on the source.
    choice.AudioBitrate = ValueListPick(a->Bitrates, pcm ? kLargestValue : bitrate);
    choice.Samplerate = ValueListPick(a->Samplerates, pcm ? kLargestValue : s->Samplerate);
    choice.Channels = ValueListPick(a->Channels, pcm ? kLargestValue : s->Channels);
    choice.AudioStreamID = s->ID;
    choice.AudioStreamIndex = s->StreamIndex;
  }
}

void CDevices::FillImageChoice(const CDevicesFormat& format, const CDBItemFile& item, CDevicesFormatChoice& choice,
                               const CDBForcedFile& forced) {
  // Only the first video stream counts as the picture; an item without one keeps the pixel format
  // at -1.
  const CDBStream* p = item.VideoStreams.empty() ? nullptr : item.VideoStreams.front().get();
  // There is no stop at a match, so the last eligible entry decides.
  for (const auto& i : format.ImageCodecs) {
    if (!Eligible(*i, forced.VideoCodecID)) continue;
    choice.ImageCodec = i->Codec;
    choice.ImageCodecID = i->Id;
    choice.ImageWidth = i->Width;
    choice.ImageHeight = i->Height;
    choice.ImageMaxBitsPerPixel = i->MaxBitsPerPixel;
    choice.ImageMinWidth = i->MinWidth;
    choice.ImageMinHeight = i->MinHeight;
    choice.ImageExact = i->Exact;
    choice.ImageBackground = i->Background;
    // Reset for each entry, or the pixel format of an earlier one would remain.
    choice.PixelFormat = -1;
    if (!p || i->PixelFormats.empty()) continue;
    const std::vector<int>& list = i->PixelFormats;
    // A single value is an upper bound: with 5 listed, 3 stays 3 and 7 becomes 5. Several values
    // are an exact set whose first member is the fallback: with 2 and 4 listed, 4 stays and 3
    // becomes 2.
    if (list.size() == 1)
      choice.PixelFormat = p->PixelFormat <= list.front() ? p->PixelFormat : list.front();
    else
      choice.PixelFormat = std::find(list.begin(), list.end(), p->PixelFormat) != list.end() ? p->PixelFormat : list.front();
  }
}
