#pragma once
// The result of a format search for one item and one client device, besides
// the chosen format: codec entries, streams, target rates and sizes, subtitle
// mode, and whether video and audio are copied unchanged. The caller makes it
// empty, a search fills it, the conversion and answering sides read it.
#include <cstdint>
#include <string>
#include <vector>

class CDevicesFormatChoice {
public:
  std::string VideoCodec;
  std::string VideoCodecID;
  int Width = 0;
  int Height = 0;
  int Bitrate = 0;  // bit/s; 0 keeps the source rate
  int MaxBitsPerPixel = 0;
  int Framerate = 0;  // frames per second * 1000; 0 keeps the source rate
  int Level = 0;
  int Profile = 0;
  bool CopyVideo = false;
  int64_t VideoStreamID = 0;
  bool AudioSync = false;
  int AspectRatio = 0;
  bool Upscale = false;
  int VideoStreamIndex = -1;
  std::string VideoTag;
  std::string AudioCodec;
  std::string AudioCodecID;
  int AudioBitrate = 0;
  int Samplerate = 0;
  int Channels = 0;
  bool CopyAudio = false;
  int64_t AudioStreamID = 0;  // -1: no audio
  int AudioStreamIndex = -1;
  std::string ImageCodec;
  std::string ImageCodecID;
  int ImageWidth = 0;
  int ImageHeight = 0;
  int ImageMaxBitsPerPixel = 0;
  int PixelFormat = -1;
  int ImageMinWidth = 0;
  int ImageMinHeight = 0;
  bool ImageExact = false;
  uint32_t ImageBackground = 0;
  std::string SubtitleCodec;  // "libass", "burn" or a forced mode
  int64_t SubtitleStreamID = 0;
  int SubtitleStreamIndex = -1;
  // Kept for the conversion side; no search fills them.
  std::vector<int64_t> ExtraVideoStreams;
  std::vector<int64_t> ExtraAudioStreams;
  std::vector<int64_t> ExtraSubtitleStreams;

  // The FreeImage format (-1 none) and save flags for the image codec.
  int GetImageSaveFormat(int& flags) const;
};

// The list rule of codec entries: empty allows everything, one entry is a
// maximum, several are the allowed values. True when `value` passes; `out`
// becomes `value` (or 0 when refused; untouched for an empty list).
bool ValueListAccepts(const std::vector<int>& list, int value, int& out);
// The value to produce for a source `value` under the list rule.
int ValueListPick(const std::vector<int>& list, int value);
// Writes a four-character code into `buffer` (32 bytes), lowest byte first,
// unprintable bytes as "[n]"; returns the length written.
int FourCCToText(char* buffer, int32_t code);
