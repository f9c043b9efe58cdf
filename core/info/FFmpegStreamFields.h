#pragma once
// Filling stream records from FFmpeg's streams (codec parameters of FFmpeg 5.1;
// the designed codec flags have no source there and stay 0).
extern "C" {
#include <libavformat/avformat.h>
}

class CDBStream;
class CFFmpegHelper;
namespace CDVD {
class CMovie;
}

namespace vxm::ffmpeg {

// Codec name and id, bit rate, level, profile, index, codec tag, disposition,
// and the title and language of the stream's dictionary.
void FillCommonFields(CFFmpegHelper& helper, const AVStream& stream, CDBStream& record);
// Channels, sample rate and format; the bit rate of uncompressed PCM when none
// is given; the language of the DVD title set's audio stream with this id.
void FillAudioFields(const AVStream& stream, const CDVD::CMovie* titleSet, CDBStream& record);
// Size, frame rate, display aspect ratio and pixel format.
void FillVideoFields(CFFmpegHelper& helper, const AVStream& stream, CDBStream& record);

}  // namespace vxm::ffmpeg
