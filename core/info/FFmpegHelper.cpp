/*
 * Opens the FFmpeg libraries at run time, checks their versions, looks up their functions by name
 * and calls them through thin wrappers. Each helper keeps its own handles and function pointers,
 * indexed by the tables below, while the transcoders folder, the operation count and the loading
 * mutex are shared by the process. A wrapper first makes sure the file libraries are bound, then
 * calls through its pointer, or returns a fallback value when that pointer is null. Loading runs
 * in a fixed order: open the libraries, bind the functions, run the registrations, install the log
 * callback. Freeing clears all of that, so the next wrapper call binds afresh.
 */
#include "core/info/FFmpegHelper.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavdevice/version.h>
#include <libavutil/avstring.h>
#include <libavutil/log.h>
#include <libavutil/rational.h>
}

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "kit/LogManager.h"
#include "platform/Folders.h"

// Built against FFmpeg 5.1: these sonames and the function types below must match.
static_assert(LIBAVCODEC_VERSION_MAJOR == 59 && LIBAVDEVICE_VERSION_MAJOR == 59 &&
              LIBAVFORMAT_VERSION_MAJOR == 59 && LIBAVUTIL_VERSION_MAJOR == 57);

// Handles belong to one helper, but the loaded libraries and what registration changes belong to
// the process, so helpers on different threads must take turns here. It is not recursive: code
// holding it calls Load or the private overloads, since Initialize would lock it again and hang.
std::mutex CFFmpegHelper::s_FFmpegMutex;
std::atomic<int> CFFmpegHelper::s_nCallsSinceLoad{0};
std::atomic<bool> CFFmpegHelper::s_bLoadTimeLogged{false};
std::mutex CFFmpegHelper::s_pathLock;
std::string CFFmpegHelper::s_strTranscodersPath;
CFFmpegHelper::TranscodersPathReader CFFmpegHelper::s_transcodersPathReader = nullptr;

namespace {

// One row per ELibrary value in the same order, because the enum value is the index.
struct SLibrary {
  const char* soname;
  const char* versionFunction;  // its major version must match the headers'
  unsigned major;
};
constexpr SLibrary kLibraries[CFFmpegHelper::kLibraryCount] = {
    {"libavcodec.so.59", "avcodec_version", LIBAVCODEC_VERSION_MAJOR},
    {"libavdevice.so.59", "avdevice_version", LIBAVDEVICE_VERSION_MAJOR},
    {"libavformat.so.59", "avformat_version", LIBAVFORMAT_VERSION_MAJOR},
    {"libavutil.so.57", "avutil_version", LIBAVUTIL_VERSION_MAJOR},
};

// One row per EFunction value in the same order: the index also selects the slot in m_functions
// and the bit in m_pendingRegistrations. Moving a row without its enum value would call one
// function through another's type.
struct SFunction {
  const char* name;
  CFFmpegHelper::ELibrary library;
  bool registers;  // a registration function, called once after a fresh binding
  bool optional;   // gone from current FFmpeg (its registration happens by itself)
};
constexpr SFunction kFunctions[CFFmpegHelper::kFunctionCount] = {
    {"av_register_all", CFFmpegHelper::kAvFormat, true, true},
    {"av_strstart", CFFmpegHelper::kAvUtil, false, false},
    {"av_reduce", CFFmpegHelper::kAvUtil, false, false},
    {"avformat_open_input", CFFmpegHelper::kAvFormat, false, false},
    {"avformat_find_stream_info", CFFmpegHelper::kAvFormat, false, false},
    {"avformat_close_input", CFFmpegHelper::kAvFormat, false, false},
    {"avdevice_register_all", CFFmpegHelper::kAvDevice, true, false},
    {"avcodec_register_all", CFFmpegHelper::kAvCodec, true, true},
    {"avcodec_get_name", CFFmpegHelper::kAvCodec, false, false},
    {"avcodec_string", CFFmpegHelper::kAvCodec, false, false},
    {"av_dict_get", CFFmpegHelper::kAvUtil, false, false},
    {"av_find_input_format", CFFmpegHelper::kAvFormat, false, false},
    {"av_dict_set", CFFmpegHelper::kAvUtil, false, false},
    {"av_log_set_callback", CFFmpegHelper::kAvUtil, false, false},
    {"avformat_alloc_context", CFFmpegHelper::kAvFormat, false, false},
};

using FnRegister = void (*)();

template <class Fn>
Fn As(void* address) {
  // The cast checks nothing, so Fn must be the function's true signature. Callers take it from the
  // FFmpeg headers with decltype, which only names the type and creates no link-time dependency on
  // the library.
  return reinterpret_cast<Fn>(address);
}

// The version the library reports (0 when it has no version function).
unsigned LibraryVersion(void* handle, const SLibrary& library) {
  const auto version = As<unsigned (*)()>(dlsym(handle, library.versionFunction));
  return version ? version() : 0;
}

// FFmpeg's own messages go to the "Transcoder" logger at its finest level, never
// to the daemon's stderr; like FFmpeg's default, nothing more detailed than "info".
void LogFFmpegMessage(void* object, int level, const char* format, va_list args) {
  CLogger& logger = CLogManager::Transcoder();
  // FFmpeg's levels grow with detail, so a larger number than AV_LOG_INFO means verbose or debug
  // output. Testing the logger before formatting keeps discarded messages cheap.
  if (level > AV_LOG_INFO || format == nullptr || !logger.IsEnabled(LOG_FINEST)) return;
  char text[1024];
  // Longer messages are cut to 1023 characters plus the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  // The logger gets one line without its line end: "abc\r\n" has length 5 and is cut to 3. A
  // message of line ends only becomes empty and is dropped.
  size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = '\0';
  if (length == 0) return;
  // FFmpeg passes an object whose first field points to its AVClass, hence the double pointer. The
  // object, that field and the class name may each be null; the name is then "FFmpeg".
  const AVClass* const* owner = static_cast<const AVClass* const*>(object);
  const char* name = owner && *owner && (*owner)->class_name ? (*owner)->class_name : "FFmpeg";
  logger.Log(LOG_FINEST, __FILE__, __LINE__, "FFmpeg", "[%s] %s", name, text);
}

// LD_LIBRARY_PATH's folders, then the folder of the C library (and its /usr
// twin), where the system's FFmpeg lives beside it.
const std::vector<std::string>& SystemLibraryFolders() {
  // Built once per process, so a later change of LD_LIBRARY_PATH is not seen here.
  static const std::vector<std::string> folders = [] {
    std::vector<std::string> list;
    if (const char* path = std::getenv("LD_LIBRARY_PATH"))
      for (const std::string& folder : vxm::Split(path, ':'))
        if (!folder.empty()) list.push_back(folder);
    Dl_info info{};
    // The address of free tells which file the C library was loaded from. For example,
    // /lib/x86_64-linux-gnu/libc.so.6 gives /lib/x86_64-linux-gnu and also
    // /usr/lib/x86_64-linux-gnu.
    if (dladdr(reinterpret_cast<void*>(&std::free), &info) != 0 && info.dli_fname) {
      const std::string folder = vxm::FolderOf(info.dli_fname);
      list.push_back(folder);
      // A prefix test: a folder already under /usr does not start with "/lib" and gets no twin.
      if (folder.rfind("/lib", 0) == 0) list.push_back("/usr" + folder);
    }
    return list;
  }();
  return folders;
}

}  // namespace

// Two helpers built at the same time may both call the reader; the first non-empty path stored
// wins. An empty result is not remembered, so the next helper asks again.
CFFmpegHelper::CFFmpegHelper(int serverSide) : m_bServerSide(serverSide) {
  TranscodersPathReader reader = nullptr;
  {
    std::lock_guard lock(s_pathLock);
    if (!s_strTranscodersPath.empty()) return;
    reader = s_transcodersPathReader;
  }
  if (reader == nullptr) return;
  std::string path = reader(serverSide);  // a database read: outside the lock
  std::lock_guard lock(s_pathLock);
  if (s_strTranscodersPath.empty()) s_strTranscodersPath = std::move(path);
}

// Drops only this helper's references; RTLD_NODELETE keeps the code mapped, so pointers held by
// other helpers stay valid.
CFFmpegHelper::~CFFmpegHelper() { FreeLibraries(); }

void CFFmpegHelper::SetTranscodersPathReader(TranscodersPathReader reader) {
  std::lock_guard lock(s_pathLock);
  s_transcodersPathReader = reader;
  // Only the constructor calls the reader, so the path stays empty until the next helper is built.
  s_strTranscodersPath.clear();
}

std::string CFFmpegHelper::TranscodersPath() {
  std::lock_guard lock(s_pathLock);
  return s_strTranscodersPath;
}

void CFFmpegHelper::SetLibraryFileName(ELibrary library, std::string fileName) {
  // Takes effect at the next opening; a library already held is not replaced until FreeLibraries
  // has run.
  m_fileNames[library] = std::move(fileName);
}

bool CFFmpegHelper::Initialize() {
  // Read without the mutex because the flag belongs to this helper, which a single thread uses.
  if (m_bFunctionsBound) return true;
  std::lock_guard lock(s_FFmpegMutex);
  return Load(kAllLibraries);
}

bool CFFmpegHelper::InitializeForFiles() {
  if (m_bFunctionsBound || m_bFileFunctionsBound) return true;
  std::lock_guard lock(s_FFmpegMutex);
  // Without the device library at hand the full load decides, and says what is missing.
  return Load(LibraryFound(kAvDevice) ? kFileLibraries : kAllLibraries);
}

bool CFFmpegHelper::Load(unsigned libraries) {
  const auto start = std::chrono::steady_clock::now();
  if (!LoadLibraries(libraries) || !LoadFunctions(libraries)) return false;
  // The exchange lets one successful load in the whole process write the time, even when several
  // helpers load at once.
  if (!s_bLoadTimeLogged.exchange(true)) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    LOG_VXMM(LOG_FINER, "Loading FFmpeg libraries and functions took %ld ms",
             static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  }
  return true;
}

// The transcoders folder (the program folder when none is set) first, then the
// system's search path. Linux: opened never to be unmapped. Unmapping FFmpeg and
// what it pulls in (X11, SDL, sound servers) is unsafe and leaks their start-up
// allocations, and frees no heap memory here, so a reload only rebinds.
void* CFFmpegHelper::OpenLibrary(ELibrary library) const {
  const SLibrary& entry = kLibraries[library];
  const std::string fileName = m_fileNames[library].empty() ? entry.soname : m_fileNames[library];
  std::string folder = TranscodersPath();
  if (folder.empty()) folder = vxm::ProgramFolder();
  for (const std::string& path : {vxm::PathJoin(folder, fileName), fileName}) {
    // RTLD_NOW makes an unresolved symbol fail here, where the next path can be tried, instead of
    // at a later call. A bare file name makes dlopen use the system's search.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) continue;
    const unsigned version = LibraryVersion(handle, entry);
    // FFmpeg packs a version as major, minor and micro: 59.37.100 is 3876196, and shifting right
    // by 16 gives 59. A library without the version function reports 0 and is skipped, because
    // calling another major version through these headers' types and structures could corrupt
    // memory.
    if (version >> 16 == entry.major) return handle;
    LOG_VXMM(LOG_WARNING, "Skipping %s: version %u.%u.%u, expected %u", path.c_str(), version >> 16,
             (version >> 8) & 0xff, version & 0xff, entry.major);
    dlclose(handle);
  }
  return nullptr;
}

bool CFFmpegHelper::LibrariesFound() const {
  for (int library = 0; library < kLibraryCount; ++library)
    if (!LibraryFound(static_cast<ELibrary>(library))) return false;
  return true;
}

// Tests only that a readable file exists; its version is checked when it is opened.
bool CFFmpegHelper::LibraryFound(ELibrary library) const {
  if (m_hLibraries[library] != nullptr) return true;
  std::string folder = TranscodersPath();
  if (folder.empty()) folder = vxm::ProgramFolder();
  const std::string fileName = m_fileNames[library].empty() ? kLibraries[library].soname : m_fileNames[library];
  std::vector<std::string> candidates{vxm::PathJoin(folder, fileName)};
  // A name with a slash is a path to dlopen, which then searches no folders, so the system folders
  // are not tried either.
  if (fileName.find('/') != std::string::npos)
    candidates = {fileName};
  else
    for (const std::string& system : SystemLibraryFolders()) candidates.push_back(vxm::PathJoin(system, fileName));
  for (const std::string& path : candidates)
    if (access(path.c_str(), R_OK) == 0) return true;
  return false;
}

bool CFFmpegHelper::LoadLibraries() { return LoadLibraries(kAllLibraries); }

bool CFFmpegHelper::LoadFunctions() { return LoadFunctions(kAllLibraries); }

bool CFFmpegHelper::LoadLibraries(unsigned libraries) {
  for (int library = 0; library < kLibraryCount; ++library) {
    // Libraries already held are kept, so a load after a failure, or a full load after a
    // files-only one, opens just what is missing. The bits are 1 << ELibrary: all four give 15,
    // and without kAvDevice (bit 1) 13.
    if (m_hLibraries[library] != nullptr || (libraries & (1u << library)) == 0) continue;
    m_hLibraries[library] = OpenLibrary(static_cast<ELibrary>(library));
    if (m_hLibraries[library] == nullptr) {
      LOG_VXMM(LOG_SEVERE, "Missing %s!", kLibraries[library].soname);
      return false;
    }
  }
  return true;
}

bool CFFmpegHelper::LoadFunctions(unsigned libraries) {
  if (m_bFunctionsBound || (m_bFileFunctionsBound && libraries == kFileLibraries)) return true;
  for (int function = 0; function < kFunctionCount; ++function) {
    const SFunction& entry = kFunctions[function];
    // Pointers bound earlier are kept, so going from the file set to the full set adds the device
    // function without registering the others again.
    if (m_functions[function] != nullptr || (libraries & (1u << entry.library)) == 0) continue;
    void* library = m_hLibraries[entry.library];
    m_functions[function] = library ? dlsym(library, entry.name) : nullptr;
    if (m_functions[function] == nullptr) {
      // The slot stays null, and RegisterAllCodecs and RegisterAllFormats test for that before
      // calling.
      if (entry.optional) continue;
      LOG_VXMM(LOG_SEVERE, "Unable to load function: %s", entry.name);
      return false;
    }
    // Only noted here: registration waits until every required function is bound, and the bits
    // survive a failed attempt for the next one.
    if (entry.registers) m_pendingRegistrations |= 1u << function;
  }
  // Taken before the flag is set: true for the first successful binding since the last
  // FreeLibraries, false when the device library is added later, as the callback is then already
  // installed.
  const bool first = !m_bFileFunctionsBound;
  m_bFileFunctionsBound = true;
  // A files-only load cannot clear a full binding, because the early return above has already
  // caught that case.
  m_bFunctionsBound = libraries == kAllLibraries;
  RunPendingRegistrations();
  if (first) As<decltype(&av_log_set_callback)>(m_functions[kAvLogSetCallback])(&LogFFmpegMessage);
  return true;
}

// Codecs, then devices, then formats: the registration functions in reverse table order.
void CFFmpegHelper::RunPendingRegistrations() {
  for (int function = kFunctionCount - 1; function >= 0; --function) {
    if ((m_pendingRegistrations & (1u << function)) == 0) continue;
    // Cleared before the call, so each binding is registered once.
    m_pendingRegistrations &= ~(1u << function);
    As<FnRegister>(m_functions[function])();
  }
}

void CFFmpegHelper::FreeLibraries() {
  for (void*& library : m_hLibraries) {
    if (library != nullptr) dlclose(library);
    library = nullptr;
  }
  // Handles, pointers, the decoding and subtitle tables and the flags are reset together, so
  // nothing bound from the old handles is used after them. The file names set by
  // SetLibraryFileName stay for the next load.
  for (void*& function : m_functions) function = nullptr;
  m_decoding = SFFmpegDecoding{};
  m_decodingBound = EBound::kNotYet;
  m_subtitles = SFFmpegSubtitles{};
  m_subtitlesBound = EBound::kNotYet;
  m_bFunctionsBound = m_bFileFunctionsBound = false;
  m_pendingRegistrations = 0;
}

void CFFmpegHelper::ReloadLibrariesIfDue() {
  // With kReloadAfter at 500, calls 1 to 500 return and call 501 reloads. Calls from other threads
  // during the reload count 502 and up, so they return too, until the store below restarts the
  // count at 0.
  if (s_nCallsSinceLoad.fetch_add(1) + 1 != kReloadAfter + 1) return;
  std::lock_guard lock(s_FFmpegMutex);
  // The same libraries again: the device library only when it was held.
  const unsigned libraries = m_hLibraries[kAvDevice] != nullptr ? kAllLibraries : kFileLibraries;
  FreeLibraries();
  // If this fails the flags remain false, and the next wrapper call tries to load again.
  if (LoadLibraries(libraries)) LoadFunctions(libraries);
  s_nCallsSinceLoad.store(0);
}

int CFFmpegHelper::OpenInput(AVFormatContext** context, const char* url, const AVInputFormat* format,
                             AVDictionary** options) {
  // The result can be ignored: the null test on the pointer below decides, here and in the other
  // wrappers.
  InitializeForFiles();
  const auto open = As<decltype(&avformat_open_input)>(m_functions[kAvformatOpenInput]);
  return open ? open(context, url, format, options) : -1;
}

AVFormatContext* CFFmpegHelper::AllocContext() {
  InitializeForFiles();
  const auto alloc = As<decltype(&avformat_alloc_context)>(m_functions[kAvformatAllocContext]);
  return alloc ? alloc() : nullptr;
}

int CFFmpegHelper::FindStreamInfo(AVFormatContext* context, AVDictionary** options) {
  InitializeForFiles();
  const auto find = As<decltype(&avformat_find_stream_info)>(m_functions[kAvformatFindStreamInfo]);
  return find ? find(context, options) : -1;
}

void CFFmpegHelper::CloseInput(AVFormatContext** context) {
  InitializeForFiles();
  const auto close = As<decltype(&avformat_close_input)>(m_functions[kAvformatCloseInput]);
  // When the function is unbound, the caller's context pointer is left as it was.
  if (close) close(context);
}

const char* CFFmpegHelper::GetCodecName(AVCodecID id) {
  InitializeForFiles();
  const auto name = As<decltype(&avcodec_get_name)>(m_functions[kAvcodecGetName]);
  return name ? name(id) : nullptr;
}

AVDictionaryEntry* CFFmpegHelper::DictGet(const AVDictionary* dictionary, const char* key,
                                          const AVDictionaryEntry* previous, int flags) {
  InitializeForFiles();
  const auto get = As<decltype(&av_dict_get)>(m_functions[kAvDictGet]);
  // Null can mean no further match as well as an unbound function.
  return get ? get(dictionary, key, previous, flags) : nullptr;
}

const AVInputFormat* CFFmpegHelper::FindInputFormat(const char* shortName) {
  InitializeForFiles();
  const auto find = As<decltype(&av_find_input_format)>(m_functions[kAvFindInputFormat]);
  const AVInputFormat* format = find ? find(shortName) : nullptr;
  // Capture inputs ("v4l2", "alsa") come with the device library.
  if (format == nullptr && find && !m_bFunctionsBound && Initialize()) format = find(shortName);
  return format;
}

int CFFmpegHelper::DictSet(AVDictionary** dictionary, const char* key, const char* value, int flags) {
  InitializeForFiles();
  const auto set = As<decltype(&av_dict_set)>(m_functions[kAvDictSet]);
  return set ? set(dictionary, key, value, flags) : -1;
}

int CFFmpegHelper::Reduce(int* num, int* den, int64_t numIn, int64_t denIn, int64_t max) {
  InitializeForFiles();
  const auto reduce = As<decltype(&av_reduce)>(m_functions[kAvReduce]);
  // The library returns 1 for an exact result and 0 for a rounded one, so -1 remains distinct; num
  // and den are then not written.
  return reduce ? reduce(num, den, numIn, denIn, max) : -1;
}

void CFFmpegHelper::RegisterAllCodecs() {
  InitializeForFiles();
  if (m_functions[kAvcodecRegisterAll]) As<FnRegister>(m_functions[kAvcodecRegisterAll])();
}

void CFFmpegHelper::RegisterAllDevices() {
  // Needs the full load: InitializeForFiles may leave the device library out, and the pointer
  // would be null.
  Initialize();
  if (m_functions[kAvdeviceRegisterAll]) As<FnRegister>(m_functions[kAvdeviceRegisterAll])();
}

void CFFmpegHelper::RegisterAllFormats() {
  InitializeForFiles();
  if (m_functions[kAvRegisterAll]) As<FnRegister>(m_functions[kAvRegisterAll])();
}
