// The transcoding subfolder that holds the outputs of one target.
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/devices/Devices.h"
#include "core/library/DBStream.h"
#include "core/library/ItemTypes.h"
#include "kit/LogManager.h"

namespace {

// Builds the subfolder name from the format's Id and the choices that shape the output, so that
// differing conversions of an item stay apart. GetFolderName selects the pattern by kind; for
// video it hands over to VideoFolderName, which reads the chosen streams from the database to put
// their indexes in the name.
constexpr int kKindConvertedMusic = 40;
constexpr int kKindConvertedVideo = 41;
constexpr int kKindConvertedPicture = 42;

// Null covers a closed database, a row not found and IDs of 0 or less, including the -1 that means
// no audio.
std::unique_ptr<CDBStream> LoadStream(CDB* db, int64_t id) {
  std::unique_ptr<CDBStream> stream;
  if (db && db->IsOpen() && id > 0) db->GetStream(id, stream);
  return stream;
}

// A codec counts only when its stream row was loaded too; otherwise that half reads "novideo" or
// "noaudio". Format "mp4" with "h264" on stream 0, "aac" on stream 1, aspect ratio 0 and upscaling
// gives "mp4_h264_00_aac_01_01".
std::string VideoFolderName(const CDevicesFormat& f, const CDevicesFormatChoice& c, bool server) {
  CDB* db = CDB::GetDB(server);
  const auto video = LoadStream(db, c.VideoStreamID);
  const auto audio = LoadStream(db, c.AudioStreamID);
  const int upscale = c.Upscale ? 1 : 0;
  std::string name;
  if (!c.VideoCodecID.empty() && !c.AudioCodecID.empty() && video && audio)
    name = vxm::Format("%s_%s_%02d_%s_%02d_%d%d", f.Id.c_str(), c.VideoCodecID.c_str(), video->StreamIndex,
                       c.AudioCodecID.c_str(), audio->StreamIndex, c.AspectRatio, upscale);
  else if (!c.VideoCodecID.empty() && video)
    name = vxm::Format("%s_%s_%02d_noaudio_%d%d", f.Id.c_str(), c.VideoCodecID.c_str(), video->StreamIndex,
                       c.AspectRatio, upscale);
  else if (!c.AudioCodecID.empty() && audio)
    name = vxm::Format("%s_novideo_%s_%02d_%d%d", f.Id.c_str(), c.AudioCodecID.c_str(), audio->StreamIndex,
                       c.AspectRatio, upscale);
  else
    name = vxm::Format("%s_novideo_noaudio_%d%d", f.Id.c_str(), c.AspectRatio, upscale);
  // The letter keeps subtitle modes apart for the same stream: row 57 gives "_s57", "_e57" or
  // "_b57". Other modes add nothing.
  if (vxm::EqualsNoCase(c.SubtitleCodec, "libass"))
    name += vxm::Format("_s%lld", static_cast<long long>(c.SubtitleStreamID));
  else if (vxm::EqualsNoCase(c.SubtitleCodec, "embed"))
    name += vxm::Format("_e%lld", static_cast<long long>(c.SubtitleStreamID));
  else if (vxm::EqualsNoCase(c.SubtitleCodec, "burn"))  // burnt in too: its own output
    name += vxm::Format("_b%lld", static_cast<long long>(c.SubtitleStreamID));
  return name;
}

}  // namespace

std::string CDevices::GetFolderName(int kind, const CDevicesFormat* format, const CDevicesFormatChoice& choice,
                                    bool server) const {
  std::string name;
  if (format) {
    switch (kind) {
      case vxm::kKindThumbnail: name = format->Id + "_" + choice.ImageCodecID; break;
      case kKindConvertedMusic: name = format->Id + "_" + choice.AudioCodecID; break;
      case kKindConvertedVideo: name = VideoFolderName(*format, choice, server); break;
      case kKindConvertedPicture:
        // Positive flags become part of the name, so "jpg_mjpeg" turns into "jpg_mjpeg_2" when
        // Flags is 2.
        name = format->Flags <= 0 ? format->Id + "_" + choice.ImageCodecID
                                  : vxm::Format("%s_%s_%d", format->Id.c_str(), choice.ImageCodecID.c_str(), format->Flags);
        break;
      default: LOG_VXMM(LOG_SEVERE, "Unknown file type: %d", kind); break;
    }
  }
  // Reached with a null format or an unknown kind; the caller gets the empty name back and has to
  // check for it.
  if (name.empty())
    LOG_VXMM(LOG_SEVERE, "Could not find any suitable transcoding formats from the device definiton!");
  return name;
}
