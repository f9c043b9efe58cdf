#pragma once
// The ContentDirectory side of the media server: Browse and Search answered
// from the library for the identified client device, DIDL-Lite containers and
// items with one resource per usable format, external subtitles, and the
// HTML pages. Holds no state but its hooks and the worker that writes the
// Streaming rows of sent files; any HTTP worker thread may call, each on its
// own database connections, which it releases before returning.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/SleepInhibitor.h"
#include "server/BrowseFacts.h"
#include "server/MediaServerDelegate.h"
#include "server/StreamRecords.h"
#include "server/VXMMediaContainer.h"
#include "server/VXMMediaItem.h"

class CDBDevice;
class CDBForcedFile;
class CDBItemFile;
class CDBItemFolder;
class CDBObjectID;
class CDevices;
class CDevicesFormat;
class CDevicesFormatChoice;
class CThreadTranscoders;
struct SMediaAnswer;

class CDBMediaServerDelegate : public CMediaServerDelegate {
public:
  // Signals a change index to the program's change watcher (index 8 after a
  // random-order renewal). Unset: no signal.
  using ChangeSignal = std::function<void(int index)>;
  // The path of the converted output of `kind` for the file and format (no
  // job is queued); "" when unknown. Unset: the transcoding folder's name rule.
  using OutputPath = std::function<std::string(int kind, const CDBItemFile& file, const CDevicesFormat& format,
                                               const CDevicesFormatChoice& choice)>;

  static constexpr size_t kSoapLimit = 204000;  // characters of DIDL-Lite per answer

  // What the objects of one answer share, read once for all of them: the
  // play-counter setting, and on first use the transcoding folder, whether
  // each of its format folders exists, the request's host and port, the
  // base URL of the resources and the protocolInfo of each format used.
  class CPageSettings {
  public:
    // `facts`, when given, keeps the transcoding folder between answers.
    explicit CPageSettings(int playCounter = 0, CBrowseFacts* facts = nullptr)
        : m_playCounter(playCounter), m_facts(facts) {}
    int PlayCounter() const { return m_playCounter; }
    const std::string& TranscodingFolder() const;
    bool OutputFolderExists(const std::string& folder) const;
    // CMediaObjectText::HostPort of the answer's request.
    const std::string& HostPort(const CHttpRequest& request) const;
    // The answer's base URL, made by `make` on first use.
    template <class Make>
    const std::string& BaseURL(const Make& make) const {
      if (!m_baseUrl) m_baseUrl = make();
      return *m_baseUrl;
    }
    // The protocolInfo of a format for the device, as `kind` (native or not,
    // for `system`), made by `make` on first use.
    template <class Make>
    const std::string& ProtocolInfo(const CDevicesFormat* format, const CDBDevice* device, bool native, int kind,
                                    int system, const Make& make) const {
      for (const SProtocolInfo& entry : m_protocolInfos) {
        if (entry.format == format && entry.device == device && entry.native == native && entry.kind == kind &&
            entry.system == system)
          return entry.text;
      }
      m_protocolInfos.push_back({format, device, native, kind, system, make()});
      return m_protocolInfos.back().text;
    }

  private:
    int m_playCounter;
    CBrowseFacts* m_facts;
    mutable std::optional<std::string> m_transcodingFolder;
    mutable std::vector<std::pair<std::string, bool>> m_outputFolders;
    mutable std::optional<std::string> m_hostPort;
    mutable std::optional<std::string> m_baseUrl;
    struct SProtocolInfo {
      const CDevicesFormat* format;
      const CDBDevice* device;
      bool native;
      int kind;
      int system;
      std::string text;
    };
    mutable std::deque<SProtocolInfo> m_protocolInfos;  // entries never move
  };

  // `devices` must outlive the delegate.
  explicit CDBMediaServerDelegate(CDevices& devices);

  int OnBrowseMetadata(CSoapAction& action, const std::string& objectId, const std::string& filter, uint32_t start,
                       uint32_t count, const std::string& sort, const CHttpRequest& request) override;
  int OnBrowseDirectChildren(CSoapAction& action, const std::string& objectId, const std::string& filter,
                             uint32_t start, uint32_t count, const std::string& sort,
                             const CHttpRequest& request) override;
  int OnSearchContainer(CSoapAction& action, const std::string& containerId, const std::string& criteria,
                        const std::string& filter, uint32_t start, uint32_t count, const std::string& sort,
                        const CHttpRequest& request) override;
  // Every media GET or HEAD: files, conversions, live streams, thumbnails,
  // subtitles, metadata, folder pictures and the pages under "/html".
  int ProcessFileRequest(const CHttpRequest& request, CHttpResponse& response) override;

  // ---- Media answers (DBMediaServerDelegateMedia.cpp, ...Serve.cpp, ...Replies.cpp)
  // The scheduler handed to the conversions that requests start (may stay null).
  void SetScheduler(CThreadTranscoders* scheduler) { m_scheduler = scheduler; }
  // What wakes the streaming-status thread for a new Streaming row (may stay empty).
  void SetStreamingWaker(std::function<void()> wake) { m_records.SetStatusWaker(std::move(wake)); }
  // Once no request comes any more: the Streaming rows queued are written and their worker ends.
  void FinishStreamRecords() { m_records.Finish(); }
  // The inhibitor that keeps the computer awake while bodies stream (may stay null).
  void SetSleepInhibitor(CSleepInhibitor* inhibitor) { m_sleep = inhibitor; }
  // Status and headers; `startByte` gets where the body begins.
  int BuildHeader(SMediaAnswer& answer, int64_t& startByte) const;
  int ServeFile(CHttpResponse& response, const std::string& path, const CDBItemFile* item, int kind,
                int64_t startByte, const CDBDevice* device, int64_t jobId, const CDevicesFormat* format);
  int ServeLiveStream(CHttpResponse& response, const CDBItemFile* item, const CDBDevice* device, int64_t jobId);
  // HEAD: the length the GET's body would have, where the headers name none; opens nothing.
  // `converted`: the path is a conversion's output. KIT_ERROR_NO_SUCH_ITEM where the GET finds no file to send.
  static int AnnounceHeadLength(CHttpResponse& response, const std::string& path, const CDBItemFile& item,
                                bool converted, int64_t startByte, int64_t jobId);
  int ServeExternal(const CHttpRequest& request, CHttpResponse& response, CDBItemFile& item, int kind,
                    int subtitleKind, const CDBDevice& device, bool head, const CDBObjectID& objectId);
  int ServeFolderImage(CHttpResponse& response, int64_t folderId);

  // The page of the folder the path names; -1 when the id does not parse.
  int ServeHTML(const CHttpRequest& request, CHttpResponse& response, const CDBDevice* device);

  // The special container index the id stands for (-1 none); may rewrite the id.
  int ProcessObjectID(const CDBDevice& device, std::string& objectId);
  // The DIDL-Lite opening tag for a definition type.
  static std::string DidlHeader(int definitionType);

  std::unique_ptr<CVXMMediaContainer> BuildFromContainer(const CDBItemFolder& folder, const CHttpRequest& request,
                                                         CDBObjectID& objectId, bool rebase,
                                                         const CDBDevice& device);
  std::unique_ptr<CVXMMediaItem> BuildFromItemFile(const CDBItemFile& file, const CHttpRequest& request,
                                                   CDBObjectID& objectId, const CDBDevice& device,
                                                   CDBForcedFile& forced, const CPageSettings& settings);
  // What BuildFromItemFile makes, into an item just made or reset for the file and device.
  // The file is only read: it may be a record shared with other threads.
  void FillFromItemFile(CVXMMediaItem& item, const CDBItemFile& file, const CHttpRequest& request,
                        CDBObjectID& objectId, const CDBDevice& device, CDBForcedFile& forced,
                        const CPageSettings& settings);

  // The fourth field of protocolInfo.
  static std::string BuildDlnaProtocolInfo(const CDevicesFormat* format, const CDBDevice& device, bool native,
                                           int kind, int system);
  static void AppendDlnaProtocolInfo(std::string& out, const CDevicesFormat* format, const CDBDevice& device,
                                     bool native, int kind, int system);
  // "http://host:port/" + the URL root, percent-encoded.
  std::string BaseURL(const CHttpRequest& request) const;
  std::string BaseURL(const std::string& hostPort) const;
  std::string BuildResourceURL(const std::string& base, const std::string& objectId) const;
  // The object-id text (with its extension) of a request path under the URL root.
  bool GetResourcePath(const std::string& urlPath, std::string& path) const;

  // `duration`: the length the item announces in microseconds, the file's
  // own but for streams without an end.
  void BuildVideo(CVXMMediaItem& item, const std::string& base, const CDBItemFile& file, int64_t duration,
                  const CDBDevice& device, CDBObjectID& objectId, CDBForcedFile& forced, std::string& extension,
                  bool& bySystem, const CPageSettings& settings);
  void BuildAudio(CVXMMediaItem& item, const std::string& base, const CDBItemFile& file, int64_t duration,
                  const CDBDevice& device, CDBObjectID& objectId, CDBForcedFile& forced, std::string& extension,
                  const CPageSettings& settings);
  void BuildImage(CVXMMediaItem& item, const std::string& base, const CDBItemFile& file, const CDBDevice& device,
                  CDBObjectID& objectId, CDBForcedFile& forced, std::string& extension, const CPageSettings& settings);
  void BuildThumbnail(CVXMMediaItem& item, const std::string& base, const CDBItemFile& file,
                      const CDBDevice& device, CDBObjectID& objectId, const CPageSettings& settings);
  void BuildFolderThumbnail(CVXMMediaContainer& container, const std::string& base, const CDBItemFolder& folder,
                            const CDBDevice& device, CDBObjectID& objectId);
  void BuildExternal(CVXMMediaItem& item, const std::string& base, const CDBItemFile& file, const CDBDevice& device,
                     CDBObjectID& objectId, bool embeddedSubtitle);

  void SetChangeSignal(ChangeSignal signal) { m_changeSignal = std::move(signal); }
  void SetOutputPath(OutputPath path) { m_outputPath = std::move(path); }

protected:
  // The client device of `request`, identified from its addresses and headers
  // (CDevices::GetDeviceHttp); null when it cannot be.
  virtual std::unique_ptr<CDBDevice> IdentifyClient(const CHttpRequest& request);

  // Gives the calling thread's database connections back (end of a request).
  static void ReleaseConnections();

  void SignalChange(int index) const {
    if (m_changeSignal)
      m_changeSignal(index);
  }

  CDevices& m_devices;
  std::string m_urlRoot = "/";

private:
  struct SRequest;
  struct SPage;
  // The common beginning of the three operations; false when it answered.
  bool Begin(SRequest& context, CSoapAction& action, bool search);
  // Random-order renewal of the folder at the start of a page.
  void RenewRandomOrder(int64_t folderId);
  // Serialises the page's objects into the answer and sets the out-arguments.
  int WritePage(SRequest& context, CSoapAction& action, SPage& page, bool logCount);
  // The file's choice for the device; the table is read only when `lookUp`.
  void PrepareForced(CDBForcedFile& forced, const CDBItemFile& file, const CDBDevice& device, bool lookUp = true);
  // Size of the converted output of `kind`: -1 when it does not exist.
  int64_t OutputSize(int kind, const CDBItemFile& file, const CDevicesFormat& format,
                     const CDevicesFormatChoice& choice, const CPageSettings& settings);
  void AddVideoResources(CVXMMediaItem& item, const std::string& base, const CDBItemFile& file,
                         const CDBDevice& device, CDBObjectID& objectId, CDBForcedFile& forced,
                         std::string& extension, const CPageSettings& settings);

  // What a Streaming row of the file and device is made from.
  static CDBStreaming StreamingRecord(const CDBItemFile& item, const CDBDevice& device, int64_t totalBytes,
                                      int64_t jobId);
  // The Streaming row of a file and device, made when there is none; 0 when it
  // cannot be. Leaves the thread's helper connection open for the request.
  int64_t StreamingRow(const CDBItemFile& item, const CDBDevice& device, int64_t totalBytes, int64_t jobId);
  // Converted kinds: the output path and its job; "" when nothing can be made,
  // with `busy` set when that is because every conversion slot is taken (or
  // every one that `client`, the asking address, may take).
  std::string ConvertedPath(CDBItemFile& item, const CDBDevice& device, int kind, int system, bool head,
                            const std::string& client, CDBForcedFile& forced, const CDevicesFormat*& format,
                            int64_t& jobId, bool& busy);
  // A hold on the sleep inhibitor for one streamed body (none without an inhibitor).
  CSleepInhibitor::CHold KeepAwake() const;
  int ServeMedia(const CHttpRequest& request, CHttpResponse& response, CDBItemFile& item, const CDBDevice& device,
                 int kind, CDBObjectID& objectId);

  ChangeSignal m_changeSignal;
  OutputPath m_outputPath;
  CBrowseFacts m_facts;
  CThreadTranscoders* m_scheduler = nullptr;
  CSleepInhibitor* m_sleep = nullptr;
  // Last member: ends first, writing what the answers queued.
  CStreamRecords m_records;
};
