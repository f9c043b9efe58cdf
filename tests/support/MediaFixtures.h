#pragma once
// Small media files made with the ffmpeg program, for tests. Each returns the
// path of the new file in `folder`, or "" when ffmpeg is missing or failed
// (tests then GTEST_SKIP). ffmpeg gets at most 60 s.
#include <string>
#include <vector>

namespace vxmtest {

bool HaveFfmpeg();
// Runs ffmpeg with `options` (inputs, codecs) writing `name` in `folder`.
std::string MakeWithFfmpeg(const std::vector<std::string>& options, const std::string& folder,
                           const std::string& name);
// Tags of MakeMp3.
constexpr const char* kMp3Title = "Test Tone";
constexpr const char* kMp3Artist = "Test Artist";
constexpr const char* kMp3Album = "Test Album";
constexpr const char* kMp3Genre = "Test Genre";
constexpr int kMp3Track = 3;
// One second of a 440 Hz tone as MP3 (ID3v2.3) with title/artist/album/genre/track tags.
std::string MakeMp3(const std::string& folder, const std::string& name = "tone.mp3");
// `seconds` of a 440 Hz tone as 8 kHz mono WAV.
std::string MakeWav(const std::string& folder, int seconds, const std::string& name = "tone.wav");
// One second of 64x48 H.264 video with AAC audio in MP4.
std::string MakeMp4(const std::string& folder, const std::string& name = "clip.mp4");
// A 64x48 picture.
std::string MakeJpeg(const std::string& folder, const std::string& name = "picture.jpg");
std::string MakePng(const std::string& folder, const std::string& name = "picture.png");

}  // namespace vxmtest
