// The ffmpeg program runs of the media information: subtitle conversions and
// frame thumbnails. Local paths go to ffmpeg as "file:" URLs, so a name that
// starts with '-' or holds "http:" stays a file; no shell is involved.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/info/FFmpegHelper.h"
#include "core/info/FfmpegRedirector.h"
#include "core/info/ThumbnailTries.h"
#include "kit/LogManager.h"
#include "platform/Folders.h"
#include "platform/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
using Args = std::vector<std::string>;

// 0 means no override. Atomic, because a run on another thread may read it while it is being set.
std::atomic<int> g_runLimitForTest{0};

constexpr int kThumbnailLimitMs = 60000;
constexpr const char* kGrabThreads = "2";

// One program run as RunAndWait needs it: the command line, the texts that end the waiting early,
// the time limit, and whether the collected output goes to the log.
struct SRun {
  Args argv;
  std::vector<const char*> endTexts;  // beside the redirector's end texts
  int limitMs;
  bool logOutput;
};

// Input formats forced by the subtitle kind.
struct SSubtitleFormat {
  int type;
  const char* format;
};
// Kinds that are not listed have no forced format, and ffmpeg then detects the format itself.
constexpr SSubtitleFormat kSubtitleFormats[] = {
    {1, "srt"}, {2, "smi"}, {4, "sub"}, {64, "ass"}, {256, "microdvd"}, {512, "sub"},
};

std::string FileUrl(const std::string& path) { return "file:" + path; }

long long ElapsedMs(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// An empty file counts as no result, so a run that merely created or truncated its output is
// treated as failed.
bool HasContent(const std::string& path) {
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Keeps `path` when the run made something of it, else removes it and returns "".
std::string KeepIfMade(const std::string& path) {
  if (HasContent(path))
    return path;
  if (!path.empty())
    std::remove(path.c_str());
  return std::string();
}

// Returns the first executable candidate in PATH order, or "" when there is none or PATH is not
// set. Candidates that are not absolute are skipped, so the current folder cannot decide which
// program is run.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  for (const std::string& folder : vxm::Split(path ? path : "", ':')) {
    const std::string candidate = vxm::PathJoin(folder, name);
    if (candidate[0] == '/' && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::string();
}

}  // namespace

// Serves both the program runs and the conversion in this process, for example 64 gives "ass". The
// result is a string literal or nullptr, so callers need not copy or free it.
const char* CFFmpegHelper::SubtitleInputFormat(int subtitleType) {
  for (const SSubtitleFormat& entry : kSubtitleFormats)
    if (entry.type == subtitleType)
      return entry.format;
  return nullptr;
}

void CFFmpegHelper::SetRunLimitForTest(int ms) { g_runLimitForTest = ms; }

// A positive test limit replaces every normal limit that passes through here; 0 or a negative
// value restores the normal ones.
int CFFmpegHelper::RunLimit(int normalMs) {
  const int testLimit = g_runLimitForTest.load();
  return testLimit > 0 ? testLimit : normalMs;
}

// The program folder is looked at only when TranscodersPath is empty. If the chosen folder holds
// no executable ffmpeg, the search goes straight on to PATH. The result is "" when nothing is
// found.
std::string CFFmpegHelper::FfmpegProgram() {
  std::string folder = TranscodersPath();
  if (folder.empty())
    folder = vxm::ProgramFolder();
  const std::string local = folder.empty() ? std::string() : vxm::PathJoin(folder, "ffmpeg");
  if (!local.empty() && access(local.c_str(), X_OK) == 0)
    return local;
  return FindOnPath("ffmpeg");
}

namespace {

// Starts the run, waits for one of its end texts, its limit or the helper's
// cancel flag (stopping the child then), closes the redirector. The elapsed
// milliseconds.
long long RunAndWait(CFFmpegHelper& helper, const SRun& run) {
  {
    // Output of the previous run must go first, or its end marker would end this run at once.
    std::lock_guard<std::mutex> guard(helper.m_mutexOutput);
    helper.m_strOutput.clear();
  }
  const int limitMs = CFFmpegHelper::RunLimit(run.limitMs);
  CFfmpegRedirector redirector(&helper);
  const auto start = Clock::now();
  // Cancelled before the start: no child is created and the output stays empty.
  if (helper.IsCancelled())
    return 0;
  redirector.Open(run.argv);
  {
    // Woken by each piece of output; the limit and the cancel flag are looked
    // at least every 100 ms.
    std::unique_lock<std::mutex> lock(helper.m_mutexOutput);
    // The end is tested before the first wait, so output that arrived before the lock was taken is
    // not missed. The whole text is searched each time, since an end text can arrive split over
    // two pieces.
    for (;;) {
      const std::string& output = helper.m_strOutput;
      bool ended = output.find(CRedirector::kEndMarker) != std::string::npos ||
                   output.find("Redirect console error") != std::string::npos;
      for (const char* text : run.endTexts)
        ended = ended || output.find(text) != std::string::npos;
      if (ended || ElapsedMs(start) > limitMs || helper.IsCancelled())
        break;
      // The wait gives up the mutex while it sleeps, which lets new output be appended; the lock
      // is held again when the loop looks at the text. A wake-up without new output only costs one
      // more look.
      helper.m_outputArrived.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (run.logOutput && !helper.m_strOutput.empty())
      LOG_VXMM(LOG_FINEST, "%s", helper.m_strOutput.c_str());
  }
  // A child that printed its last line gets a moment to close its files.
  for (int i = 0; i < 100 && redirector.ChildPid() > 0 && ElapsedMs(start) <= limitMs && !helper.IsCancelled() &&
                  !redirector.ChildEnded();
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The child has had up to 100 x 10 ms, about a second, to end by itself. After a cancel or a
  // passed limit that loop stops at once, so the child is stopped without this delay.
  redirector.Terminate();
  redirector.Close();
  return ElapsedMs(start);
}

}  // namespace

// Leaves outPath empty on failure; otherwise it names a temporary file that is left to the caller.
void CFFmpegHelper::ConvertSubtitlesByProgram(std::string& outPath, int streamIndex, const std::string& mediaPath) {
  outPath.clear();
  const std::string output = vxm::MakeTempFile("VXM", ".vxms");
  if (output.empty())
    return;
  // "-map 0:N" picks stream N of the only input, counted over streams of all kinds. "-y" lets
  // ffmpeg overwrite an existing file instead of asking, and "muxing overhead" belongs to the
  // summary it prints once the output is written.
  SRun run{{FfmpegProgram(), "-y", "-i", FileUrl(mediaPath), "-map", vxm::Format("0:%d", streamIndex), "-f",
            "ass", FileUrl(output)},
           {"muxing overhead"},
           kEmbeddedSubtitlesLimitMs,
           true};
  LOG_VXMM(LOG_FINEST, "Trying to read in subtitles: %s", CRedirector::JoinCommandLine(run.argv).c_str());
  const long long elapsed = RunAndWait(*this, run);
  outPath = KeepIfMade(output);
  if (!outPath.empty())
    LOG_VXMM(LOG_INFO, "Read in subtitles in %lld ms for: %s (%d)", elapsed, mediaPath.c_str(), streamIndex);
  else
    LOG_VXMM(LOG_SEVERE, "Failed to read in subtitles for: %s (%d)", mediaPath.c_str(), streamIndex);
}

// The form for a subtitle file of its own. "failed" is an end text here too, so an error message
// containing it ends the waiting before the limit.
void CFFmpegHelper::ConvertSubtitlesByProgram(std::string& outPath, const std::string& subtitlePath,
                                              int subtitleType, bool forceFormat, int codePage) {
  outPath.clear();
  const std::string output = vxm::MakeTempFile("VXM", ".vxms");
  if (output.empty())
    return;
  SRun run{{FfmpegProgram(), "-y"}, {"muxing overhead", "failed"}, kExternalSubtitlesLimitMs, false};
  const char* format = forceFormat ? SubtitleInputFormat(subtitleType) : nullptr;
  // ffmpeg applies options to the next file named, so this "-f" must come before "-i" to describe
  // the input. The "-f ass" further on describes the output.
  if (format)
    run.argv.insert(run.argv.end(), {"-f", format});
  // The character encoding is an input option as well and has to stand before "-i".
  run.argv.insert(run.argv.end(), {"-sub_charenc", CDBFuncs::GetCodePageName(codePage), "-i",
                                   FileUrl(subtitlePath), "-f", "ass", FileUrl(output)});
  LOG_VXMM(LOG_FINEST, "Trying to read in subtitles: %s", CRedirector::JoinCommandLine(run.argv).c_str());
  const long long elapsed = RunAndWait(*this, run);
  outPath = KeepIfMade(output);
  if (!outPath.empty())
    LOG_VXMM(LOG_INFO, "Read in subtitles in %lld ms for: %s", elapsed, subtitlePath.c_str());
  else
    LOG_VXMM(LOG_SEVERE, "Failed to read in subtitles for: %s", subtitlePath.c_str());
}

// Makes one picture at one position. "-ss" stands before "-i", so ffmpeg seeks in the input
// instead of decoding everything up to that position. Success is judged by the file at outPath,
// not by an exit code, so a file with content left there earlier would count as made.
bool CFFmpegHelper::CreateThumbnail(const std::string& mediaPath, int position, const std::string& outPath,
                                    int streamIndex, bool verbose, bool thumbnailFilter) {
  SRun run{{FfmpegProgram(), "-y"}, {"Unsupported video codec"}, kThumbnailLimitMs, false};
  if (!verbose)
    run.argv.insert(run.argv.end(), {"-loglevel", "0"});
  // Two threads: runs of several files go side by side, and a thread per core
  // costs more to start than a one-frame grab saves.
  run.argv.insert(run.argv.end(), {"-ss", std::to_string(vxm::ffmpeg::ThumbnailPosition(position)), "-threads", kGrabThreads, "-i",
                                   FileUrl(mediaPath)});
  // With a negative index there is no "-map" and ffmpeg chooses the video stream itself.
  if (streamIndex >= 0)
    run.argv.insert(run.argv.end(), {"-map", vxm::Format("0:%d", streamIndex)});
  if (thumbnailFilter)
    run.argv.insert(run.argv.end(), {"-filter:v", "yadif, thumbnail"});
  // "-an" and "-sn" leave out sound and subtitles, and "-frames:v 1" ends the run after one
  // picture. The second "-threads" stands after the input and so limits the encoder, as the first
  // limits the decoder.
  run.argv.insert(run.argv.end(), {"-an", "-sn", "-frames:v", "1", "-threads", kGrabThreads, FileUrl(outPath)});
  LOG_VXMM(LOG_FINEST, "Trying to creating a thumbnail: %s", CRedirector::JoinCommandLine(run.argv).c_str());
  const long long elapsed = RunAndWait(*this, run);
  const bool made = HasContent(outPath);
  LOG_VXMM(LOG_INFO, "Created video thumbnail (%s) in %lld ms for: %s", made ? "OK" : "FAIL", elapsed,
           mediaPath.c_str());
  return made;
}

// Only types 10 and 11 get a picture; for others outPath stays empty and no temporary file is
// made.
void CFFmpegHelper::GetFileThumbnail(std::string& outPath, const std::string& mediaPath, int type,
                                     int64_t duration, int position, int streamIndex, bool thumbnailFilter) {
  outPath.clear();
  if (type != 10 && type != 11)
    return;
  const std::string output = vxm::MakeTempFile("VXM", ".png");
  if (output.empty())
    return;
  // Music: the cover as the program takes it, with the filter.
  const int stream = type == 10 ? -1 : streamIndex;
  const bool filter = type == 10 || thumbnailFilter;
  // The tries write to the same file and stop having an effect after the first success. Each run
  // has its own limit, so three failing tries can take three times kThumbnailLimitMs.
  bool made = false;
  for (const vxm::ffmpeg::SThumbnailTry& one : vxm::ffmpeg::ThumbnailTries(type, duration, position))
    if (!made) made = CreateThumbnail(mediaPath, one.seconds, output, stream, one.verbose, filter);
  // Also removes the temporary file when no try succeeded.
  outPath = KeepIfMade(output);
}

namespace {

constexpr int kReportLimitMs = 60000;

// How much ffmpeg may read to describe the file: disc images and VOB files
// hold streams that start late.
std::vector<std::string> ReportProbeOptions(const std::string& path) {
  // The extension is lowered first, so "VOB" and "vob" are treated alike. ffmpeg takes probesize
  // in bytes and analyzeduration in microseconds: the default of 7000000 means about 7 MB and 7
  // seconds of the stream.
  const std::string extension = vxm::ToLowerAscii(vxm::Extension(path));
  if (extension == "iso")
    return {"-probesize", "1000000000", "-analyzeduration", "1000000000", "-f", "mpeg"};
  if (extension == "vob")
    return {"-probesize", "220000000", "-analyzeduration", "220000000"};
  return {"-probesize", "7000000", "-analyzeduration", "7000000"};
}

}  // namespace

// Names an input but no output, so ffmpeg prints its description of the file and quits. That
// printed text is the report. The return value is true whatever the run gave.
bool CFFmpegHelper::GetFileInformation(const std::string& path, std::string& report) {
  SRun run{{FfmpegProgram()}, {"Unsupported video codec"}, kReportLimitMs, false};
  for (std::string& option : ReportProbeOptions(path))
    run.argv.push_back(std::move(option));
  run.argv.insert(run.argv.end(), {"-i", FileUrl(path)});
  LOG_VXMM(LOG_INFO, "Getting information about file: %s", path.c_str());
  RunAndWait(*this, run);
  std::lock_guard<std::mutex> guard(m_mutexOutput);
  const size_t marker = m_strOutput.find(CRedirector::kEndMarker);
  // The marker belongs to the redirector, not to ffmpeg: if it is found at 1200, the report is the
  // first 1200 characters. After a cancel or a passed limit there may be no marker, and the text
  // collected so far is taken.
  report = marker != std::string::npos && marker >= 1 ? m_strOutput.substr(0, marker) : m_strOutput;
  return true;
}
