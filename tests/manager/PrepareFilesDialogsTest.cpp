// The prepare-files dialog on a small library (an MP3 and a FLAC file) for the
// older-DLNA device of the project's device file, which plays no FLAC: the
// list, Start queuing one conversion that the scheduler then makes; and the
// file information dialog on the same files.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QTreeView>

#include <sys/stat.h>

#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/devices/ThreadTranscoders.h"
#include "core/library/DBItemFile.h"
#include "manager/ManagerDBEnv.h"
#include "manager/dialogs/DlgGetFileInformation.h"
#include "manager/dialogs/DlgIncompatibleFiles.h"
#include "support/MediaFixtures.h"

namespace {

class CPrepareFilesDialogsTest : public CManagerDBEnv {
protected:
  void SetUp() override {
    CManagerDBEnv::SetUp();
    if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    m_devices = std::make_unique<CDevices>();
    ASSERT_TRUE(m_devices->Loaded);
    CDBDevice device;
    device.IPAddress = "192.168.7.21";
    device.DeviceDefinition = "dlna-mpeg2";
    m_device = CDBConfig::GetDB(false, true)->AddDevice(device);
    ASSERT_GT(m_device, 0);
    m_mp3 = Add(vxmtest::MakeMp3(Root()));
    m_flac = Add(vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "flac"},
                                         Root(), "tone.flac"));
    ASSERT_GT(m_mp3, 0);
    ASSERT_GT(m_flac, 0);
  }
  int64_t Add(const std::string& path) {
    if (path.empty()) return 0;
    CDBItemFile item;
    int32_t special = 0, external = 0;
    std::string externalPath;
    if (!Main().ResolveFile(path, item, special, external, externalPath, CDBUpdateFolderSettings())) return 0;
    return Main().AddFile(item, 0);
  }

  std::unique_ptr<CDevices> m_devices;
  int64_t m_device = 0;
  int64_t m_mp3 = 0;
  int64_t m_flac = 0;
};

TEST_F(CPrepareFilesDialogsTest, ListsOnlyWhatTheDeviceCannotPlayAndQueuesIt) {
  CDlgIncompatibleFiles dialog(*m_devices, nullptr);
  QAbstractItemModelTester tester(&dialog.Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
  // "Start" without a device does nothing.
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.StartButton()->isEnabled());
  // A device but no kind: nothing listed.
  ASSERT_TRUE(dialog.SelectDevice(m_device));
  EXPECT_EQ(dialog.Model().rowCount(), 0);
  dialog.MusicCheck()->click();
  ASSERT_EQ(dialog.Model().rowCount(), 1);
  EXPECT_EQ(dialog.Model().File(0).ID, m_flac);
  EXPECT_FALSE(dialog.StartButton()->isEnabled());
  dialog.Model().SetAllChecked(true);
  EXPECT_TRUE(dialog.StartButton()->isEnabled());
  EXPECT_TRUE(dialog.ThumbnailsCheck()->isEnabled());
  dialog.View()->setCurrentIndex(dialog.View()->model()->index(0, 2));
  EXPECT_TRUE(dialog.InformationButton()->isEnabled());
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);

  CDBHelper& helper = Helper();
  EXPECT_EQ(Number(helper, "SELECT count(*) FROM Transcoding"), 1);
  EXPECT_EQ(Number(helper, "SELECT FileID FROM Transcoding"), m_flac);
  const std::string output = Text(helper, "SELECT TranscodingPath FROM Transcoding");

  // The scheduler converts it.
  CThreadTranscoders scheduler(true, m_devices.get());
  ASSERT_EQ(scheduler.Start(), 0);
  QElapsedTimer clock;
  clock.start();
  // Done once the row is gone, no job runs and the output is whole (a pass
  // may take the row, and make the empty output, before its job has started):
  // nearly two seconds of 48 kHz stereo 16-bit samples.
  constexpr off_t kWholeBytes = 19 * 48000 * 2 * 2 / 10;
  struct stat st {};
  while (clock.elapsed() < 30000 && (Number(helper, "SELECT count(*) FROM Transcoding") != 0 ||
                                     scheduler.TranscoderCount() > 0 || stat(output.c_str(), &st) != 0 ||
                                     st.st_size < kWholeBytes))
    QThread::msleep(100);
  scheduler.StopAndWait();
  ASSERT_EQ(stat(output.c_str(), &st), 0) << output;
  const std::string probe = Root() + "probe.txt";
  // The device's LPCM target is raw 48 kHz stereo big-endian samples: two seconds of them.
  ASSERT_EQ(vxmtest::RunProgram({"sh", "-c",
                                 "ffprobe -v error -f s16be -ar 48000 -ac 2 -show_entries format=duration "
                                 "-of csv=p=0 'file:" + output + "' > '" + probe + "'"}),
            0);
  const double seconds = std::atof(vxmtest::ReadFile(probe).c_str());
  EXPECT_NEAR(seconds, 2.0, 0.1) << output;

  // Once made, the FLAC is listed only with "Show only untranscoded files" unchecked.
  CDlgIncompatibleFiles again(*m_devices, nullptr);
  again.MusicCheck()->setChecked(true);
  ASSERT_TRUE(again.SelectDevice(m_device));
  EXPECT_EQ(again.Model().rowCount(), 0);
  again.UntranscodedCheck()->click();
  EXPECT_EQ(again.Model().rowCount(), 1);
}

TEST_F(CPrepareFilesDialogsTest, FileInformationShowsTheLibraryAndTheFfmpegReport) {
  std::unique_ptr<CDBItemFile> flac;
  Main().GetItemFile(m_flac, flac);
  ASSERT_TRUE(flac);
  CDlgGetFileInformation dialog(*flac, nullptr);
  const QString text = dialog.Text();
  const int separator = text.indexOf(QLatin1String("------------------------"));
  ASSERT_GT(separator, 0);
  EXPECT_TRUE(text.left(separator).startsWith(QLatin1String("Audio, DB:"))) << text.toStdString();
  EXPECT_GT(text.indexOf(QLatin1String("Stream #0:0"), separator), separator) << text.toStdString();
  // Another Type: only the separator and the report.
  CDBItemFile online;
  online.Type = 50;
  online.Path = Root() + "missing.mp3";
  CDlgGetFileInformation other(online, nullptr);
  EXPECT_TRUE(other.Text().startsWith(QLatin1String("\n\n------------------------\n\n")));
}

}  // namespace
