#pragma once
// Fixture of the transcoding tests: fresh databases in a temporary data
// folder, the default device file, the transcoding folder and the folder the
// command template names for ffmpeg (Root() + "bin/", where tests put a fake
// or a link to the real program), and items stored with their streams.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBHelper.h"
#include "core/devices/Devices.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBStream.h"
#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "db/DBTestEnv.h"

class CTranscodeTestEnv : public CDBTestEnv {
protected:
  void SetUp() override {
    CDBTestEnv::SetUp();
    m_bin = Root() + "bin/";
    std::filesystem::create_directories(m_bin);
    m_db = CDB::GetDB(true);
    m_helper = CDBHelper::GetDB(true);
    CDBConfig* config = CDBConfig::GetDB(true, false);
    ASSERT_TRUE(m_db && m_db->IsOpen() && m_helper && m_helper->IsOpen() && config && config->IsOpen());
    ExecConfig("UPDATE Folders SET PathToTranscoders='" + m_bin + "'");
    m_transcoding = config->GetPathToTranscoding();
    m_devices = std::make_unique<CDevices>();
    ASSERT_TRUE(m_devices->Loaded);
  }
  void TearDown() override {
    m_devices.reset();
    CDBTestEnv::TearDown();
  }

  void ExecConfig(const std::string& sql) {
    ASSERT_EQ(CDBFuncs::SQLExecute(CDBConfig::GetDB(true, false)->Handle(), sql.c_str()), SQLITE_DONE) << sql;
  }
  void ExecHelper(const std::string& sql) {
    ASSERT_EQ(CDBFuncs::SQLExecute(m_helper->Handle(), sql.c_str()), SQLITE_DONE) << sql;
  }
  long long HelperInt(const std::string& sql) {
    CRawDB raw(CDBHelper::DatabaseFolder(true) + CDBHelper::kFileName);
    const std::string text = raw.Text(sql);
    return text == "<none>" || text == "NULL" ? -1 : std::stoll(text);
  }

  // A stream record; `index` is its position in the file.
  static std::unique_ptr<CDBStream> Stream(int type, const char* codec, int index) {
    auto s = std::make_unique<CDBStream>();
    s->Type = type;
    s->Codec = codec;
    s->StreamIndex = index;
    return s;
  }
  // Stores `item` and loads it back with its stream ids.
  std::unique_ptr<CDBItemFile> Store(CDBItemFile& item) {
    std::unique_ptr<CDBItemFile> loaded;
    int64_t id = m_db->GetFileID(item.Path);
    if (id <= 0) id = m_db->AddFile(item, 0);
    EXPECT_GT(id, 0);
    EXPECT_TRUE(m_db->GetItemFile(id, loaded));
    return loaded;
  }
  std::unique_ptr<CDBItemFile> Video(const std::string& path, const char* container, const char* codec, int w, int h,
                                     const char* audioCodec, int channels) {
    CDBItemFile item;
    item.Type = 11;
    item.Path = path;
    item.Title = vxm::FileTitle(path);
    item.ContainerName = container;
    item.Duration = 1000000;
    auto v = Stream(11, codec, 0);
    v->Width = w;
    v->Height = h;
    v->Framerate = 25000;
    v->Bitrate = 8000000;
    v->Level = 40;
    v->Profile = 100;
    v->BitsPerPixel = 12;
    item.VideoStreams.push_back(std::move(v));
    if (audioCodec) {
      auto a = Stream(10, audioCodec, 1);
      a->Channels = channels;
      a->Samplerate = 48000;
      a->Bitrate = 192000;
      item.AudioStreams.push_back(std::move(a));
    }
    return Store(item);
  }
  std::unique_ptr<CDBItemFile> Music(const std::string& path, const char* container, const char* codec, int rate) {
    CDBItemFile item;
    item.Type = 10;
    item.Path = path;
    item.Title = vxm::FileTitle(path);
    item.ContainerName = container;
    item.Duration = 1000000;
    auto a = Stream(10, codec, 0);
    a->Channels = 2;
    a->Samplerate = rate;
    a->Bitrate = 900000;
    item.AudioStreams.push_back(std::move(a));
    return Store(item);
  }
  CDBDevice Device(const std::string& definition) {
    CDBDevice device;
    device.ID = 7;
    device.DeviceDefinition = definition;
    device.Definition = m_devices->DevicesById.at(definition);
    return device;
  }
  // Waits up to `ms` for `done`.
  static bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // Writes an executable script as the ffmpeg the template names.
  void FakeFfmpeg(const std::string& body) {
    const std::string path = m_bin + "ffmpeg";
    ASSERT_TRUE(vxmtest::WriteFile(path, "#!/bin/sh\n" + body));
    chmod(path.c_str(), 0700);
  }
  // Links the real ffmpeg into the template's folder; false when there is none.
  bool LinkRealFfmpeg() {
    for (const char* candidate : {"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg"})
      if (access(candidate, X_OK) == 0) return symlink(candidate, (m_bin + "ffmpeg").c_str()) == 0;
    return false;
  }
  static bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }

  CDB* m_db = nullptr;
  CDBHelper* m_helper = nullptr;
  std::string m_bin;
  std::string m_transcoding;
  std::unique_ptr<CDevices> m_devices;
};
