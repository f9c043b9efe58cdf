#pragma once
// One stream of a media file (a FileStreams row), fields in column order.
#include <cstdint>
#include <string>

class CDBStream {
public:
  int64_t ID = 0;
  int64_t FileID = 0;
  int32_t Type = 0;            // 10 audio, 11 video, 12 image, 14 subtitle
  std::string Codec;
  int32_t CodecID = 0;         // FFmpeg's codec identifier where FFmpeg read the stream
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Bitrate = 0;
  int32_t Level = -99;         // -99 unknown
  int32_t Profile = -99;       // -99 unknown
  int32_t Framerate = 0;       // frames per second * 1000, truncated
  int32_t AspectRatioNum = 0;
  int32_t AspectRatioDen = 0;
  int32_t Flags = 0;
  int32_t Flags2 = 0;
  int32_t Channels = 0;
  int32_t Samplerate = 0;
  int32_t SampleFormat = -1;   // -1 unknown
  int32_t BitsPerPixel = 0;  // pictures; for audio the depth the samples were coded with
  int32_t Subsampling = 0;
  int32_t Compression = 0;
  int32_t Rotation = 0;
  int32_t PixelFormat = -1;    // -1 unknown
  int32_t StreamIndex = -1;    // -1 unknown
  std::string StreamLanguage;
  int32_t FourCCTag = 0;
  int32_t StreamDisposition = 0;
  std::string Description;
};
