#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/LogManager.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kOffText[] = "plist:.level=OFF;.handlers=ConsoleHandler;.ConsoleHandler.filter=25;";
constexpr const char kNormalLevels[] =
    "plist:.level=WARNING;VXMM.level=FINE;Transcoder.level=FINEST;platinum.level=INFO;neptune.level=WARNING;";
constexpr const char kVerboseLevels[] =
    "plist:.level=ALL;VXMM.level=ALL;Transcoder.level=FINEST;platinum.level=ALL;neptune.level=ALL;";
constexpr const char kHandlers[] =
    ".handlers=ConsoleHandler;VXMM.handlers=FileHandler;Transcoder.handlers=FileHandler;"
    "platinum.handlers=FileHandler;neptune.handlers=FileHandler;.FileHandler.flush=1;"
    "VXMM.FileHandler.flush=1;Transcoder.FileHandler.flush=1;platinum.FileHandler.flush=1;"
    "neptune.FileHandler.flush=1;VXMM.FileHandler.filename=%sVexmiraMediaServerLog_%s.txt;"
    "Transcoder.FileHandler.filename=%sVexmiraMediaServerTranscoder_%s.txt;"
    "platinum.FileHandler.filename=%sVexmiraMediaServerLog_%s.txt;"
    "neptune.FileHandler.filename=%sVexmiraMediaServerLog_%s.txt;.FileHandler.filter=25;"
    "VXMM.FileHandler.filter=25;Transcoder.FileHandler.filter=25;platinum.FileHandler.filter=25;"
    "neptune.FileHandler.filter=25;.ConsoleHandler.filter=25;";

constexpr int kLevels[] = {LOG_FATAL, LOG_SEVERE, LOG_WARNING, LOG_INFO, LOG_FINE, LOG_FINER, LOG_FINEST};

// The text with its "%s" pairs filled with the folder and the start time.
std::string FillPairs(std::string text, const std::string& folder, const std::string& time) {
  bool first = true;
  for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at)) {
    const std::string& value = first ? folder : time;
    text.replace(at, 2, value);
    at += value.size();
    first = !first;
  }
  return text;
}

std::string StartTime() {
  time_t now = time(nullptr);
  struct tm parts {};
  localtime_r(&now, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d-%H-%M-%S", &parts);
  return text;
}

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// True when `text` follows `pattern`, where '#' stands for one digit.
bool MatchesDigits(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool fits = pattern[i] == '#' ? isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == pattern[i];
    if (!fits) return false;
  }
  return true;
}

// How many of this process's descriptors are open on `path`.
int OpenDescriptors(const fs::path& path) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error) == path) ++count;
  }
  return count;
}

class LogTest : public ::testing::Test {
protected:
  void SetUp() override {
    unsetenv("NEPTUNE_LOG_CONFIG");
    CLogManager::Instance().Reset();
    std::string pattern = (fs::temp_directory_path() / "vxm-log-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    m_logs = m_root / "Logs";
    fs::create_directory(m_logs);
    m_time = StartTime();
    CLogManager::Instance().AddHandler(m_capture);
  }
  void TearDown() override {
    CLogManager::Instance().RemoveHandler(m_capture);
    CLogManager::Instance().Reset();
    unsetenv("NEPTUNE_LOG_CONFIG");
    fs::remove_all(m_root);
  }
  std::string Text(const char* levels) const {
    return FillPairs(std::string(levels) + kHandlers, m_logs.string() + "/", m_time);
  }
  std::vector<fs::path> LogFiles() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(m_logs)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  void LogEveryLevel() {
    for (int level : kLevels) {
      LOG_VXMM(level, "vxmm record %d", level);
      LOG_TRANSCODER(level, "transcoder record %d", level);
    }
  }

  fs::path m_root, m_logs;
  std::string m_time;
  std::shared_ptr<CLogCaptureHandler> m_capture = std::make_shared<CLogCaptureHandler>();
};

TEST_F(LogTest, VerboseTextWritesEveryLevelToCaptureAndFiles) {
  ASSERT_TRUE(CLogManager::Instance().Configure(Text(kVerboseLevels)));
  EXPECT_TRUE(CLogManager::Instance().IsConfigured());
  long long before = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  LogEveryLevel();
  LOG_NEPTUNE(LOG_FINEST, "neptune record");

  std::vector<CLogRecord> records = m_capture->Records();
  ASSERT_EQ(records.size(), 15u);
  for (size_t i = 0; i < 14; ++i) {
    const CLogRecord& record = records[i];
    EXPECT_EQ(record.logger, i % 2 ? "Transcoder" : "VXMM");
    EXPECT_EQ(record.level, kLevels[i / 2]);
    EXPECT_EQ(record.message, (i % 2 ? "transcoder record " : "vxmm record ") + std::to_string(kLevels[i / 2]));
    EXPECT_EQ(record.file, __FILE__);
    EXPECT_GT(record.line, 0);
    EXPECT_EQ(record.function, "LogTest::LogEveryLevel");
    EXPECT_EQ(record.thread_id, static_cast<long>(syscall(SYS_gettid)));
    EXPECT_GE(record.timestamp_ms, before);
    EXPECT_LT(record.timestamp_ms, before + 5000);
  }

  std::vector<fs::path> files = LogFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(MatchesDigits(files[0].filename().string(), "VexmiraMediaServerLog_####-##-##-##-##-##.txt"));
  EXPECT_EQ(files[0].filename().string(), "VexmiraMediaServerLog_" + m_time + ".txt");
  EXPECT_EQ(files[1].filename().string(), "VexmiraMediaServerTranscoder_" + m_time + ".txt");
  struct stat info {};
  ASSERT_EQ(stat(files[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // "VXMM" and "neptune" share the first file and one descriptor; filter 25 drops source and name.
  EXPECT_EQ(OpenDescriptors(files[0]), 1);
  std::vector<std::string> lines = ReadLines(files[0]);
  ASSERT_EQ(lines.size(), 8u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_NE(lines[i].find(LogLevelName(kLevels[i]) + " LogTest::LogEveryLevel: "), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find("vxmm record " + std::to_string(kLevels[i])), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].find(__FILE__), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].find(" VXMM "), std::string::npos) << lines[i];
  }
  EXPECT_NE(lines[7].find("neptune record"), std::string::npos);
  EXPECT_EQ(ReadLines(files[1]).size(), 7u);
}

TEST_F(LogTest, NormalTextLevels) {
  ASSERT_TRUE(CLogManager::Instance().Configure(Text(kNormalLevels)));
  struct Case {
    const char* logger;
    int lowest_enabled;
  } cases[] = {
      {"VXMM", LOG_FINE}, {"Transcoder", LOG_FINEST}, {"platinum", LOG_INFO},
      {"neptune", LOG_WARNING}, {"NotNamed", LOG_WARNING},  // the root level
  };
  for (const Case& c : cases) {
    CLogger& logger = CLogManager::Instance().GetLogger(c.logger);
    for (int level : kLevels) EXPECT_EQ(logger.IsEnabled(level), level >= c.lowest_enabled) << c.logger << level;
  }
}

TEST_F(LogTest, OffTextAndDisabledManagerWriteNothing) {
  ASSERT_TRUE(CLogManager::Instance().Configure(kOffText));
  LogEveryLevel();
  LOG_PLATINUM(LOG_FATAL, "platinum record");
  EXPECT_TRUE(m_capture->Records().empty());

  ASSERT_TRUE(CLogManager::Instance().Configure(Text(kVerboseLevels)));
  CLogManager::Instance().SetEnabled(false);
  LogEveryLevel();
  EXPECT_TRUE(m_capture->Records().empty());
  EXPECT_TRUE(LogFiles().empty());

  // Enabling again brings back the last configuration.
  CLogManager::Instance().SetEnabled(true);
  LOG_VXMM(LOG_FINEST, "back again");
  EXPECT_TRUE(m_capture->Contains("back again", LOG_FINEST));
  EXPECT_EQ(LogFiles().size(), 1u);
}

TEST_F(LogTest, EnvironmentOverridesTheGivenText) {
  setenv("NEPTUNE_LOG_CONFIG", "plist:.level=OFF;VXMM.level=FINEST;.handlers=;", 1);
  ASSERT_TRUE(CLogManager::Instance().Configure(Text(kVerboseLevels)));
  LogEveryLevel();
  EXPECT_EQ(m_capture->Records().size(), 7u);
  EXPECT_FALSE(m_capture->Contains("transcoder"));
  EXPECT_TRUE(LogFiles().empty());
}

TEST_F(LogTest, InvalidTextsFailAndKeepTheConfiguration) {
  ASSERT_TRUE(CLogManager::Instance().Configure("plist:VXMM.level=FINER;"));
  const char* invalid[] = {
      "",
      "VXMM.level=ALL;",
      "plist:VXMM.level=LOUD;",
      "plist:VXMM.level;",
      "plist:=ALL;",
      "plist:.handlers=SyslogHandler;",
      "plist:.FileHandler.flush=yes;",
  };
  for (const char* text : invalid) {
    EXPECT_FALSE(CLogManager::Instance().Configure(text)) << text;
    EXPECT_EQ(CLogManager::VXMM().Level(), LOG_FINER) << text;
  }
}

TEST(LogFunctionName, ReducesPrettyFunctionToClassAndMethod) {
  struct Case {
    const char* pretty;
    const char* expected;
  } cases[] = {
      {"int main(int, char**)", "main"},
      {"void CThreadProcessFiles::Run()", "CThreadProcessFiles::Run"},
      {"static CLogger& CLogManager::VXMM()", "CLogManager::VXMM"},
      {"virtual bool ns::CFoo::Bar(const char*) const", "CFoo::Bar"},
      {"CFoo::CFoo(int)", "CFoo::CFoo"},
      {"virtual CFoo::~CFoo()", "CFoo::~CFoo"},
      {"std::vector<std::pair<int, int> > CFoo::Get(std::map<int, int>&)", "CFoo::Get"},
      {"T CBox<T>::Take() [with T = int]", "CBox::Take"},
      {"bool CFoo::operator<(const CFoo&) const", "CFoo::operator<"},
      {"void CFoo::operator()(int)", "CFoo::operator()"},
      {"CFoo::Run()::<lambda(int)>", "CFoo::Run"},
      {"wmain", "wmain"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogFunctionName(c.pretty), c.expected) << c.pretty;
}

TEST(FormatLogRecord, FilterBitsDropParts) {
  CLogRecord record;
  record.logger = "VXMM";
  record.level = LOG_INFO;
  record.file = "src/a/Foo.cpp";
  record.line = 12;
  record.function = "CFoo::Bar";
  record.message = "hi";
  record.thread_id = 77;
  struct Case {
    int filter;
    const char* expected;
  } cases[] = {
      {2, "[77] VXMM INFO src/a/Foo.cpp:12 CFoo::Bar: hi"},
      {2 | 16, "[77] VXMM INFO Foo.cpp:12 CFoo::Bar: hi"},
      {2 | 1 | 8, "[77] INFO CFoo::Bar: hi"},
      {2 | 4 | 32, "VXMM INFO src/a/Foo.cpp:12 hi"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLogRecord(record, c.filter), c.expected) << c.filter;
  EXPECT_TRUE(MatchesDigits(FormatLogRecord(record, 25), "####-##-## ##:##:##.### [77] INFO CFoo::Bar: hi"));
}

}  // namespace
