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
// `seconds` of 64x48 video at one frame per second (MPEG-4 part 2, so any container takes it).
std::string MakeVideo(const std::string& folder, const std::string& name, int seconds);
// SubRip text of `cues` one-second cues, each a line long enough that 20 cues convert to over 1 KB of ASS.
std::string SrtText(int cues);
// A 2 s MKV with a video stream and two SubRip streams of SrtText(30) ("eng", then "ger").
std::string MakeMkvWithSubtitles(const std::string& folder, const std::string& name);

// Runs `args` (args[0] a program on PATH) with `environment` entries ("NAME=value")
// added; its exit code, or -1 when it did not start, died or ran over the time limit.
int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});
// A PAL DVD-Video structure made by ffmpeg and dvdauthor in `folder`/dvd/: one
// title set with one title of `seconds` (testsrc, 4:3) and an AC3 audio stream
// in English. The path of its VIDEO_TS folder, "" when a program is missing.
std::string MakeDvd(const std::string& folder, int seconds = 30);

}  // namespace vxmtest
