#pragma once
// Codec entries of the device-definition file: the part every entry begins
// with and the video, audio and picture entries. Shared entries belong to
// CDevices; a format owns plain copies of the ones it lists. Lists of numbers
// follow one rule: empty allows everything, one entry is a maximum, several
// entries are the allowed values.
#include <cstdint>
#include <string>
#include <vector>

class CDevicesCodec {
public:
  std::string Id;
  std::string Codec;          // codec name as stream information names it
  bool Encode = false;        // a conversion may produce it
  int System = 0;             // 0 none, 1 PAL, 2 NTSC, 3 JAPAN, 4 KOREA
  std::vector<int32_t> Tags;  // four-character codes, lowest byte first
  std::string DefaultTag;
};

class CDevicesCodecVideo : public CDevicesCodec {
public:
  std::vector<int> Bitrates;
  std::vector<int> Framerates;  // frames per second * 1000
  int Width = 0;                // 0: no limit
  int Height = 0;
  int MaxBitsPerPixel = 24;
  int Level = 0;
  int Profile = 0;
  int MinBitrate = 0;
  int MinLevel = 0;             // set on a format's copies
  int DefaultBitrate = 0;
};

class CDevicesCodecAudio : public CDevicesCodec {
public:
  std::vector<int> Bitrates;
  std::vector<int> Samplerates;
  std::vector<int> Channels;
};

class CDevicesCodecImage : public CDevicesCodec {
public:
  int Width = 0;
  int Height = 0;
  int MaxBitsPerPixel = 24;
  std::vector<int> PixelFormats;  // FFmpeg pixel-format numbers
  int MinWidth = 0;
  int MinHeight = 0;
  bool Exact = false;
  uint32_t Background = 0;
};
