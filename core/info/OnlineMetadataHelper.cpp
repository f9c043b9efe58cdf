// The parts of the lookup helper that every service shares: requests,
// answers, artwork, and the choice of a service and a result.
#include "core/info/OnlineMetadataHelper.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/db/DBFuncs.h"
#include "core/info/PictureSignature.h"
#include "kit/LogManager.h"

namespace {

// Guards g_imageBase, which one lookup thread may replace while another reads it; for the same
// reason GetImageBase returns a copy.
std::mutex g_imageBaseLock;
std::string g_imageBase;  // TheMovieDB image base address, shared by all lookups

// '%' is in the list, so text that is already encoded gets encoded again: "%20" becomes "%2520".
constexpr std::string_view kEncodedInQuery = " !\"<>\\^`{|}#[]&=+%";

// Waits until the task has ended; a set cancel flag cancels it.
void WaitForTask(CDownloader& task, const std::atomic<bool>* cancel) {
  // States below STATE_FAILED count as still running; that state and those above it end the wait.
  while (task.GetState() < CDownloader::STATE_FAILED) {
    // Cancelling does not leave the loop: the wait goes on until the task itself reports an end,
    // and Cancel is repeated on each round until then. A set flag is noticed after about 20 ms.
    if (cancel && cancel->load(std::memory_order_acquire))
      task.Cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

void COnlineMetadataHelperData::AddName(MetadataList& list, std::string_view name) {
  if (CDBFuncs::IsInMetadataList(name, list))
    return;
  auto value = std::make_unique<CDBMetadata>();
  value->Data = std::string(name);
  list.push_back(std::move(value));
}

COnlineMetadataHelper::COnlineMetadataHelper() = default;

COnlineMetadataHelper::~COnlineMetadataHelper() {
  ClearResults();
}

// Results owns its records, so record pointers handed out earlier must not be used after this.
void COnlineMetadataHelper::ClearResults() {
  Results.Clear();
}

std::string COnlineMetadataHelper::EncodeQueryValue(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // char may be signed; without the cast a UTF-8 byte such as 0xC3 would be negative and index
    // outside kHex. As unsigned it gives 'C' and '3', so "é" (C3 A9) becomes "%C3%A9".
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte > 0x7E || kEncodedInQuery.find(ch) != std::string_view::npos) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string COnlineMetadataHelper::GetImageBase() {
  std::lock_guard<std::mutex> lock(g_imageBaseLock);
  return g_imageBase;
}

void COnlineMetadataHelper::ResetImageBaseForTest() {
  std::lock_guard<std::mutex> lock(g_imageBaseLock);
  g_imageBase.clear();
}

void COnlineMetadataHelper::SetImageBase(const std::string& base) {
  std::lock_guard<std::mutex> lock(g_imageBaseLock);
  g_imageBase = base;
}

bool COnlineMetadataHelper::HasKey(const std::string& key, int source) const {
  if (!key.empty())
    return true;
  LOG_VXMM(LOG_FINE, "Online lookups of source %d are off: no key is set", source);
  return false;
}

bool COnlineMetadataHelper::Fetch(const std::string& url, const CDownloadLimits& limits, bool acceptJson,
                                  std::string& body, long& status) {
  // Cleared first, so a cancelled or unstarted request reports 0 and not the caller's old value.
  status = 0;
  if (IsCancelled())
    return false;
  CDownloader task(url, limits);
  if (acceptJson)
    task.SetHeader("Accept", "application/json");
  if (task.Start() != 0) {
    LOG_VXMM(LOG_WARNING, "Failed to start downloader!");
    return false;
  }
  WaitForTask(task, m_cancel);
  int bytes = 0;
  // The byte count decides the result, not the status: an error answer with a body still returns
  // true, and callers that need a 200 must check `status`. With no bytes `body` is left alone,
  // though `status` is already set.
  CDBFuncs::DoDownload(&task, bytes);
  status = task.GetStatusCode();
  if (bytes <= 0)
    return false;
  body = task.GetBody();
  return true;
}

// Downloads into a local string and moves it over only on success, so a failed request keeps the
// previous Reply.
bool COnlineMetadataHelper::FetchReply(const std::string& url, bool acceptJson) {
  std::string body;
  long status = 0;
  if (!Fetch(url, m_settings.AnswerLimits, acceptJson, body, status))
    return false;
  Reply = std::move(body);
  return true;
}

COnlineMetadataHelper::JsonPtr COnlineMetadataHelper::ParseJson(const std::string& text) {
  json_error_t error{};
  JsonPtr root(json_loadb(text.data(), text.size(), 0, &error));
  if (!root) {
    LOG_VXMM(LOG_SEVERE, "Error in JSON: %d %d %d: %s", error.line, error.column, error.position, error.text);
    return root;
  }
  // The dump writes the whole tree out again, so it is made only when the level is logged.
  // json_dumps allocates the text, which the caller must free, and may return null.
  if (CLogManager::VXMM().IsEnabled(LOG_INFO)) {
    std::unique_ptr<char, void (*)(void*)> dump(json_dumps(root.get(), 0), free);
    LOG_VXMM(LOG_INFO, "JSON: %s", dump ? dump.get() : "");
  }
  return root;
}

bool COnlineMetadataHelper::ParseXml(const std::string& text, pugi::xml_document& doc) {
  // load_buffer parses its own copy, so `doc` stays valid after `text` is gone. The encoding is
  // fixed to UTF-8 instead of being detected.
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default,
                                                        pugi::encoding_utf8);
  if (parsed && doc.document_element())
    return true;
  LOG_VXMM(LOG_SEVERE, "Not valid XML:\n%s", text.c_str());
  return false;
}

bool COnlineMetadataHelper::GetArtwork(const std::string& address, std::unique_ptr<uint8_t[]>& artwork,
                                       uint32_t& size) {
  std::string body;
  long status = 0;
  if (!Fetch(address, m_settings.PictureLimits, false, body, status) || status != 200)
    return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
  // A 200 answer can still carry something else, such as an HTML page, so the content is checked
  // before the outputs are touched.
  if (!CPictureSignature::IsPicture(bytes, body.size())) {
    LOG_VXMM(LOG_WARNING, "Downloaded artwork is not a picture (%zu bytes)", body.size());
    return false;
  }
  artwork = std::make_unique<uint8_t[]>(body.size());
  std::memcpy(artwork.get(), bytes, body.size());
  size = static_cast<uint32_t>(body.size());
  return true;
}

bool COnlineMetadataHelper::Search() {
  switch (Source) {
    case 1: return SearchRottenTomatoes();
    case 2: return SearchAmazon();
    case 3: return SearchVIDO();
    case 5: return SearchTheMovieDB();
    default: return false;
  }
}

COnlineMetadataHelper::Record* COnlineMetadataHelper::GetResultDetails() {
  if (Source == 2) {
    // Amazon is asked only while no result is held; the first one is then returned, or null if the
    // request added none.
    if (Results.Empty())
      GetAmazon("");
    auto* first = Results.First();
    return first ? first->second.get() : nullptr;
  }
  if (Source != 3)
    return nullptr;
  std::string key;
  Record* last = nullptr;
  // Looks for the record numbered 0 and keeps its id for the details request. `last` can also end
  // on a record with another number when none is 0, which is why the number is tested again below;
  // with no results it stays null.
  Results.ForEach([&](const std::string& id, std::unique_ptr<Record>& record) {
    last = record.get();
    if (record->Number != 0)
      return true;
    key = id;
    return false;
  });
  // The pointer found above is returned whatever GetVIDO answers, so GetVIDO must keep that record
  // in Results and not replace it.
  if (last && last->Number == 0)
    GetVIDO(key);
  return last;
}
