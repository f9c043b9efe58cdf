#pragma once
// Turns a format choice for one library item and one client device into an
// output in the transcoding folder: names it, tells whether it exists or is
// being made, and makes it (video and audio as conversion jobs, pictures and
// thumbnails at once); builds the ffmpeg command lines; starts live capture
// streams. A small value object made per caller; it works on the calling
// thread's database connections and takes no lock of its own.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/devices/ThreadTranscoders.h"
#include "core/devices/TranscoderCommand.h"

class CDBDevice;
class CDBHelper;
class CDBTranscoding;
class CDBForcedFile;
class CDBItemFile;
class CDevices;
class CDevicesFormat;
class CDevicesFormatChoice;
class CDevicesTranscoder;

class CTranscoder {
public:
  // Output kinds (the second number of an output's name).
  static constexpr int kKindAudio = 40;
  static constexpr int kKindVideo = 41;
  static constexpr int kKindImage = 42;
  static constexpr int kKindThumbnail = 13;
  // Outputs smaller than this after their job count as failed.
  static constexpr int64_t kMinOutputBytes = 20480;
  // The longest WaitForFile waits for an output that stays empty.
  static constexpr int kEmptyWaitLimitMs = 27000;

  // `server`: true in the server program. `scheduler` (may be null) is handed to the jobs started here.
  CTranscoder(bool server, CThreadTranscoders* scheduler) : m_server(server), m_scheduler(scheduler) {}

  // The output path of `item` as `kind` for `device`; with `make` the output
  // is made (or its job queued or started). Empty when making failed.
  std::string GetFilePath(CDBItemFile& item, int kind, const CDBDevice& device, const CDevices& devices,
                          const CDevicesFormat* format, const CDevicesFormatChoice& choice, bool make,
                          CDBForcedFile& request) const;
  std::string GetPathVideo(CDBItemFile& item, const std::string& path, const CDBDevice& device,
                           const CDevices& devices, int64_t jobId, CDBForcedFile& request) const;
  std::string GetPathAudio(CDBItemFile& item, const std::string& path, const CDBDevice& device,
                           const CDevices& devices, int64_t jobId, CDBForcedFile& request) const;
  std::string GetPathImage(CDBItemFile& item, const std::string& path, const CDBDevice& device,
                           const CDevices& devices, CDBForcedFile request) const;
  std::string GetPathThumbnail(CDBItemFile& item, const std::string& path, const CDBDevice& device,
                               const CDevices& devices, CDBForcedFile request) const;
  // Starts (or joins) the live capture stream of a capture item; always the item's Path.
  std::string GetStream(CDBItemFile& item, const CDBDevice& device, const CDevices& devices,
                        const CDevicesFormat* format, const CDevicesFormatChoice& choice, bool make,
                        CDBForcedFile& request) const;

  // Waits until `path` holds the device's WaitBytes, or gives up: after the
  // device's WaitSeconds when the file has data, after 27 s at the latest, and
  // at once when the file stops growing while no job row names it.
  void WaitForFile(const std::string& path, const CDBDevice& device) const;
  static std::string GetOutputFileName(const CDBItemFile& item, int kind);

  // ---- Command lines (TranscoderCommandLine.cpp, TranscoderFFmpeg*.cpp)
  // The whole command for a file output; empty when none can be built.
  CTranscoderCommand BuildCommandLine(CDBItemFile& item, const std::string& outputPath, const CDBDevice& device,
                                      const CDevicesFormat& format, CDevicesFormatChoice& choice,
                                      const CDevices& devices) const;
  // The input arguments; may set the item's Subtype to 0 (a DVD title of one part).
  std::vector<std::string> GetFileInputPath(CDBItemFile& item, const CDevicesFormat& format,
                                            CDevicesFormatChoice& choice, const CDBDevice& device,
                                            CTranscoderCommand& command) const;
  std::vector<std::string> BuildCommandLineFFmpeg(const CDevicesTranscoder& transcoder, const CDevicesFormat& format,
                                                  CDevicesFormatChoice& choice, CDBItemFile& item,
                                                  const CDBDevice& device, CTranscoderCommand& command) const;
  std::vector<std::string> BuildCommandLineFFmpegVideo(const CDevicesTranscoder& transcoder,
                                                       CDevicesFormatChoice& choice, const CDBItemFile& item,
                                                       const CDBDevice& device, const CDevicesFormat& format,
                                                       bool burn, CTranscoderCommand& command) const;
  std::vector<std::string> BuildCommandLineFFmpegAudio(const CDevicesTranscoder& transcoder,
                                                       const CDevicesFormatChoice& choice,
                                                       const CDBItemFile& item) const;
  // The subtitle options; `burn` set when they overlay the source's subtitle stream.
  std::vector<std::string> BuildCommandLineFFmpegSubtitle(const CDevicesFormatChoice& choice, bool& burn) const;
  // The subtitles filter (", subtitles=f=...") of a burnt-in subtitle row; its
  // temporary file is added to `command`. Empty when there is nothing to burn.
  std::string BuildCommandLineFFmpegSubtitle(int64_t itemId, const CDevicesFormatChoice& choice,
                                             const CDBDevice& device, CTranscoderCommand& command) const;
  // Rewrite Advanced SubStation text in place.
  static void WriteSubtitleStyle(std::string& text, const CDBDevice& device);
  static void UpdateSubtitleFormat(std::string& text, int scalePercent);
  // The filter text that scales into width x height keeping proportions and pads to exactly that size.
  static std::string ScaleAndPad(int width, int height);
  // The boxes a video conversion scales and pads into, in order (the last one is the picture delivered).
  static std::vector<std::pair<int, int>> ScaleBoxes(const CDevicesFormatChoice& choice, int sourceWidth,
                                                     int sourceHeight);
  // The picture size a video conversion of `item` delivers.
  static void OutputPictureSize(const CDevicesFormatChoice& choice, const CDBItemFile& item, int sourceWidth,
                                int sourceHeight, int& width, int& height);
  // The display-ratio text of an aspect code ("16/9" for 1); "" for 0 and unknown codes.
  static std::string AspectText(int code);
  // A value escaped for a filter option inside a filtergraph (both escaping levels).
  static std::string EscapeFilterValue(const std::string& value);
  // The ffmpeg program's folder: the transcoders folder, else where ffmpeg is found.
  std::string GetExePath() const;

  // A job row of `item` for `device` writing `path`: the file's fields, this
  // program's origin, the start time and the first status.
  static CDBTranscoding JobFor(const CDBItemFile& item, const CDBDevice& device, const std::string& path,
                               const CDBForcedFile& request, CDBHelper& helper);

  bool IsServer() const { return m_server; }
  CThreadTranscoders* Scheduler() const { return m_scheduler; }
  // A bounded transcoder starts a job at once only when the scheduler has a
  // slot for it and for `client`, the asking address (media requests);
  // Refused tells that a make failed for that.
  void SetBounded(bool bounded, std::string client = {}) {
    m_bounded = bounded;
    m_client = std::move(client);
  }
  bool Refused() const { return m_refused; }
  // For a caller that keeps no database connection across GetFilePath and
  // GetStream (media requests): the thread's connections are given back
  // while it waits for an output, which its job thread writes.
  void SetGivesBackConnections(bool give) { m_givesBack = give; }

private:
  std::string MakeJobOutput(CDBItemFile& item, const std::string& path, const CDBDevice& device,
                            const CDevices& devices, int64_t jobId, CDBForcedFile& request, int kind) const;
  bool StartJob(const CTranscoderCommand& command, int64_t jobId, const CDBForcedFile& request,
                CThreadTranscoders::CSlot slot) const;
  // Remembers the request as the file's choice for the device, unless one is stored.
  void RecordChoice(const CDBForcedFile& request) const;

  bool m_server;
  CThreadTranscoders* m_scheduler;
  bool m_bounded = false;
  std::string m_client;
  bool m_givesBack = false;
  mutable bool m_refused = false;
};
