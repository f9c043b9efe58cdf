#pragma once
// The system's only door to the FFmpeg libraries. Each helper opens libavcodec,
// libavdevice, libavformat and libavutil at run time (by soname, from the
// transcoders folder first, then the system's search path), binds fourteen
// functions by name and calls them through wrappers. The wrappers load the
// three file libraries only; libavdevice (and the display and sound libraries
// it pulls in) comes with the first capture-device use. One helper per database
// connection, used by that connection's thread only. Helpers on separate
// threads call FFmpeg at the same time (each on objects of its own); loading,
// binding and registering the libraries take one process-wide mutex.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/info/ContainerTags.h"
#include "core/info/FFmpegDecoding.h"
#include "core/info/FFmpegSubtitles.h"
#include "core/info/GrabSource.h"

class CDBItemFile;
class CFrameKeep;
class CGrabSource;
class CDBStream;
namespace CDVD {
class CDVD;
class CMovie;
}  // namespace CDVD

class CFFmpegHelper {
public:
  enum ELibrary { kAvCodec, kAvDevice, kAvFormat, kAvUtil, kLibraryCount };
  // The bound functions, in binding order.
  enum EFunction {
    kAvRegisterAll, kAvStrstart, kAvReduce, kAvformatOpenInput, kAvformatFindStreamInfo,
    kAvformatCloseInput, kAvdeviceRegisterAll, kAvcodecRegisterAll, kAvcodecGetName, kAvcodecString,
    kAvDictGet, kAvFindInputFormat, kAvDictSet, kAvLogSetCallback, kAvformatAllocContext, kFunctionCount
  };
  // Finished file-information operations after which the libraries are reloaded.
  static constexpr int kReloadAfter = 500;
  // The largest frames a file reader's stream probe decodes (8K cinema); a
  // stream of larger frames keeps the size its header declares, unprobed.
  static constexpr int64_t kProbeMaxPixels = 8192LL * 4320;

  // `serverSide` 1 in the server program, 0 in the manager. Loads nothing; reads
  // the transcoders folder when the process has none yet. Cannot fail.
  explicit CFFmpegHelper(int serverSide);
  ~CFFmpegHelper();
  CFFmpegHelper(const CFFmpegHelper&) = delete;
  CFFmpegHelper& operator=(const CFFmpegHelper&) = delete;

  // Loads the libraries and binds the functions still missing; true when all are
  // there. Cheap once bound. Logs "Missing <soname>!" or "Unable to load function: <name>" at 600.
  bool Initialize();
  // Initialize for files: libavdevice is left unloaded while its file is at
  // hand (else the full load runs, and fails as Initialize does).
  bool InitializeForFiles();
  // True when every library file is found where a load would look (the
  // transcoders or program folder, LD_LIBRARY_PATH, the system library folder),
  // without loading anything. False says only that a load must decide.
  bool LibrariesFound() const;
  bool LoadLibraries();
  bool LoadFunctions();
  // Releases this helper's references on the libraries and clears every binding.
  void FreeLibraries();
  // Counts one finished file-information operation (process-wide); the one past
  // kReloadAfter reloads this helper's libraries and resets the count.
  void ReloadLibrariesIfDue();

  // Library calls with the library's arguments and result; the result in
  // brackets when the function is unbound.
  int OpenInput(AVFormatContext** context, const char* url, const AVInputFormat* format,
                AVDictionary** options);                                           // -1
  // A context for OpenInput that carries settings of its own (an interrupt callback).
  AVFormatContext* AllocContext();                                                // null
  int FindStreamInfo(AVFormatContext* context, AVDictionary** options);           // -1
  void CloseInput(AVFormatContext** context);                                     // nothing
  const char* GetCodecName(AVCodecID id);                                         // null
  AVDictionaryEntry* DictGet(const AVDictionary* dictionary, const char* key,
                             const AVDictionaryEntry* previous, int flags);       // null
  const AVInputFormat* FindInputFormat(const char* shortName);                    // null
  int DictSet(AVDictionary** dictionary, const char* key, const char* value, int flags);  // -1
  int Reduce(int* num, int* den, int64_t numIn, int64_t denIn, int64_t max);      // -1
  // Initialize, then the registration function when this FFmpeg still has it.
  void RegisterAllCodecs();
  void RegisterAllDevices();
  void RegisterAllFormats();

  // Stream information (paths are UTF-8). Each file reader opens, probes and
  // closes the file on the calling thread and counts one operation for the
  // reload rule, whatever its outcome. Records appended to the item's lists
  // stay there, also when the reader fails.
  //
  // Full form: sets item.Type to 0, then the container name (when empty),
  // Duration (microseconds), Bitrate, one record per audio, video and subtitle
  // stream, and Type 10 (music: audio only, or an audio extension) or 11
  // (video). With `readTags` the container's tags go through GetFileMetadata.
  // True when the file opened, probed and has an audio or video stream.
  // `serverSide` names the program whose main-database connection the thread uses.
  bool GetFileInformation(const std::string& path, bool readTags, CDBItemFile& item, bool serverSide);
  // Tags-only form: opens without options and only reads the container's tags
  // (with `readTags`); no stream, duration or Type. True when opened and probed.
  bool GetFileInformation(const std::string& path, bool readTags, CDBItemFile& item);
  // The full form on a network address (the manager's online URLs): the
  // FFmpeg libraries read it with the network protocols only (never a local
  // file), stopping once `limitMs` has passed or the cancel flag is set, and
  // reading at most about `probeBytes`. `url` is handed over as it is.
  struct SURLProbeLimits {
    int limitMs = 30000;
    int probeBytes = 5000000;
    int ioTimeoutMs = 10000;  // one read or connection
  };
  bool GetURLInformation(const std::string& url, CDBItemFile& item, const SURLProbeLimits& limits);
  // A capture device's streams (video: a v4l2 device path, kind 11; any other
  // kind: an ALSA device name) appended to `item`, Subtype 19 with video, else
  // 20. False (item untouched when it did not open) when it cannot be opened or
  // has neither audio nor video.
  bool GetCaptureInformation(const std::string& device, int kind, CDBItemFile& item);
  // The pixel format of the file's (last) video stream; `pixelFormat` is left
  // alone when there is none. True when opened and probed.
  bool GetFilePixelFormat(const std::string& path, int& pixelFormat);
  // Appends one record (Type 14) per subtitle stream. True when opened and probed.
  bool GetFileInformationSubtitles(const std::string& path, std::vector<std::unique_ptr<CDBStream>>& streams);
  // The title set of a "VTS_nn_m.VOB" file, read with `reader` (owned by the
  // caller, which then owns the title set through it). False when the name,
  // the folder's VIDEO_TS.IFO or the title set is missing.
  static bool GetDVDMovieForVOB(const std::string& path, CDVD::CDVD& reader, CDVD::CMovie*& movie);
  // The "title" (first non-empty) and "language" (last non-empty) of a stream's dictionary.
  void GetStreamMetadata(const AVDictionary* dictionary, CDBStream& stream);
  // Maps the container's tags into the item: titles, album, artists, album
  // artists, creators, genres, description, track, creation date, QuickTime brand.
  void GetFileMetadata(const AVDictionary* dictionary, CDBItemFile& item);
  // The non-empty entries of a container's dictionary, in its order.
  ContainerTags ReadContainerTags(const AVDictionary* dictionary);
  // GetFileMetadata on entries read before.
  static void ApplyContainerTags(const ContainerTags& tags, CDBItemFile& item);
  // The container tags the last full read with `readTags` found (empty after
  // any other full read); the tags-only form on them gives what a new read
  // of the unchanged file would.
  ContainerTags TakeLastTags() { return std::exchange(m_lastTags, {}); }
  // What a frame grab needs of the file the last full read probed (see
  // CGrabSource; nullopt after any other full read or when none is kept).
  std::optional<CGrabSource> TakeLastGrabSource() { return std::exchange(m_lastGrabSource, std::nullopt); }
  // The tags-only form of GetFileInformation given the tags read when the
  // file was added: the same mapping and log lines, without opening the file.
  void ApplyProbedTags(const std::string& path, const ContainerTags& tags, CDBItemFile& item);
  // Extensions (with dot, each followed by ";") whose files stay music files with a picture stream.
  static constexpr const char* kAudioExtensions =
      ".aa3;.aac;.au;.ac3;.aif;.amr;.ape;.dts;.fla;.flac;.m4a;.m4b;.m4r;.mmf;.mp+;.mp2;.mp3;.mpc;"
      ".ogg;.oma;.shn;.tta;.wav;.wave;.wma;.wv;";

  bool IsLibraryLoaded(ELibrary library) const { return m_hLibraries[library] != nullptr; }
  // For tests: load `fileName` in place of the library's soname (messages keep the soname).
  void SetLibraryFileName(ELibrary library, std::string fileName);

  // Where the first helper of the process reads the transcoders folder from (the
  // configuration database's setting). Installing a reader forgets the folder read so far.
  using TranscodersPathReader = std::string (*)(int serverSide);
  static void SetTranscodersPathReader(TranscodersPathReader reader);
  // The transcoders folder as read ("" when none was read yet).
  static std::string TranscodersPath();
  static int CallsSinceLoad() { return s_nCallsSinceLoad.load(); }

  // Subtitle conversions (FFmpegHelperSubtitles.cpp): text subtitles are
  // converted in this process into the ASS file the ffmpeg program writes;
  // the program converts what the libraries here cannot (bitmap streams, a
  // missing decoder), side files that are not regular files or are larger
  // than CSubtitleConverter::kMaxFileBytes. Each blocks until done or its time
  // limit (the program's) passes. The ASS file is made in the process's private
  // temporary folder and handed to the caller; a failure leaves none behind.
  // Stream `streamIndex` of `mediaPath` as an ASS file; "" when it failed.
  void ConvertSubtitles(std::string& outPath, int streamIndex, const std::string& mediaPath);
  // A subtitle file as an ASS file; `forceFormat` names the input format by
  // `subtitleType`; the text is read in `codePage`. "" when it failed.
  void ConvertSubtitles(std::string& outPath, const std::string& subtitlePath, int subtitleType, bool forceFormat,
                        int codePage);
  // The input format forced for a subtitle kind ("srt" for 1 ...); null for none.
  static const char* SubtitleInputFormat(int subtitleType);
  static constexpr int kEmbeddedSubtitlesLimitMs = 300000;
  static constexpr int kExternalSubtitlesLimitMs = 60000;
  // The functions of the conversions in this process, bound once from this
  // helper's libraries; null (logged once) when these libraries lack one.
  const SFFmpegSubtitles* Subtitles();

  // ffmpeg program runs (FFmpegHelperRuns.cpp): each blocks until the child
  // ends or its time limit passes (then it is stopped). Output files are made in
  // the process's private temporary folder and handed to the caller; a failed
  // run leaves none behind.
  // The two subtitle conversions above, by the program.
  void ConvertSubtitlesByProgram(std::string& outPath, int streamIndex, const std::string& mediaPath);
  void ConvertSubtitlesByProgram(std::string& outPath, const std::string& subtitlePath, int subtitleType,
                                 bool forceFormat, int codePage);
  // One frame at `position` seconds (see the position rule) into `outPath` as
  // PNG; true when the file holds something afterwards.
  bool CreateThumbnail(const std::string& mediaPath, int position, const std::string& outPath, int streamIndex,
                       bool verbose, bool thumbnailFilter);
  // A PNG frame of a video (type 11) or the cover of music (10); `position` -1
  // picks one from `duration` (microseconds). "" when none was made.
  void GetFileThumbnail(std::string& outPath, const std::string& mediaPath, int type, int64_t duration,
                        int position, int streamIndex, bool thumbnailFilter);
  // Frame thumbnails decoded in this process (FFmpegHelperFrames.cpp): the
  // frame of a video (type 11) or the cover of music (10) that GetFileThumbnail's
  // runs would take (the same tries and positions; with `thumbnailFilter` the
  // best of the first frames from the position), handed to `use`, which makes
  // the picture and says whether it did. The picture is to be fitted into a
  // square of `boxSide` (0: none), so a frame chosen among others may come
  // reduced by a whole factor towards that size. kUnsupported: nothing was
  // made because the decoding here cannot read the file's frames (the program
  // may); kNone: no try found a frame. All tries of a file end within the run limit.
  enum class EGrab { kMade, kNone, kUnsupported };
  struct SFramePicture {
    int width = 0, height = 0;
    std::function<void(int y, uint8_t* rgb)> row;  // row y (0 at the top) as R, G, B triples
  };
  using FrameUse = std::function<bool(const SFramePicture&)>;
  // `keep` (null: none) lends the memory of the frames kept for the choice;
  // `source` (null: none), what the probe that added the file kept, spares
  // the program's stream (streamIndex -1) a second probe (see CGrabSource).
  EGrab GrabFrame(const std::string& mediaPath, int type, int64_t duration, int position, int streamIndex,
                  bool thumbnailFilter, int boxSide, const FrameUse& use, CFrameKeep* keep = nullptr,
                  const CGrabSource* source = nullptr);
  // The decoding functions, bound once from this helper's libraries; null
  // (logged once) when these libraries lack one.
  const SFFmpegDecoding* Decoding();
  // The ffmpeg program's own description of a file (its output up to the
  // redirector's end text), for the file-information dialog; a run that does
  // not end within 60 s is stopped and what it wrote is given. Always true.
  bool GetFileInformation(const std::string& path, std::string& report);
  // "ffmpeg" in the transcoders folder (the program folder when none is set),
  // else the first on PATH; "" when there is none.
  static std::string FfmpegProgram();
  // For tests: every run's time limit in milliseconds (0: the real limits).
  static void SetRunLimitForTest(int ms);
  // `normalMs`, or the limit tests set.
  static int RunLimit(int normalMs);
  // A flag that, once set, ends the running ffmpeg program (SIGTERM, SIGKILL
  // after 2 s) and starts no other; null for none. Not owned; the owner clears
  // it before the flag goes.
  void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }
  bool IsCancelled() const { return m_cancel && m_cancel->load(std::memory_order_acquire); }

  const int m_bServerSide;
  // Console output of the current ffmpeg program run, appended by its reader
  // thread, which then notifies m_outputArrived.
  std::string m_strOutput;
  std::mutex m_mutexOutput;
  std::condition_variable m_outputArrived;

private:
  static constexpr unsigned kAllLibraries = (1u << kLibraryCount) - 1;
  static constexpr unsigned kFileLibraries = kAllLibraries & ~(1u << kAvDevice);

  // The libraries of the `libraries` bits and their functions, noting the load time once.
  bool Load(unsigned libraries);
  bool LoadLibraries(unsigned libraries);
  bool LoadFunctions(unsigned libraries);
  // Whether the library is loaded or its file is where a load would look.
  bool LibraryFound(ELibrary library) const;
  bool ReadFileInformation(const std::string& path, bool readTags, CDBItemFile& item);
  void RunPendingRegistrations();
  void* OpenLibrary(ELibrary library) const;

  const std::atomic<bool>* m_cancel = nullptr;
  ContainerTags m_lastTags;
  std::optional<CGrabSource> m_lastGrabSource;
  SFFmpegDecoding m_decoding;
  enum class EBound { kNotYet, kBound, kMissing } m_decodingBound = EBound::kNotYet;
  SFFmpegSubtitles m_subtitles;
  EBound m_subtitlesBound = EBound::kNotYet;
  void* m_hLibraries[kLibraryCount] = {};
  void* m_functions[kFunctionCount] = {};
  bool m_bFunctionsBound = false;      // all fourteen
  bool m_bFileFunctionsBound = false;  // all but libavdevice's
  unsigned m_pendingRegistrations = 0;  // bit per EFunction bound but not yet called
  std::string m_fileNames[kLibraryCount];

  static std::mutex s_FFmpegMutex;
  static std::atomic<int> s_nCallsSinceLoad;
  static std::atomic<bool> s_bLoadTimeLogged;
  static std::mutex s_pathLock;  // guards the two below
  static std::string s_strTranscodersPath;
  static TranscodersPathReader s_transcodersPathReader;
};
