#include "kit/LogManager.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "kit/LogConfig.h"
#include "kit/LogConsoleHandler.h"
#include "kit/LogFileHandler.h"

namespace {

constexpr const char kConfigVariable[] = "NEPTUNE_LOG_CONFIG";

struct LoggerEntry {
  std::unique_ptr<CLogger> logger;
  std::vector<std::unique_ptr<CLogHandler>> handlers;
};

}  // namespace

struct CLogManager::Impl {
  std::mutex lock;
  std::map<std::string, LoggerEntry> loggers;
  std::vector<std::shared_ptr<CLogHandler>> extra;
  std::map<std::string, std::shared_ptr<CLogFile>> files;  // by file name
  CLogConfig config;
  bool configured = false;
  bool enabled = true;

  std::shared_ptr<CLogFile> File(const std::string& path);
  std::unique_ptr<CLogHandler> MakeHandler(const std::string& owner, const std::string& kind);
  void Bind(const std::string& name, LoggerEntry& entry);
  void ApplyAll();
};

std::shared_ptr<CLogFile> CLogManager::Impl::File(const std::string& path) {
  std::shared_ptr<CLogFile>& file = files[path];
  if (!file) file = std::make_shared<CLogFile>(path);
  return file;
}

// `owner` is the logger whose entries configure the handler ("" for the root's).
std::unique_ptr<CLogHandler> CLogManager::Impl::MakeHandler(const std::string& owner,
                                                             const std::string& kind) {
  int filter = config.Integer(owner, kind + ".filter", 0);
  if (kind == "ConsoleHandler") return std::make_unique<CLogConsoleHandler>(filter);
  std::optional<std::string> path = config.Find(owner, "FileHandler.filename");
  if (!path || path->empty()) return nullptr;  // a file handler without a file writes nothing
  bool flush = config.Integer(owner, "FileHandler.flush", 0) != 0;
  return std::make_unique<CLogFileHandler>(File(*path), filter, flush);
}

void CLogManager::Impl::Bind(const std::string& name, LoggerEntry& entry) {
  entry.handlers.clear();
  if (!enabled) {
    entry.logger->SetLevel(LOG_OFF);
    return;
  }
  std::string owner = config.HasOwnHandlers(name) ? name : std::string();
  for (const std::string& kind : config.Handlers(owner))
    if (std::unique_ptr<CLogHandler> handler = MakeHandler(owner, kind))
      entry.handlers.push_back(std::move(handler));
  entry.logger->SetLevel(config.Level(name));
}

void CLogManager::Impl::ApplyAll() {
  // The old handlers close their files as they go; new ones reopen on their first line.
  files.clear();
  for (auto& [name, entry] : loggers) Bind(name, entry);
}

CLogManager::CLogManager() : m_impl(std::make_unique<Impl>()) {
  // Without a configuration of its own the manager follows the environment.
  if (const char* text = getenv(kConfigVariable)) CLogConfig::Parse(text, m_impl->config);
}

CLogManager& CLogManager::Instance() {
  static CLogManager* manager = new CLogManager();
  return *manager;
}

CLogger& CLogManager::GetLogger(const std::string& name) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  auto [it, created] = m_impl->loggers.try_emplace(name);
  if (created) {
    it->second.logger = std::make_unique<CLogger>(name);
    m_impl->Bind(name, it->second);
  }
  return *it->second.logger;
}

CLogger& CLogManager::VXMM() {
  static CLogger& logger = Instance().GetLogger("VXMM");
  return logger;
}

CLogger& CLogManager::Transcoder() {
  static CLogger& logger = Instance().GetLogger("Transcoder");
  return logger;
}

CLogger& CLogManager::Platinum() {
  static CLogger& logger = Instance().GetLogger("platinum");
  return logger;
}

CLogger& CLogManager::Neptune() {
  static CLogger& logger = Instance().GetLogger("neptune");
  return logger;
}

bool CLogManager::Configure(const std::string& config) {
  const char* variable = getenv(kConfigVariable);
  std::string text = variable ? std::string(variable) : config;
  CLogConfig parsed;
  if (!CLogConfig::Parse(text, parsed)) return false;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->config = std::move(parsed);
  m_impl->configured = true;
  m_impl->ApplyAll();
  return true;
}

bool CLogManager::IsConfigured() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->configured;
}

void CLogManager::SetEnabled(bool enabled) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->enabled = enabled;
  m_impl->ApplyAll();
}

void CLogManager::Reset() {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->config = CLogConfig();
  m_impl->configured = false;
  m_impl->enabled = true;
  m_impl->ApplyAll();
}

void CLogManager::AddHandler(std::shared_ptr<CLogHandler> handler) {
  if (!handler) return;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->extra.push_back(std::move(handler));
}

void CLogManager::RemoveHandler(const std::shared_ptr<CLogHandler>& handler) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  auto& extra = m_impl->extra;
  extra.erase(std::remove(extra.begin(), extra.end(), handler), extra.end());
}

void CLogManager::Dispatch(const CLogRecord& record) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  auto it = m_impl->loggers.find(record.logger);
  if (it != m_impl->loggers.end())
    for (auto& handler : it->second.handlers) handler->Log(record);
  for (auto& handler : m_impl->extra) handler->Log(record);
}
