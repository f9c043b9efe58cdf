#include "support/MediaFixtures.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "support/TestEnv.h"

extern char** environ;

namespace vxmtest {

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(60);

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  for (const std::string& folder : vxm::Split(path ? path : "/usr/bin:/bin", ':')) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::string();
}

std::string FindFfmpeg() { return FindProgram("ffmpeg"); }

// Waits for `child` for at most kTimeLimit, killing it after that; its exit status or -1.
int WaitBounded(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0)
      return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs ffmpeg with `options`, writing `name` in `folder`; the path or "".
std::string RunFfmpeg(const std::vector<std::string>& options, const std::string& folder,
                      const std::string& name) {
  const std::string program = FindFfmpeg();
  if (program.empty())
    return std::string();
  const std::string path = vxm::PathJoin(folder, name);
  std::vector<std::string> args = {program, "-nostdin", "-loglevel", "error", "-y"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("file:" + path);
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return std::string();
  struct stat st{};
  if (WaitBounded(child) != 0 || stat(path.c_str(), &st) != 0 || st.st_size <= 0)
    return std::string();
  return path;
}

}  // namespace

bool HaveFfmpeg() { return !FindFfmpeg().empty(); }

std::string MakeWithFfmpeg(const std::vector<std::string>& options, const std::string& folder,
                           const std::string& name) {
  return RunFfmpeg(options, folder, name);
}

int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
  if (args.empty()) return -1;
  const std::string program = FindProgram(args[0]);
  if (program.empty()) return -1;
  std::vector<std::string> argStrings = args;
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = environment;
  std::vector<char*> envp;
  for (std::string& entry : envStrings) envp.push_back(entry.data());
  for (char** entry = environ; *entry; ++entry) envp.push_back(*entry);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? WaitBounded(child) : -1;
}

std::string MakeDvd(const std::string& folder, int seconds) {
  const std::string length = std::to_string(seconds);
  const std::string mpeg = RunFfmpeg({"-f", "lavfi", "-i", "testsrc=d=" + length, "-f", "lavfi", "-i",
                                      "sine=d=" + length, "-target", "pal-dvd", "-aspect", "4:3"},
                                     folder, "dvd.mpg");
  if (mpeg.empty()) return std::string();
  const std::string out = vxm::PathJoin(folder, "dvd");
  const std::vector<std::string> pal = {"VIDEO_FORMAT=PAL"};
  if (RunProgram({"dvdauthor", "-o", out, "-t", "-a", "ac3+en", mpeg}, pal) != 0 ||
      RunProgram({"dvdauthor", "-o", out, "-T"}, pal) != 0)
    return std::string();
  unlink(mpeg.c_str());
  return vxm::PathJoin(out, "VIDEO_TS");
}

std::string MakeMp3(const std::string& folder, const std::string& name) {
  return RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libmp3lame",
                    "-b:a", "64k", "-id3v2_version", "3", "-metadata",
                    std::string("title=") + kMp3Title, "-metadata",
                    std::string("artist=") + kMp3Artist, "-metadata",
                    std::string("album=") + kMp3Album, "-metadata",
                    std::string("genre=") + kMp3Genre, "-metadata",
                    "track=" + std::to_string(kMp3Track)},
                   folder, name);
}

std::string MakeWav(const std::string& folder, int seconds, const std::string& name) {
  return RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds), "-ar",
                    "8000", "-ac", "1"},
                   folder, name);
}

std::string MakeMp4(const std::string& folder, const std::string& name) {
  return RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-f", "lavfi",
                    "-i", "sine=frequency=440:duration=1", "-c:v", "libx264", "-pix_fmt",
                    "yuv420p", "-c:a", "aac", "-b:a", "64k", "-shortest"},
                   folder, name);
}

std::string MakeJpeg(const std::string& folder, const std::string& name) {
  return RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:duration=1", "-frames:v", "1",
                    "-c:v", "mjpeg", "-pix_fmt", "yuvj420p"},
                   folder, name);
}

std::string MakePng(const std::string& folder, const std::string& name) {
  return RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:duration=1", "-frames:v", "1",
                    "-c:v", "png"},
                   folder, name);
}

std::string MakeVideo(const std::string& folder, const std::string& name, int seconds) {
  return RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=1:duration=" + std::to_string(seconds), "-c:v",
                    "mpeg4", "-g", "10"},
                   folder, name);
}

std::string SrtText(int cues) {
  std::string text;
  for (int i = 0; i < cues; ++i) {
    text += std::to_string(i + 1) + "\n";
    text += vxm::Format("00:00:%02d,000 --> 00:00:%02d,900\n", i % 60, i % 60);
    text += "Subtitle line number " + std::to_string(i + 1) + " with some words to read\n\n";
  }
  return text;
}

std::string MakeMkvWithSubtitles(const std::string& folder, const std::string& name) {
  const std::string srt = vxm::PathJoin(folder, ".fixture-cues.srt");
  if (!WriteFile(srt, SrtText(30)))
    return std::string();
  const std::string path =
      RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=1:duration=2", "-i", "file:" + srt, "-i",
                 "file:" + srt, "-map", "0:v", "-map", "1:s", "-map", "2:s", "-c:v", "mpeg4", "-c:s", "srt",
                 "-metadata:s:s:0", "language=eng", "-metadata:s:s:1", "language=ger"},
                folder, name);
  std::remove(srt.c_str());
  return path;
}

}  // namespace vxmtest
