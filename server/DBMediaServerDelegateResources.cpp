// Resources per device: the file itself or a converted form, announced with
// the protocolInfo, sizes and URLs the client's definition asks for.
#include <sys/stat.h>

#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/devices/Devices.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/DBObjectID.h"
#include "core/library/ItemTypes.h"
#include "core/library/TranscodedOutputs.h"
#include "kit/LogManager.h"
#include "server/DBMediaServerDelegate.h"
#include "server/MediaObjectText.h"
#include "server/MediaTimeSeek.h"

namespace {

// Turns a library file, or a folder's picture, into the resource entries a device is shown:
// protocolInfo, size, duration, resolution and URL. The builders for video, audio and images ask
// m_devices for a format, which also says whether the file goes out as it is (native) or
// converted. Source values are filled in first and then overwritten by what the conversion
// delivers. The kind must be settled before the protocolInfo, the item ID and any output look-up,
// because all of them are made from it. Page settings are shared across calls and remember folder
// checks, the host and protocolInfo texts.
constexpr int kKindConvertedMusic = 40, kKindConvertedVideo = 41, kKindConvertedPicture = 42;
constexpr int kKindLiveStream = 60;
constexpr int kDvdTitle = 12;
constexpr int kTypeSharp = 9;
constexpr int64_t kDefaultMaxMedia = 17179869184LL;  // 16 GiB
constexpr int64_t kDefaultMaxPicture = 163840000;
constexpr int64_t kDefaultMaxThumbnail = 32000;
// In microseconds, like the durations it is compared with: 160000000000 / 1000000 = 160000
// seconds, about 44 hours. Live streams are announced with it, and PCM sizes are not computed from
// it upwards.
constexpr int64_t kLongDuration = 160000000000LL;

// These are the modes for which SizeByMode can answer with the maximum, so the two must change
// together. Mode 7 gets there only when the output has no known size.
bool IsMaximumMode(int mode) { return mode == 2 || mode == 4 || mode == 5 || mode == 7; }

// The size announced for a converted resource under a size mode; `current()`,
// the converted output's size (a file look-up), is asked only by the modes that use it.
template <class Current>
int64_t SizeByMode(int mode, const Current& current, int64_t maximum, int64_t defaultMaximum, int64_t source) {
  // In mode 7 an output of 5000 bytes gives 5000, and even 0 counts as known. With current() at -1
  // it falls through to the maximum, and a maximum below 1 gives way to the default.
  switch (mode) {
    case 1: case 3: case 6: return current();
    case 7: if (const int64_t size = current(); size >= 0) return size; [[fallthrough]];
    case 2: case 4: case 5: return maximum >= 1 ? maximum : defaultMaximum;
    default: return source;
  }
}

// A conversion's size: by the modes that say how to announce it; for any
// other mode the output's own size once it exists (never the source's), else unknown.
template <class Current>
int64_t ConvertedSize(int mode, const Current& current, int64_t maximum) {
  // The -1 passed as source is never returned, since each mode from 1 to 7 has its own case in
  // SizeByMode.
  return mode >= 1 && mode <= 7 ? SizeByMode(mode, current, maximum, kDefaultMaxMedia, -1) : current();
}

// The television system of a picture: PAL (1) at 25 or 50 frames a second,
// NTSC (2) at 29.97, 30, 59.94 or 60; else by its lines (576 or 480); 0 when
// neither tells.
int PictureSystem(const CDBStream& picture) {
  // Framerate is in thousandths, and adding 500 rounds to the nearest whole rate: 29970 becomes
  // 30470 / 1000 = 30, and 59940 becomes 60. A rate of 23976 becomes 24, which decides nothing, so
  // the height is asked next.
  const int rate = (picture.Framerate + 500) / 1000;
  if (rate == 25 || rate == 50) return 1;
  if (rate == 30 || rate == 60) return 2;
  // Half heights count too, so a 352x288 picture with an undecided rate is system 1.
  if (picture.Height == 576 || picture.Height == 288) return 1;
  if (picture.Height == 480 || picture.Height == 240) return 2;
  return 0;
}

// Zeros in Systems are empty entries, so system 0, the "neither tells" of PictureSystem, is never
// listed.
bool Lists(const CDevice& definition, int system) {
  for (int listed : definition.Systems)
    if (listed != 0 && listed == system) return true;
  return false;
}

// Video of 1080 lines is often coded in blocks of 16 lines, which makes 1088 (68 x 16). A
// 1920x1088 picture is therefore announced as 1920x1080.
std::string Resolution(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height == 1088 ? 1080 : height);
}

// Bits per sample, channels and rate of the source's audio stream. An audio
// stream's BitsPerPixel holds the depth its samples were coded with (0: unknown).
void SourceAudio(CMediaResource& res, const CDBStream* audio) {
  // Without a stream, -1 is passed as the sample format, and channels and rate become 0.
  res.bitsPerSample = CDBFuncs::GetBitsPerSample(audio ? audio->SampleFormat : -1);
  // The coded depth can only lower the value: 24-bit audio held in 32-bit samples is announced as
  // 24. A coded depth of 0 leaves the sample format's bits alone.
  if (audio && res.bitsPerSample > 0 && audio->BitsPerPixel > 0 && audio->BitsPerPixel < res.bitsPerSample)
    res.bitsPerSample = audio->BitsPerPixel;
  res.nrAudioChannels = audio ? audio->Channels : 0;
  res.sampleFrequency = audio ? audio->Samplerate : 0;
}

// The uncompressed audio containers whose size follows from the duration.
int PcmBits(const std::string& container) {
  static constexpr struct {
    const char* be;
    const char* le;
    int bits;
  } kPcm[] = {{"s16be", "s16le", 16}, {"s24be", "s24le", 24}, {"s32be", "s32le", 32}};
  // The result 0 means "not one of these", and BuildAudio then falls back to the size modes.
  for (const auto& entry : kPcm) {
    if (vxm::EqualsNoCase(container, entry.be) || vxm::EqualsNoCase(container, entry.le))
      return entry.bits;
  }
  return 0;
}

// The system's entry of the format's DLNA profiles; 0 when it has none.
size_t ProfilePosition(const CDevicesFormat* format, const CDevice& definition, int system) {
  // Systems and DlnaProfiles are parallel: entry n of one belongs to entry n of the other. The
  // search ends at the first match, and a match with an empty profile gives 0, so the caller uses
  // the general profile at position 0.
  for (size_t n = 0; system != 0 && n < CDevice::kMaxSystems; ++n) {
    if (definition.Systems[n] == system)
      return format && !format->DlnaProfiles[n].empty() ? n : 0;
  }
  return 0;
}

// ";DLNA.ORG_FLAGS=" with the eight hex digits of `flags`, 24 zeros and ';'.
void AppendFlags(std::string& out, uint32_t flags) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += ";DLNA.ORG_FLAGS=";
  // The highest four bits come first, so 0x21100000 is written as "21100000".
  for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(flags >> shift) & 0xF];
  out.append(24, '0');
  out += ';';
}

// "http-get:*:" with the format's type and DLNA field.
std::string FormatProtocolInfo(const CDevicesFormat& format, const CDBDevice& device, bool native, int kind,
                               int system) {
  std::string text;
  text.reserve(160);
  text += "http-get:*:";
  text += format.Mime;
  text += ':';
  CDBMediaServerDelegate::AppendDlnaProtocolInfo(text, &format, device, native, kind, system);
  return text;
}

// The same, made once per answer.
const std::string& PageProtocolInfo(const CDBMediaServerDelegate::CPageSettings& settings,
                                    const CDevicesFormat& format, const CDBDevice& device, bool native, int kind,
                                    int system) {
  // A text is made once per answer and then reused, so anything new that FormatProtocolInfo comes
  // to depend on must also be passed to ProtocolInfo, or resources that differ could share a text.
  return settings.ProtocolInfo(&format, &device, native, kind, system,
                               [&] { return FormatProtocolInfo(format, device, native, kind, system); });
}

}  // namespace

std::string CDBMediaServerDelegate::BuildDlnaProtocolInfo(const CDevicesFormat* format, const CDBDevice& device,
                                                          bool native, int kind, int system) {
  std::string field;
  AppendDlnaProtocolInfo(field, format, device, native, kind, system);
  return field;
}

// Appends to `out` without clearing it, so that FormatProtocolInfo can write straight behind the
// MIME type. A device without a definition, or one whose definition has DlnaPi off, gets just "*".
void CDBMediaServerDelegate::AppendDlnaProtocolInfo(std::string& out, const CDevicesFormat* format,
                                                    const CDBDevice& device, bool native, int kind, int system) {
  const CDevice* definition = device.Definition;
  if (!definition || !definition->DlnaPi) {
    out += '*';
    return;
  }
  // The 12 here is a kind; kDvdTitle has the same number but is compared with a file's Subtype.
  const bool picture = kind == 12 || kind == 13 || kind == kKindConvertedPicture;
  const bool side = kind == 14 || kind == 15;
  // Pictures are offered with byte seeking whatever the definition's SeekBytes says.
  const int bytes = picture || definition->SeekBytes ? 1 : 0;
  // Time seeking is offered only where the cut answer decodes: the file itself in an MPEG stream.
  const int time = !picture && definition->SeekTime && native && format && CMediaTimeSeek::CutDecodes(format->Format) ? 1 : 0;
  const int ci = !native && definition->DlnaCi ? 1 : 0;
  if (!definition->DlnaSeekOnly) {
    const size_t position = ProfilePosition(format, *definition, system);
    if (format && !format->DlnaProfiles[position].empty()) {
      out += "DLNA.ORG_PN=";
      out += format->DlnaProfiles[position];
      out += ';';
    }
  }
  // The first digit stands for time seeking and the second for byte ranges: "01" is bytes only,
  // "11" is both.
  out += "DLNA.ORG_OP=";
  out += time ? '1' : '0';
  out += bytes ? '1' : '0';
  if (!definition->DlnaSeekOnly) {
    out += ";DLNA.ORG_CI=";
    out += ci ? '1' : '0';
  }
  // Flags given by the format are written as they stand and win over the computed ones, so the
  // time, byte and conversion choices above do not alter them.
  if (format && !format->DlnaFlags.empty()) {
    out += ";DLNA.ORG_FLAGS=";
    out += format->DlnaFlags;
  } else if (definition->DlnaFlags) {
    // A native video with byte seeking only gives 0x00100000 | 0x01000000 | 0x20000000 =
    // 0x21100000, and time seeking makes it 0x61100000. The last three bits must follow the same
    // variables as the OP and CI digits, so that the field does not contradict itself.
    uint32_t flags = 0x00100000;
    if (side)
      flags |= definition->Type == 2 ? 0x00800000 : 0x00400000;
    else
      flags |= picture ? 0x00800000 : 0x01000000;
    flags |= (ci ? 0x04000000u : 0u) | (bytes ? 0x20000000u : 0u) | (time ? 0x40000000u : 0u);
    AppendFlags(out, flags);
  }
}

// The folder is looked up on first use and then kept. A configuration that cannot be opened is
// kept as an empty string, so it is not tried again by these settings, and OutputSize then builds
// no path.
const std::string& CDBMediaServerDelegate::CPageSettings::TranscodingFolder() const {
  if (!m_transcodingFolder) {
    CDBConfig* config = CDBConfig::GetDB(true, false);
    if (!config || !config->IsOpen())
      m_transcodingFolder = std::string();
    else
      m_transcodingFolder = m_facts ? m_facts->TranscodingFolder(*config) : config->GetPathToTranscoding();
  }
  return *m_transcodingFolder;
}

// The first request's value is kept and later arguments are ignored, so one settings object must
// serve one request only.
const std::string& CDBMediaServerDelegate::CPageSettings::HostPort(const CHttpRequest& request) const {
  if (!m_hostPort) m_hostPort = CMediaObjectText::HostPort(request);
  return *m_hostPort;
}

// Missing folders are remembered as well as present ones, so a folder created later is not seen
// through the same settings object. This spares a file look-up per item when a format has no
// outputs yet.
bool CDBMediaServerDelegate::CPageSettings::OutputFolderExists(const std::string& folder) const {
  for (const auto& [name, exists] : m_outputFolders) {
    if (name == folder)
      return exists;
  }
  // A plain file of that name does not count as a folder.
  struct stat info {};
  const bool exists = stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  m_outputFolders.emplace_back(folder, exists);
  return exists;
}

// Gives the finished output's size in bytes, or -1 when there is none or its length is not final.
// ConvertedSize and SizeByMode pass the -1 on or replace it with a maximum, depending on the mode.
// If m_outputPath is set, it supplies the path and no folder is checked here.
int64_t CDBMediaServerDelegate::OutputSize(int kind, const CDBItemFile& file, const CDevicesFormat& format,
                                           const CDevicesFormatChoice& choice, const CPageSettings& settings) {
  std::string path;
  if (m_outputPath) {
    path = m_outputPath(kind, file, format, choice);
  } else {
    // The output of file 57 for kind 41 is looked for as "57-41." plus the kind's extension, in
    // the format's folder. This must match the name the conversion writes, or the output counts as
    // not made.
    const std::string name = m_devices.GetFolderName(kind, &format, choice, true);
    const std::string folder = name.empty() || settings.TranscodingFolder().empty()
                                   ? std::string()
                                   : settings.TranscodingFolder() + name + "/";
    // Nothing of a format is made yet: its folder is missing, and one look serves the page.
    if (!folder.empty() && settings.OutputFolderExists(folder))
      path = folder + std::to_string(file.ID) + "-" + std::to_string(kind) + "." +
             std::string(CTranscodedOutputs::ExtensionOfKind(kind));
  }
  // It stays false when no path was built. It is `found`, not the size, that decides, so an
  // existing empty file gives 0 and not -1.
  bool found = false;
  const int64_t size = path.empty() ? 0 : CDBFuncs::GetFileSize(path, found);
  if (!found) return -1;
  // An output that its job still writes is not yet as long as what its URL will send.
  if (kind == kKindConvertedMusic || kind == kKindConvertedVideo) {
    // Only music and video pay for this database look-up. If the helper database is not open, the
    // size on disk is taken as final.
    CDBHelper* helper = CDBHelper::GetDB(true);
    if (helper && helper->IsOpen() && helper->GetTranscodingIDByPath(path) > 0) return -1;
  }
  return size;
}

// Adds at most one resource, for the system in forced.DeviceSystem. On return, `bySystem` tells
// the caller whether the format has profiles for single systems, and forced.DeviceSystem may have
// been changed to the file's own. The device must have a Definition, as it is used without a
// check.
void CDBMediaServerDelegate::BuildVideo(CVXMMediaItem& item, const std::string& base, const CDBItemFile& file,
                                        int64_t duration, const CDBDevice& device, CDBObjectID& objectId,
                                        CDBForcedFile& forced, std::string& extension, bool& bySystem,
                                        const CPageSettings& settings) {
  if (file.VideoStreams.empty()) {
    LOG_VXMM(LOG_SEVERE, "No video streams found in file: %s", file.Path.c_str());
    return;
  }
  const CDevice& definition = *device.Definition;
  bool native = false;
  const CDBStream *video = nullptr, *audio = nullptr;
  CDevicesFormatChoice choice;
  const CDevicesFormat* format = m_devices.GetFormatVideo(device, file, native, video, audio, choice, forced);
  // A DVD title is treated as converted whatever the format search reported, so it gets the
  // converted kind, extension and size.
  if (file.Subtype == kDvdTitle)
    native = false;
  // Having no format is an error only for a device with transcoding. Other devices are offered the
  // file as it is, provided a stream was picked.
  if (!format && device.DeviceTranscoding) {
    LOG_VXMM(LOG_SEVERE, "No suitable video format found for pItem: %lld (device: %lld)",
             static_cast<long long>(file.ID), static_cast<long long>(device.ID));
    return;
  }
  if (!format && !video)
    return;
  item.classType = definition.ClassVideo;
  // If no stream was picked, the first one describes the picture; the check at the top ensures
  // that there is one.
  const CDBStream& picture = video ? *video : *file.VideoStreams.front();
  if (format) {
    // Position 0 is the general profile, so only positions from 1 up make the format one that
    // differs by system.
    for (size_t n = 1; n < CDevicesFormat::kMaxProfiles; ++n) bySystem |= !format->DlnaProfiles[n].empty();
  }
  // The file itself is of one system: it is offered once, under the profile of
  // its own system when the definition lists that one.
  if (format && native && bySystem) {
    // With region 0, a 25 fps file whose definition lists system 1 gets its resource only on the
    // call where forced.DeviceSystem is 1; other calls return with no resource added. With a
    // region set, the file's own system is taken at once.
    const int own = PictureSystem(picture);
    if (Lists(definition, own)) {
      if (device.DeviceRegion == 0 && own != forced.DeviceSystem)
        return;  // the walk over the systems reaches the file's own
      forced.DeviceSystem = own;
    }
    // One resource is enough for the file itself, so the caller must not see it as differing by
    // system.
    bySystem = false;
  }
  CMediaResource& res = item.resources.emplace_back();
  int kind = file.Type;
  res.size = file.FileSize;
  // Stream and file bitrates are in bits per second, the resource's in bytes: 8000000 becomes
  // 1000000.
  res.bitrate = file.Bitrate / 8;
  SourceAudio(res, audio);
  res.colorDepth = picture.BitsPerPixel;
  int width = picture.Width, height = picture.Height;
  if (!format) {
    res.videoCodec = picture.Codec;
    res.audioCodec = audio ? audio->Codec : std::string();
    res.protocolInfo = "http-get:*:" + CDevices::GetMime(file.ContainerName) + ":*";
    extension = file.ExtensionName;
  } else {
    if (!native) {
      // What the conversion delivers, as its command line makes it.
      kind = kKindConvertedVideo;
      // A copied stream keeps its source bitrate; a re-encoded one has the chosen bitrate. Video
      // at 4000000 and audio at 192000 give 4192000 / 8 = 524000 bytes a second. If the video rate
      // is unknown, the file's own bitrate stays.
      const int videoBitrate = choice.CopyVideo ? picture.Bitrate : choice.Bitrate;
      const int audioBitrate = !audio ? 0 : choice.CopyAudio ? audio->Bitrate : choice.AudioBitrate;
      if (videoBitrate > 0) res.bitrate = (static_cast<int64_t>(videoBitrate) + audioBitrate) / 8;
      if (!choice.CopyAudio && choice.Channels > 0) res.nrAudioChannels = choice.Channels;
      if (!choice.CopyAudio && choice.Samplerate > 0) res.sampleFrequency = choice.Samplerate;
      if (!choice.CopyAudio) res.bitsPerSample = -1;  // the new audio is compressed
      if (choice.MaxBitsPerPixel > 0) res.colorDepth = choice.MaxBitsPerPixel;
      CTranscoder::OutputPictureSize(choice, file, picture.Width, picture.Height, width, height);
      const int mode = definition.SizeTrickVideo;
      // Captures `kind` by reference, so it must run after the kind is set to the converted one.
      // The look-up happens only if the size mode asks for it.
      const auto outputSize = [&] { return OutputSize(kind, file, *format, choice, settings); };
      res.size = ConvertedSize(mode, outputSize, definition.MaxSizeVideo);
      // DynSize replaces the maximum with an estimate: 524000 bytes a second over 3600000000
      // microseconds gives 1886400000 bytes. Multiplying before dividing keeps the fractions of a
      // second.
      if (IsMaximumMode(mode) && format->DynSize && res.bitrate > 0 && duration > 0)
        res.size = res.bitrate * duration / 1000000;
    } else if (file.Type == kKindLiveStream) {
      // A live stream has no output file to measure, so the modes that want the real size announce
      // -1 and mode 7 goes straight to the maximum.
      const int mode = definition.SizeTrickVideo;
      res.size = (mode == 1 || mode == 3 || mode == 6) ? -1
                 : IsMaximumMode(mode) ? (definition.MaxSizeVideo >= 1 ? definition.MaxSizeVideo : kDefaultMaxMedia)
                                       : file.FileSize;
      duration = kLongDuration;
    }
    res.videoCodec = choice.VideoCodec;
    res.audioCodec = choice.AudioCodec;
    // Kind and system must be final here, as both shape the text and the item ID below.
    res.protocolInfo = PageProtocolInfo(settings, *format, device, native, kind, forced.DeviceSystem);
    extension = native ? file.ExtensionName : CDevices::GetFileExtension(format->Format);
  }
  // Whole seconds, rounded down: 5999999 microseconds become 5.
  res.duration = duration / 1000000;
  res.resolution = Resolution(width, height);
  res.transformed = format && !native;
  std::string id;
  objectId.BuildItemID(id, file, kind, static_cast<uint32_t>(forced.DeviceSystem));
  res.uri = BuildResourceURL(base, id);
  if (definition.FileExt != 0 && !extension.empty()) {
    res.uri += '.';
    res.uri += extension;
  }
}

// Works like BuildVideo but without systems, so 0 is passed wherever a system is asked for. PCM
// outputs get a computed size; other conversions go by the size mode. The device must have a
// Definition.
void CDBMediaServerDelegate::BuildAudio(CVXMMediaItem& item, const std::string& base, const CDBItemFile& file,
                                        int64_t duration, const CDBDevice& device, CDBObjectID& objectId,
                                        CDBForcedFile& forced, std::string& extension,
                                        const CPageSettings& settings) {
  if (file.AudioStreams.empty()) {
    LOG_VXMM(LOG_SEVERE, "No audio streams found in file: %s", file.Path.c_str());
    return;
  }
  const CDevice& definition = *device.Definition;
  bool native = false;
  const CDBStream* audio = nullptr;
  CDevicesFormatChoice choice;
  const CDevicesFormat* format = m_devices.GetFormatAudio(device, file, native, audio, choice, forced);
  if (!format && device.DeviceTranscoding) {
    LOG_VXMM(LOG_SEVERE, "No suitable audio format found for pItem: %lld (device: %lld)",
             static_cast<long long>(file.ID), static_cast<long long>(device.ID));
    return;
  }
  if (!format && !audio)
    return;
  item.classType = definition.ClassAudio;
  CMediaResource& res = item.resources.emplace_back();
  int kind = file.Type;
  res.size = file.FileSize;
  res.bitrate = file.Bitrate / 8;
  const CDBStream& stream = audio ? *audio : *file.AudioStreams.front();
  // The source's values come first, because a conversion overrides channels and rate only when it
  // sets them, and the PCM sums below use whichever remain.
  SourceAudio(res, &stream);
  if (!format) {
    res.audioCodec = stream.Codec;
    res.protocolInfo = "http-get:*:" + CDevices::GetMime(file.ContainerName) + ":*";
    extension = file.ExtensionName;
  } else {
    if (!native) {
      // What the conversion makes, from its own settings: a compressed output
      // has no bits per sample and only the bitrate it is given.
      kind = kKindConvertedMusic;
      // The source's bitrate says nothing about the new audio, so an unset one becomes -1 instead
      // of keeping the file's.
      res.bitrate = choice.AudioBitrate > 0 ? choice.AudioBitrate / 8 : -1;
      res.bitsPerSample = -1;
      if (choice.Channels > 0) res.nrAudioChannels = choice.Channels;
      if (choice.Samplerate > 0) res.sampleFrequency = choice.Samplerate;
      const int bits = PcmBits(format->Format);
      if (bits > 0) {
        res.bitsPerSample = bits;
        // 44100 Hz, 2 channels and 16 bits give 176400 bytes a second. The cast keeps the product
        // in 64 bits.
        res.bitrate = static_cast<int64_t>(res.sampleFrequency) * res.nrAudioChannels * bits / 8;
      }
      if (bits > 0 && duration > 0 && duration < kLongDuration) {
        // Dividing first drops the part of a second: 180.5 seconds count as 180, which at 44100
        // Hz, 2 channels and 16 bits makes 31752000 bytes. No output has to exist for this, so the
        // size is known before the conversion runs.
        res.size = duration / 1000000 * res.sampleFrequency * res.nrAudioChannels * bits / 8;
      } else {
        const auto outputSize = [&] { return OutputSize(kind, file, *format, choice, settings); };
        res.size = ConvertedSize(definition.SizeTrickAudio, outputSize, definition.MaxSizeAudio);
      }
    }
    res.audioCodec = choice.AudioCodec;
    res.protocolInfo = PageProtocolInfo(settings, *format, device, native, kind, 0);
    extension = native ? file.ExtensionName : CDevices::GetFileExtension(format->Format);
  }
  res.duration = duration / 1000000;
  res.transformed = format && !native;
  std::string id;
  objectId.BuildItemID(id, file, kind, 0);
  res.uri = BuildResourceURL(base, id);
  if (definition.FileExt != 0 && !extension.empty()) {
    res.uri += '.';
    res.uri += extension;
  }
}

// Has no check for image streams, so without a picked stream the size starts at 0x0. Images carry
// no duration, bitrate or system. The device must have a Definition.
void CDBMediaServerDelegate::BuildImage(CVXMMediaItem& item, const std::string& base, const CDBItemFile& file,
                                        const CDBDevice& device, CDBObjectID& objectId, CDBForcedFile& forced,
                                        std::string& extension, const CPageSettings& settings) {
  const CDevice& definition = *device.Definition;
  bool native = false;
  const CDBStream* image = nullptr;
  CDevicesFormatChoice choice;
  const CDevicesFormat* format = m_devices.GetFormatImage(device, file, native, image, choice, forced);
  if (!format && device.DeviceTranscoding) {
    LOG_VXMM(LOG_SEVERE, "No suitable image format found for pItem: %lld (device: %lld)",
             static_cast<long long>(file.ID), static_cast<long long>(device.ID));
    return;
  }
  if (!format && !image)
    return;
  item.classType = definition.ClassImage;
  CMediaResource& res = item.resources.emplace_back();
  int kind = file.Type;
  res.size = file.FileSize;
  int width = image ? image->Width : 0, height = image ? image->Height : 0;
  if (!format) {
    res.protocolInfo = "http-get:*:" + CDevices::GetMime(file.ContainerName) + ":*";
    extension = file.ExtensionName;
  } else {
    if (!native) {
      kind = kKindConvertedPicture;
      // The announced resolution is that of the scaled picture, and only when the choice limits
      // both width and height; otherwise the source's size stays.
      if (choice.ImageWidth > 0 && choice.ImageHeight > 0)
        CDBFuncs::ScaleToFit(width, height, choice.ImageWidth, choice.ImageHeight, width, height);
      const auto outputSize = [&] { return OutputSize(kind, file, *format, choice, settings); };
      // Unlike ConvertedSize, this announces the source file's size for modes outside 1 to 7, even
      // though the picture is converted.
      res.size = SizeByMode(definition.SizeTrickImage, outputSize, definition.MaxSizeImage, kDefaultMaxPicture,
                            file.FileSize);
    }
    res.protocolInfo = PageProtocolInfo(settings, *format, device, native, kind, 0);
    extension = native ? file.ExtensionName : CDevices::GetFileExtension(format->Format);
  }
  res.resolution = Resolution(width, height);
  // Taken from the format choice, not from the image stream.
  res.colorDepth = choice.ImageMaxBitsPerPixel;
  res.transformed = format && !native;
  std::string id;
  objectId.BuildItemID(id, file, kind, 0);
  res.uri = BuildResourceURL(base, id);
  if (definition.FileExt != 0 && !extension.empty()) {
    res.uri += '.';
    res.uri += extension;
  }
}

// A thumbnail is announced as a conversion, so `native` is false throughout. A device without a
// fitting format simply gets none, and nothing is logged. It also fills the item's icon and album
// art, which share the resource's URL.
void CDBMediaServerDelegate::BuildThumbnail(CVXMMediaItem& item, const std::string& base, const CDBItemFile& file,
                                            const CDBDevice& device, CDBObjectID& objectId,
                                            const CPageSettings& settings) {
  const CDevice& definition = *device.Definition;
  CDevicesFormatChoice choice;
  CDBForcedFile forced;
  const CDevicesFormat* format = m_devices.FindTranscodingFormatImage(device, file, choice, true, forced, false);
  if (!format)
    return;
  CMediaResource& res = item.resources.emplace_back();
  if (!format->ImageCodecs.empty()) {
    const CDevicesCodecImage& codec = *format->ImageCodecs.front();
    // This is the format's picture size, not this file's picture scaled to fit, so the same
    // resolution is announced for different files.
    res.resolution = Resolution(codec.Width, codec.Height);
    res.colorDepth = codec.MaxBitsPerPixel;
  }
  res.protocolInfo = PageProtocolInfo(settings, *format, device, false, vxm::kKindThumbnail, 0);
  std::string id;
  objectId.BuildItemID(id, file, vxm::kKindThumbnail, 0);
  res.uri = BuildResourceURL(base, id);
  if (definition.FileExt != 0)
    res.uri.append(".").append(CDevices::GetFileExtension(format->Format));
  // The query has to follow the file extension, so it is added last.
  if (definition.Type == kTypeSharp)
    res.uri += "?thumbnail=true";
  const auto outputSize = [&] { return OutputSize(vxm::kKindThumbnail, file, *format, choice, settings); };
  // With -1 as source, modes outside 1 to 7 announce an unknown size, as the source file's length
  // would say nothing about the thumbnail.
  res.size = SizeByMode(definition.SizeTrickImage, outputSize, definition.MaxSizeImage, kDefaultMaxThumbnail, -1);
  // Copied only now that the extension and query are in place, so that icon, album art and
  // resource name the same URL.
  item.iconUri = res.uri;
  item.albumArts.push_back({res.uri, format->DlnaProfiles[0]});
}

// The folder counterpart of BuildThumbnail, using the definition's own ThumbnailFormat instead of
// a search. It takes no page settings, so its protocolInfo is built anew on each call.
void CDBMediaServerDelegate::BuildFolderThumbnail(CVXMMediaContainer& container, const std::string& base,
                                                  const CDBItemFolder& folder, const CDBDevice& device,
                                                  CDBObjectID& objectId) {
  const CDevice& definition = *device.Definition;
  const CDevicesFormat* format = definition.ThumbnailFormat;
  if (!format)
    return;
  CMediaResource& res = container.resources.emplace_back();
  if (!format->ImageCodecs.empty()) {
    const CDevicesCodecImage& codec = *format->ImageCodecs.front();
    res.resolution = Resolution(codec.Width, codec.Height);
    res.colorDepth = codec.MaxBitsPerPixel;
  }
  res.protocolInfo = FormatProtocolInfo(*format, device, false, vxm::kKindThumbnail, 0);
  std::string id;
  // The ID carries the folder picture's kind, while the protocolInfo above uses the thumbnail's,
  // which makes it count as a picture there.
  objectId.BuildItemID(id, folder, vxm::kKindFolderPicture, 0);
  res.uri = BuildResourceURL(base, id);
  if (definition.FileExt != 0)
    res.uri.append(".").append(CDevices::GetFileExtension(format->Format));
  // No output is looked up for a folder: modes 2, 4, 5 and 7 announce the maximum, or 32000 when
  // none is set, and the others announce -1.
  res.size = IsMaximumMode(definition.SizeTrickImage)
                 ? (definition.MaxSizeImage >= 1 ? definition.MaxSizeImage : kDefaultMaxThumbnail)
                 : -1;
  container.iconUri = res.uri;
  container.albumArts.push_back({res.uri, format->DlnaProfiles[0]});
}
