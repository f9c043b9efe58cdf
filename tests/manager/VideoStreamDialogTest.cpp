// The video stream dialog with a fake list of capture devices whose probe
// reads FFmpeg's lavfi test sources: the stored item, the device list rules,
// a second stream on the same address and port refused.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "core/db/DB.h"
#include "core/info/FFmpegHelper.h"
#include "core/info/FFmpegStreamFields.h"
#include "core/library/DBItemFile.h"
#include "manager/ManagerDBEnv.h"
#include "manager/dialogs/DlgVideoStream.h"
#include "manager/shell/Msg.h"
#include "support/MediaFixtures.h"

namespace {

// "Cam A" and "Mic B"; a probe opens FFmpeg's lavfi source for the device.
class CFakeCaptureDevices : public ICaptureDevices {
public:
  // Public, so a test can empty a list before it builds its dialog, as the last test does to play
  // a machine without devices.
  std::vector<SCaptureDevice> Video = {{QStringLiteral("Cam A"), "/dev/video9"}};
  std::vector<SCaptureDevice> Audio = {{QStringLiteral("Mic B"), "hw:9,0"}};
  // Device paths in the order they were probed; stays empty when the dialog refuses before it
  // probes.
  std::vector<std::string> Probed;

  std::vector<SCaptureDevice> VideoDevices() override { return Video; }
  std::vector<SCaptureDevice> AudioDevices() override { return Audio; }
  // The device path is only recorded; kind alone picks what is opened: 11 gives a 64x48 test
  // picture at 5 frames a second, another value a 440 Hz tone. Every stream found becomes a record
  // owned by the item. A false result means no record was added, since ok is settled before the
  // loop.
  bool Probe(const std::string& device, int kind, CDBItemFile& item) override {
    Probed.push_back(device);
    CDB* db = CDB::GetDB(false);
    CFFmpegHelper* helper = db ? db->FFmpeg() : nullptr;
    if (!helper || !helper->Initialize()) return false;
    // lavfi is one of FFmpeg's input devices, so the lookup below needs the devices registered
    // first.
    helper->RegisterAllDevices();
    const AVInputFormat* lavfi = helper->FindInputFormat("lavfi");
    AVFormatContext* context = nullptr;
    const char* source = kind == 11 ? "testsrc=size=64x48:rate=5" : "sine=frequency=440:sample_rate=48000";
    if (!lavfi || helper->OpenInput(&context, source, lavfi, nullptr) < 0 || !context) return false;
    // The input is open from here on, so a failure only clears ok and still reaches CloseInput.
    bool ok = helper->FindStreamInfo(context, nullptr) >= 0;
    for (unsigned i = 0; ok && i < context->nb_streams; ++i) {
      auto record = std::make_unique<CDBStream>();
      vxm::ffmpeg::FillCommonFields(*helper, *context->streams[i], *record);
      // The record is filed under the kind asked for, not the stream's own codec type. Each source
      // yields one stream, hence the counts of 1 in the first test.
      if (kind == 11) {
        record->Type = 11;
        vxm::ffmpeg::FillVideoFields(*helper, *context->streams[i], *record);
        item.VideoStreams.push_back(std::move(record));
      } else {
        record->Type = 10;
        vxm::ffmpeg::FillAudioFields(*context->streams[i], nullptr, *record);
        item.AudioStreams.push_back(std::move(record));
      }
    }
    // The streams belong to the context, so the records have to be filled before this.
    helper->CloseInput(&context);
    return ok;
  }
};

class CVideoStreamDialogTest : public CManagerDBEnv {
protected:
  void SetUp() override {
    CManagerDBEnv::SetUp();
    // A skip in SetUp keeps the test body from running, so no test gets as far as a probe without
    // FFmpeg.
    if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  }
  CFakeCaptureDevices m_capture;
};

TEST_F(CVideoStreamDialogTest, ChosenDevicesAreProbedAndStored) {
  const struct {
    bool video;
    bool audio;
    std::string fileName;
    size_t videoStreams;
    size_t audioStreams;
  } cases[] = {
      {true, true, "/dev/video9*hw:9,0", 1, 1},
      {false, true, "*hw:9,0", 0, 1},
      {true, false, "/dev/video9", 1, 0},
  };
  // Cases type 6100, 6101 and 6102, one port each.
  int port = 6100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    CDBItemFile item;
    CDlgVideoStream dialog(item, m_capture, nullptr);
    EXPECT_EQ(dialog.PortBox()->text(), QStringLiteral("6000"));
    EXPECT_EQ(dialog.VideoBox()->currentText(), QStringLiteral("Cam A"));
    EXPECT_EQ(dialog.AudioBox()->currentText(), QStringLiteral("Mic B"));
    // The device boxes start disabled; clicking a check box enables the one beside it, as the
    // check after the clicks shows for video.
    EXPECT_FALSE(dialog.VideoBox()->isEnabled());
    EXPECT_FALSE(dialog.SizeBox()->isEnabled());
    for (int i = 0; i < dialog.AddressBox()->count(); ++i)
      EXPECT_FALSE(dialog.AddressBox()->itemText(i).startsWith(QLatin1String("127.0.0.1")));
    dialog.TitleBox()->setText(QStringLiteral("Desk camera"));
    dialog.PortBox()->setText(QString::number(port++));
    // click() also sends the clicked signal, as a user's click does; setChecked() would send only
    // toggled.
    if (c.video) dialog.VideoCheck()->click();
    if (c.audio) dialog.AudioCheck()->click();
    EXPECT_EQ(dialog.VideoBox()->isEnabled(), c.video);
    dialog.RatingBox()->setCurrentIndex(2);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(item.Type, 60);
    // Video comes first and an asterisk precedes the audio device, so "*hw:9,0" is audio alone and
    // a name without an asterisk is video alone.
    EXPECT_EQ(item.FileName, c.fileName);
    EXPECT_EQ(item.Title, "Desk camera");
    EXPECT_EQ(item.Parental, 2);
    EXPECT_TRUE(dialog.ParentalChanged());
    // port++ has already moved on: the first case typed 6100 and port is now 6101, so port - 1 is
    // the number after the last colon.
    EXPECT_EQ(item.Path.substr(item.Path.rfind(':') + 1), std::to_string(port - 1));
    EXPECT_EQ(item.VideoStreams.size(), c.videoStreams);
    EXPECT_EQ(item.AudioStreams.size(), c.audioStreams);
  }
  // Nothing chosen: refused with its text.
  CDBItemFile item;
  CDlgVideoStream dialog(item, m_capture, nullptr);
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(668).Text());
}

TEST_F(CVideoStreamDialogTest, EditingTheTitleMarksTheItemChanged) {
  CDBItemFile item;
  // An item that already has an ID, title and rating; the dialog must start from these values
  // instead of its defaults.
  item.ID = 5;
  item.Type = 60;
  item.Title = "Old";
  item.Parental = 1;
  CDlgVideoStream dialog(item, m_capture, nullptr);
  EXPECT_EQ(dialog.TitleBox()->text(), QStringLiteral("Old"));
  EXPECT_EQ(dialog.RatingBox()->currentIndex(), 1);
  dialog.TitleBox()->setText(QStringLiteral("New"));
  // OK is refused while no device is chosen, so an edit of the title alone would not be accepted
  // here.
  dialog.AudioCheck()->click();
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.Changed());
  // The rating was left at 1, so only the general change mark may be set.
  EXPECT_FALSE(dialog.ParentalChanged());
  EXPECT_EQ(item.Title, "New");
}

TEST_F(CVideoStreamDialogTest, SameAddressAndPortIsRefused) {
  CDBItemFile first;
  {
    CDlgVideoStream dialog(first, m_capture, nullptr);
    dialog.AudioCheck()->click();
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
  }
  // Stores the first item so that the second dialog, left at the same default address and port,
  // has something to clash with.
  Main().AddFile(first, 0);
  CDBItemFile second;
  CDlgVideoStream dialog(second, m_capture, nullptr);
  dialog.AudioCheck()->click();
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(669).Text());
  // A refusal leaves the dialog usable, and a new port alone is enough to end the clash.
  dialog.PortBox()->setText(QStringLiteral("6001"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CVideoStreamDialogTest, MachineWithoutDevicesListsNone) {
  m_capture.Video.clear();
  m_capture.Audio.clear();
  CDBItemFile item;
  CDlgVideoStream dialog(item, m_capture, nullptr);
  dialog.VideoCheck()->click();
  dialog.AudioCheck()->click();
  EXPECT_EQ(dialog.AudioBox()->count(), 0);
  EXPECT_FALSE(dialog.AudioBox()->isEnabled());
  dialog.accept();  // checked boxes without devices choose nothing
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(668).Text());
  // The refusal comes before any probe.
  EXPECT_TRUE(m_capture.Probed.empty());
  // The machine's own list runs without devices too.
  CSystemCaptureDevices system;
  // rfind with position 0 can match only at the start, so a result of 0 means the path begins with
  // /dev/video. With no devices the loop has nothing to check.
  for (const SCaptureDevice& device : system.VideoDevices()) EXPECT_EQ(device.device.rfind("/dev/video", 0), 0u);
}

}  // namespace
