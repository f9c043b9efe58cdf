#pragma once
// The loaded device-definition file VexmiraDevices.vxmx: every definition
// with its formats, the shared codec entries and the transcoders, plus
// client identification and the choice of a native or converted format.
// One object per program, made at start-up (the constructor reads the file;
// check Loaded), read-only afterwards (but for the identified clients it
// keeps, under their own lock) and so usable from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/devices/Device.h"
#include "core/devices/DevicesFormatChoice.h"
#include "core/devices/DevicesTranscoder.h"
#include "core/devices/IdentifiedClients.h"
#include "core/library/DBItemFile.h"

class CDBDevice;
class CDBForcedFile;
class CDBSubtitle;
class CHttpRequest;
class CSocketAddress;
class CDeviceXml;

class CDevices {
public:
  static constexpr const char* kFileName = "VexmiraDevices.vxmx";
  using TextTable = std::map<std::string, std::string>;
  using SubtitleList = std::vector<std::unique_ptr<CDBSubtitle>>;

  // Reads the file of the data folder, else the one installed beside the program.
  CDevices();
  // Reads the file at `path`.
  explicit CDevices(std::string path);
  ~CDevices();
  CDevices(const CDevices&) = delete;
  CDevices& operator=(const CDevices&) = delete;

  // The data folder's file when there is one, else the copy beside the program.
  static std::string GetDefinitionPath();

  std::vector<std::unique_ptr<CDevice>> Devices;
  std::map<std::string, CDevice*> DevicesById;
  std::vector<std::unique_ptr<CDevicesCodecVideo>> VideoCodecs;
  std::map<std::string, CDevicesCodecVideo*> VideoCodecsById;
  std::vector<std::unique_ptr<CDevicesCodecAudio>> AudioCodecs;
  std::map<std::string, CDevicesCodecAudio*> AudioCodecsById;
  std::vector<std::unique_ptr<CDevicesCodecImage>> ImageCodecs;
  std::map<std::string, CDevicesCodecImage*> ImageCodecsById;
  std::vector<std::unique_ptr<CDevicesTranscoder>> Transcoders;
  std::map<std::string, CDevicesTranscoder*> TranscodersById;
  bool Loaded = false;
  std::string Version;

  // Process-wide: container name -> MIME type / file extension. Filled by
  // every load before any worker thread starts, never emptied.
  static TextTable MimeTypes;
  static TextTable FileExtensions;

  // ---- Reading the file (DevicesLoad*.cpp)
  bool LoadDevices();
  static bool CheckTag(CDeviceXml& xml, const char* name, bool attribute);
  bool LoadTranscoder(CDeviceXml& xml, CDevicesTranscoder& transcoder);
  bool LoadCodec(CDeviceXml& xml, CDevicesCodec& codec);
  bool LoadCodecVideo(CDeviceXml& xml, CDevicesCodecVideo& codec);
  bool LoadCodecAudio(CDeviceXml& xml, CDevicesCodecAudio& codec);
  bool LoadCodecImage(CDeviceXml& xml, CDevicesCodecImage& codec);
  bool LoadFormat(CDeviceXml& xml, CDevicesFormat& format);
  bool LoadDevice(CDeviceXml& xml, CDevice& device);

  // ---- Lookups
  // The definition `id` (empty: "0"); the definition "0" when there is none
  // (logged), null when the file has no "0" either.
  const CDevice* GetDeviceDefinition(const std::string& id) const;
  // "application/octet-stream" (logged) for a container without a row.
  static std::string GetMime(const std::string& container);
  // "" (logged) for a container without a row.
  static std::string GetFileExtension(const std::string& container);

  // ---- The manager's lookups (DevicesLookups.cpp). Lists belong to the
  // definitions; null for an unknown kind (10 music, 11 video, 12 picture)
  // or format. The format tables are searched by exact format id.
  using VideoCodecList = std::vector<std::unique_ptr<CDevicesCodecVideo>>;
  using AudioCodecList = std::vector<std::unique_ptr<CDevicesCodecAudio>>;
  using ImageCodecList = std::vector<std::unique_ptr<CDevicesCodecImage>>;
  const CDevice::FormatList* GetDeviceFormats(int kind, const std::string& definition) const;
  const VideoCodecList* GetTranscodeVideoCodecs(const std::string& definition, const std::string& format) const;
  // The audio codecs of a video conversion format.
  const AudioCodecList* GetTranscodeVideoAudioCodecs(const std::string& definition, const std::string& format) const;
  const AudioCodecList* GetTranscodeAudioCodecs(const std::string& definition, const std::string& format) const;
  const ImageCodecList* GetTranscodeImageCodecs(const std::string& definition, const std::string& format) const;
  // The stored name of the client device `id`, read on the calling thread's
  // configuration connection; "" when there is no such row.
  static std::string GetDeviceFriendlyName(int64_t id, bool server);

  // ---- Client identification (DevicesIdentify.cpp, DevicesClient.cpp)
  // The client's Devices row (made when new) with its definition attached;
  // owned by the caller. Runs on the calling thread's configuration connection.
  // `local` and `remote` are the addresses of the request's connection, whose
  // memo keeps the MAC address looked up for it.
  std::unique_ptr<CDBDevice> GetDeviceHttp(const CHttpRequest& request, const CSocketAddress& local,
                                           const CSocketAddress& remote);
  // The client's stored row by its address with its definition attached, else
  // a row that is not stored, identified from the headers alone. Reads only:
  // no row is made or changed, no MAC address looked up (icons).
  std::unique_ptr<CDBDevice> FindDeviceHttp(const CHttpRequest& request, const CSocketAddress& remote) const;
  // The MAC address of `remote` from the kernel's neighbour table ("" when unknown).
  std::string GetMAC(const std::string& local, const std::string& remote) const;
  std::string GetMAC(const CSocketAddress& local, const CSocketAddress& remote) const;
  std::unique_ptr<CDBDevice> GetDeviceIPMac(const std::string& ip, const std::string& mac);
  std::unique_ptr<CDBDevice> GetDeviceDB(int64_t id);
  // The id of the first definition whose patterns match the headers, or "0".
  std::string GetDeviceUAXAVServer(const std::string& userAgent, const std::string& xavClient,
                                   const std::string& server) const;
  // The id of the first definition whose model or name pattern matches, or "0".
  std::string GetDeviceModelName(const std::string& model, const std::string& name) const;
  // Where GetMAC reads the neighbour table (tests point it at a fixture).
  void SetNeighbourTablePath(std::string path) { m_neighbourTable = std::move(path); }

  // ---- Shared pieces of the format searches (DevicesChoice.cpp, DevicesSubtitles.cpp)
  // The code of a four-character text (upper-cased); 0 (logged) when it is 0.
  static int32_t FourCCTag(std::string_view text);
  // The transcoder `id`, else the first marked default; null when none.
  const CDevicesTranscoder* GetTranscoder(const std::string& id) const;
  static int GetAudioStreamIndex(const CDBItemFile& item, std::string_view language);
  static std::string GetAudioStreamLanguage(const CDBItemFile& item, int streamIndex);
  static bool HasAudioLanguage(const CDBItemFile::StreamList& streams, std::string_view languages);
  static int64_t FindPictureSubtitle(const CDBDevice& device, const CDBItemFile& item);
  static int64_t PickSubtitleByLanguage(const CDBDevice& device, const SubtitleList& subtitles);
  // A Subtitles id to render into the picture (>0), 0 none, <0 switched off.
  int64_t GetBurnSubtitlesID(const CDBDevice& device, const CDBItemFile& item, bool server) const;

  // ---- Native format choice (DevicesNative.cpp). Out streams point into
  // `item`, which is only read; returned formats belong to the device's definition.
  const CDevicesFormat* GetFormatVideo(const CDBDevice& device, const CDBItemFile& item, bool& native,
                                       const CDBStream*& video, const CDBStream*& audio, CDevicesFormatChoice& choice,
                                       CDBForcedFile& forced) const;
  const CDevicesFormat* GetFormatAudio(const CDBDevice& device, const CDBItemFile& item, bool& native,
                                       const CDBStream*& audio, CDevicesFormatChoice& choice,
                                       CDBForcedFile& forced) const;
  const CDevicesFormat* GetFormatImage(const CDBDevice& device, const CDBItemFile& item, bool& native,
                                       const CDBStream*& image, CDevicesFormatChoice& choice,
                                       CDBForcedFile& forced) const;
  const CDevicesFormat* FindNativeFormatVideo(const CDBDevice& device, const CDBItemFile& item,
                                              const CDBStream*& video, const CDBStream*& audio,
                                              CDevicesFormatChoice& choice, CDBForcedFile& forced, bool server) const;
  const CDevicesFormat* FindNativeFormatAudio(const CDBDevice& device, const CDBItemFile& item,
                                              const CDBStream*& audio, CDevicesFormatChoice& choice,
                                              CDBForcedFile& forced) const;
  const CDevicesFormat* FindNativeFormatImage(const CDBDevice& device, const CDBItemFile& item,
                                              const CDBStream*& image, CDevicesFormatChoice& choice) const;
  // A video stream's profile without its constrained and intra flags, as the
  // codec entries' profile limits compare it.
  static int PlainProfile(const CDBStream& video);
  // The MIME type of what a request of `kind` sends for `item`.
  std::string GetMime(const CDBDevice& device, const CDBItemFile& item, int kind, CDBForcedFile& forced) const;

  // ---- Conversion targets (DevicesTranscoding*.cpp)
  const CDevicesFormat* FindTranscodingFormatVideo(const CDBDevice& device, const CDBItemFile& item,
                                                   CDevicesFormatChoice& choice, CDBForcedFile& forced, bool server,
                                                   bool repeat) const;
  const CDevicesFormat* FindTranscodingFormatAudio(const CDBDevice& device, const CDBItemFile& item,
                                                   CDevicesFormatChoice& choice, CDBForcedFile& forced,
                                                   bool repeat) const;
  const CDevicesFormat* FindTranscodingFormatImage(const CDBDevice& device, const CDBItemFile& item,
                                                   CDevicesFormatChoice& choice, bool thumbnail,
                                                   CDBForcedFile& forced, bool repeat) const;
  static std::string GetTranscodingPreference(const CDevice& definition, const CDBItemFile& item, bool& force);
  static void FillVideoChoice(const CDevicesFormat& format, const CDBItemFile& item, CDevicesFormatChoice& choice,
                              const CDevicesFormat*& result, const CDBDevice& device, CDBForcedFile& forced);
  static bool FillAudioChoice(const CDevicesFormat& format, const CDBItemFile& item, CDevicesFormatChoice& choice,
                              std::string_view language, bool sameCodec, const CDBForcedFile& forced);
  static void FillAudioOnlyChoice(const CDevicesFormat& format, const CDBItemFile& item,
                                  CDevicesFormatChoice& choice, const CDBForcedFile& forced);
  static void FillImageChoice(const CDevicesFormat& format, const CDBItemFile& item, CDevicesFormatChoice& choice,
                              const CDBForcedFile& forced);
  // The transcoding subfolder of a target; "" (logged) when nothing fits.
  std::string GetFolderName(int kind, const CDevicesFormat* format, const CDevicesFormatChoice& choice,
                            bool server) const;

private:
  // The subtitle decision that opens every video search.
  // True when subtitles are to be rendered into the picture.
  bool DecideSubtitles(const CDBDevice& device, const CDBItemFile& item, CDBForcedFile& forced, bool server,
                       bool conversion) const;
  bool LoadSections(CDeviceXml& xml);
  bool LoadTable(CDeviceXml& xml, const char* section, const char* key, const char* value, TextTable& table);
  bool LoadCodecs(CDeviceXml& xml);
  bool LoadDeviceList(CDeviceXml& xml);
  std::string ReadFileText() const;

  std::string m_path;
  std::string m_neighbourTable = "/proc/net/arp";
  CIdentifiedClients m_clients;
};
