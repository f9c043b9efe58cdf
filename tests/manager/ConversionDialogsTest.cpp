// The conversion dialogs on the project's device file and an ffmpeg-made MKV
// (H.264, AAC, a SubRip subtitle, an external SubRip file): the video
// dialog's subtitle, frame-rate and forcing rules, the choices as the forced
// record the server's format choice and command line follow, the music and
// picture dialog's lists, and the multi-file dialog's checks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "common/StringUtils.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBItemFile.h"
#include "manager/ManagerDBEnv.h"
#include "manager/dialogs/DlgTranscodeFileAudioImage.h"
#include "manager/dialogs/DlgTranscodeFileVideo.h"
#include "manager/dialogs/DlgTranscodeFiles.h"
#include "manager/shell/Msg.h"
#include "manager/shell/MyXTPEditListBox.h"
#include "support/MediaFixtures.h"

namespace {

// Keeps the entries in display order, so comparing against a list checks the order of the choices
// as well as their presence.
QStringList Texts(const QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

// Acts as a user's pick. Qt sends activated only for user interaction, so it is emitted by hand
// after setCurrentIndex. A missing text ends only this helper: the failure is recorded and the
// calling test runs on with the old choice.
void Choose(QComboBox* box, const QString& text) {
  const int index = box->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  box->setCurrentIndex(index);
  Q_EMIT box->activated(index);
}

class CConversionDialogsTest : public CManagerDBEnv {
protected:
  // The base environment comes first because the devices are added to its database. Without ffmpeg
  // the skip applies to every test of the fixture, including those that make no media.
  void SetUp() override {
    CManagerDBEnv::SetUp();
    if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    m_devices = std::make_unique<CDevices>();
    ASSERT_TRUE(m_devices->Loaded);
    CDBDevice generic;
    generic.IPAddress = "192.168.7.20";
    generic.DeviceFriendlyName = "Living Room";
    generic.DeviceDefinition = "0";
    m_generic = CDBConfig::GetDB(false, true)->AddDevice(generic);
    CDBDevice mpeg2;
    mpeg2.IPAddress = "192.168.7.21";
    // The friendly name equals the definition's name on purpose: the device box then shows the
    // name once instead of "friendly (definition)".
    mpeg2.DeviceFriendlyName = m_devices->GetDeviceDefinition("dlna-mpeg2")->Name;
    mpeg2.DeviceDefinition = "dlna-mpeg2";
    // The value 5 is what the video dialog shows as 4:3, and it must come back unchanged in the
    // forced record.
    mpeg2.TranscodingAspectRatio = 5;
    m_mpeg2 = CDBConfig::GetDB(false, true)->AddDevice(mpeg2);
    // Ids must be positive, since SelectDevice(0) stands for the entry without a device.
    ASSERT_GT(m_generic, 0);
    ASSERT_GT(m_mpeg2, 0);
  }

  // The clip in the library with its streams, and an external SubRip record.
  std::unique_ptr<CDBItemFile> AddClip() {
    // Written before ffmpeg runs, because the same file is muxed in as the third input and later
    // registered as the external subtitle.
    const std::string srt = Root() + "clip.srt";
    EXPECT_TRUE(vxmtest::WriteFile(srt, vxmtest::SrtText(3)));
    const std::string path = vxmtest::MakeWithFfmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=24000/1001:duration=2", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=2", "-i", "file:" + srt, "-map", "0:v", "-map", "1:a", "-map", "2:s", "-c:v",
         "libx264", "-c:a", "aac", "-c:s", "srt", "-metadata:s:s:0", "language=eng"},
        Root(), "clip.mkv");
    // Returns null when ffmpeg makes no file or the library does not resolve it, so callers assert
    // the pointer before using it.
    if (path.empty()) return nullptr;
    CDBItemFile item;
    int32_t special = 0, external = 0;
    std::string externalPath;
    CDBUpdateFolderSettings settings;
    if (!Main().ResolveFile(path, item, special, external, externalPath, settings)) return nullptr;
    item.Title = "Clip";
    const int64_t id = Main().AddFile(item, 0);
    Main().AddSubtitle(id, 1, "eng", srt, "x", 1);
    std::unique_ptr<CDBItemFile> stored;
    // Read back from the database so that the streams carry their stored ids, which the tests
    // compare with the dialog's result.
    Main().GetItemFile(id, stored);
    return stored;
  }

  // The outcome of the step is dropped, so a failed statement shows up only in the expectations
  // that follow.
  void ExecMain(const std::string& sql) { CDBStatement(Main().Handle(), sql.c_str()).Step(); }

  std::unique_ptr<CDevices> m_devices;
  int64_t m_generic = 0;
  int64_t m_mpeg2 = 0;
};

TEST_F(CConversionDialogsTest, VideoDialogRules) {
  std::unique_ptr<CDBItemFile> clip = AddClip();
  ASSERT_TRUE(clip && clip->ID > 0);
  // The clip has an embedded and an external subtitle, but only the embedded one counts as a
  // stream here.
  ASSERT_EQ(clip->SubtitleStreams.size(), 1u);
  const QString copy = CMsg(442), drop = CMsg(443), burn = CMsg(781), embed = CMsg(820);
  const struct {
    const char* name;
    bool pictureSubtitle;
    int subtype;
    const char* subtitle;  // "" none, "embedded" or "external"
    QString mode;          // the mode entry to choose
    // Follows the embedded stream's codec alone: burning in is offered for a picture subtitle
    // only, so the external rows still expect copy and drop.
    QStringList modes;     // the embedded mode list offered
    const char* frameRate; // nullptr: not forced
    // The mode's name in the result depends on the source as well as the choice: the same burn
    // entry gives "burn" for the embedded picture subtitle and "libass" for the external text
    // file.
    std::string resultMode;
    bool fullForced;
    // Thousandths of a frame per second, so 23.976 becomes 23976. The row with 100 expects 0 here
    // although full transcoding is still forced.
    int resultFrameRate;
  } cases[] = {
      {"text subtitle: copy or drop", false, 0, "embedded", drop, {copy, drop}, nullptr, "drop", false, 0},
      {"picture subtitle burnt in", true, 0, "embedded", burn, {copy, burn, drop}, nullptr, "burn", true, 0},
      {"external burnt in", false, 0, "external", burn, {copy, drop}, nullptr, "libass", true, 0},
      {"external embedded", false, 0, "external", embed, {copy, drop}, nullptr, "embed", false, 0},
      {"23.976 frames", false, 0, "", QString(), {copy, drop}, "23.976", "", true, 23976},
      {"23,976 frames (decimal comma)", false, 0, "", QString(), {copy, drop}, "23,976", "", true, 23976},
      {"100 frames", false, 0, "", QString(), {copy, drop}, "100", "", true, 0},
      {"DVD title", false, 12, "", QString(), {copy, drop}, nullptr, "", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the database row changes, not the stream object in memory, so the expected mode lists
    // rely on the dialog taking the codec from the database. The cast matches %lld whatever type
    // int64_t is.
    ExecMain(vxm::Format("UPDATE FileStreams SET CodecID=%d WHERE ID=%lld", c.pictureSubtitle ? 94208 : 94210,
                         static_cast<long long>(clip->SubtitleStreams[0]->ID)));
    // Set on every pass so that no row inherits the previous one's value. In the last row 12 alone
    // must force full transcoding, as neither a subtitle nor a frame rate is chosen.
    clip->Subtype = c.subtype;
    CDlgTranscodeFileVideo dialog(*clip, *m_devices, nullptr);
    EXPECT_FALSE(dialog.FormatBox()->isEnabled());
    ASSERT_TRUE(dialog.SelectDevice(m_generic));
    EXPECT_EQ(Texts(dialog.SubtitleModeBox()), c.modes);
    if (std::string(c.subtitle) == "embedded") {
      // click() sends the signals a user's click would, and does nothing on a disabled box.
      // Embedded and external subtitles exclude each other, so using one must disable the other.
      dialog.SubtitleCheck()->click();
      Choose(dialog.SubtitleModeBox(), c.mode);
      EXPECT_FALSE(dialog.ExternalCheck()->isEnabled());
    } else if (std::string(c.subtitle) == "external") {
      dialog.ExternalCheck()->click();
      Choose(dialog.ExternalModeBox(), c.mode);
      EXPECT_FALSE(dialog.SubtitleCheck()->isEnabled());
    }
    if (c.frameRate) {
      dialog.FrameRateCheck()->click();
      dialog.FrameRateBox()->setText(QLatin1String(c.frameRate));
    }
    // Forced means ticked and locked together; a ticked box that the user could still clear does
    // not count.
    EXPECT_EQ(dialog.FullTranscodingCheck()->isChecked() && !dialog.FullTranscodingCheck()->isEnabled(),
              c.fullForced);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const auto& r = dialog.Result();
    EXPECT_EQ(r.subtitleMode, c.resultMode);
    EXPECT_EQ(r.fullTranscoding, c.fullForced);
    EXPECT_EQ(r.frameRate, c.resultFrameRate);
    EXPECT_EQ(r.device, m_generic);
    EXPECT_EQ(r.format, "ts-h264");
    EXPECT_EQ(r.videoCodec, "h264");
    EXPECT_EQ(r.audioCodec, "aac");
    EXPECT_EQ(r.videoStream, clip->VideoStreams[0]->ID);
    EXPECT_EQ(r.audioStream, clip->AudioStreams[0]->ID);
    // Both kinds of subtitle must yield a positive stream id, and a row without one must not.
    EXPECT_EQ(r.subtitleStream > 0, !std::string(c.subtitle).empty());
  }
}

TEST_F(CConversionDialogsTest, VideoChoicesBecomeTheServersConversion) {
  std::unique_ptr<CDBItemFile> clip = AddClip();
  ASSERT_TRUE(clip);
  CDlgTranscodeFileVideo dialog(*clip, *m_devices, nullptr);
  // No device: refused with its text.
  dialog.accept();
  // A refused accept leaves the dialog's result at its initial value, and the same dialog is
  // accepted further down once a device is chosen.
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(441).Text());
  // The older-DLNA device: its name once, its 4:3 ratio pre-checked, MPEG-2 in a program stream.
  EXPECT_GE(dialog.DeviceBox()->findText(QString::fromStdString(
                m_devices->GetDeviceDefinition("dlna-mpeg2")->Name + ": 192.168.7.21")),
            0);
  EXPECT_GE(dialog.DeviceBox()->findText(QString::fromStdString(
                "Living Room (" + m_devices->GetDeviceDefinition("0")->Name + "): 192.168.7.20")),
            0);
  ASSERT_TRUE(dialog.SelectDevice(m_mpeg2));
  EXPECT_TRUE(dialog.AspectCheck()->isChecked());
  EXPECT_EQ(dialog.AspectBox()->currentText(), QStringLiteral("4:3 (1.33:1)"));
  // The box starts ticked for a clip with sound, so one click clears it. The result then has an
  // empty audio codec and stream -1.
  dialog.AudioCheck()->click();  // no audio kept
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Result().format, "ps-mpeg2");
  EXPECT_TRUE(dialog.Result().audioCodec.empty());
  EXPECT_EQ(dialog.Result().audioStream, -1);

  // Stored as the forced record, read back, chosen and built as the server does.
  Main().AddForcedFile(dialog.ForcedFile());
  // File and device id together select the record, so both are filled in before GetForcedFile
  // completes the rest of this object.
  CDBForcedFile forced;
  forced.FileID = clip->ID;
  forced.DeviceID = m_mpeg2;
  Main().GetForcedFile(forced);
  EXPECT_EQ(forced.ContainerID, "ps-mpeg2");
  EXPECT_EQ(forced.AspectRatio, 5);
  std::unique_ptr<CDBDevice> device = m_devices->GetDeviceDB(m_mpeg2);
  ASSERT_TRUE(device);
  // The definition is attached from its id before the device goes to the format choice and the
  // command builder.
  device->Definition = m_devices->GetDeviceDefinition(device->DeviceDefinition);
  CDevicesFormatChoice choice;
  const CDevicesFormat* format = m_devices->FindTranscodingFormatVideo(*device, *clip, choice, forced, true, false);
  ASSERT_TRUE(format);
  EXPECT_EQ(format->Id, "ps-mpeg2");
  EXPECT_EQ(choice.VideoCodecID, dialog.Result().videoCodec);
  // The dialog's -1 has to survive the trip through the database and the format choice; otherwise
  // the command would get an audio stream again.
  EXPECT_EQ(choice.AudioStreamID, -1);
  const CTranscoder transcoder(true, nullptr);
  const CTranscoderCommand command =
      transcoder.BuildCommandLine(*clip, Root() + "out.mpg", *device, *format, choice, *m_devices);
  const std::string text = command.Text();
  EXPECT_NE(text.find("mpeg2video"), std::string::npos) << text;
  EXPECT_EQ(text.find("-c:a"), std::string::npos) << text;  // only the video stream is mapped
  EXPECT_NE(text.find("out.mpg"), std::string::npos) << text;
}

TEST_F(CConversionDialogsTest, VideoWithoutAudioKeepsNoAudio) {
  CDBItemFile item;
  item.Type = 11;
  item.Title = "Silent";
  item.ContainerName = "matroska,webm";
  auto video = std::make_unique<CDBStream>();
  // An arbitrary id that must reappear as the result's video stream. The item is built by hand and
  // never added to the library.
  video->ID = 77;
  video->Type = 11;
  video->Codec = "h264";
  video->Width = 64;
  video->Height = 48;
  item.VideoStreams.push_back(std::move(video));
  CDlgTranscodeFileVideo dialog(item, *m_devices, nullptr);
  EXPECT_FALSE(dialog.AudioCheck()->isChecked());
  EXPECT_FALSE(dialog.AudioCheck()->isEnabled());
  EXPECT_FALSE(dialog.SubtitleCheck()->isEnabled());
  EXPECT_FALSE(dialog.ExternalCheck()->isEnabled());
  ASSERT_TRUE(dialog.SelectDevice(m_generic));
  // Selecting a device fills in the formats but must not switch the audio codec box on when there
  // is no audio to convert.
  EXPECT_FALSE(dialog.AudioCodecBox()->isEnabled());
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.Result().audioCodec.empty());
  EXPECT_EQ(dialog.Result().audioStream, -1);
  EXPECT_EQ(dialog.Result().videoStream, 77);
}

TEST_F(CConversionDialogsTest, MusicAndPictureDialogsOfferTheDevicesFormats) {
  const std::string mp3 = vxmtest::MakeMp3(Root());
  const std::string jpeg = vxmtest::MakeJpeg(Root());
  ASSERT_FALSE(mp3.empty());
  ASSERT_FALSE(jpeg.empty());
  const struct {
    std::string path;
    QString stream;
    QString format;
    QString codec;
    // The bare format id, not the caption: "mp3 (mp3-target)" in the box has to give "mp3-target"
    // in the result.
    std::string resultFormat;
  } cases[] = {
      {mp3, QStringLiteral("mp3 (1 channels) 44.1 kHz"), QStringLiteral("mp3 (mp3-target)"), QStringLiteral("mp3"),
       "mp3-target"},
      {jpeg, QStringLiteral("jpeg [64x48] 24 BPP"), QStringLiteral("jpeg"), QStringLiteral("jpeg (jpeg_hd)"), "jpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CDBItemFile item;
    int32_t special = 0, external = 0;
    std::string externalPath;
    ASSERT_TRUE(Main().ResolveFile(c.path, item, special, external, externalPath, CDBUpdateFolderSettings()));
    Main().AddFile(item, 0);
    CDlgTranscodeFileAudioImage dialog(item, *m_devices, nullptr);
    EXPECT_EQ(dialog.StreamBox()->currentText(), c.stream);
    EXPECT_FALSE(dialog.FormatBox()->isEnabled());
    ASSERT_TRUE(dialog.SelectDevice(m_generic));
    EXPECT_EQ(dialog.FormatBox()->currentText(), c.format);
    EXPECT_EQ(dialog.CodecBox()->currentText(), c.codec);
    ASSERT_TRUE(dialog.SelectDevice(0));  // "<select device>" again
    EXPECT_EQ(dialog.FormatBox()->count(), 0);
    EXPECT_FALSE(dialog.FormatBox()->isEnabled());
    // Selecting the device again must refill the lists that the empty entry cleared, since
    // accept() needs a format.
    ASSERT_TRUE(dialog.SelectDevice(m_generic));
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Result().format, c.resultFormat);
    const CDBForcedFile forced = dialog.ForcedFile();
    EXPECT_EQ(forced.ContainerID, c.resultFormat);
    // Type 10 is the music item, whose codec goes into the audio field of the record; the
    // picture's codec goes into the video field.
    EXPECT_EQ(item.Type == 10 ? forced.AudioCodecID : forced.VideoCodecID, dialog.Result().codec);
  }
}

TEST_F(CConversionDialogsTest, FilesDialogChecksDeviceAndList) {
  CDBItemFile a, b;
  a.Path = Root() + "a.mp3";
  a.Title = "First";
  a.Type = 10;
  b.Path = Root() + "b.mp3";
  b.Title = "Second";
  b.Type = 10;
  const int64_t first = Main().AddFile(a, 0), second = Main().AddFile(b, 0);
  std::vector<int64_t> ids{first, 0, second};
  CDlgTranscodeFiles dialog(ids, *m_devices, nullptr);
  // The constructor takes the vector by reference and leaves it empty, so the second dialog below
  // needs a list of its own.
  EXPECT_TRUE(ids.empty());
  QListWidget* list = dialog.FileList()->List();
  ASSERT_EQ(list->count(), 2);  // the 0 is left out
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("First"));
  dialog.accept();  // no device
  EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(441).Text());
  dialog.DeviceBox()->setCurrentIndex(dialog.DeviceBox()->findData(QVariant::fromValue<qlonglong>(m_generic)));
  dialog.RetranscodeCheck()->setChecked(true);
  // DeleteItem works on the current row, so this removes "First" and leaves only the second id to
  // be returned.
  list->setCurrentRow(0);
  dialog.FileList()->DeleteItem();
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Files(), std::vector<int64_t>{second});
  EXPECT_EQ(dialog.Device(), m_generic);
  EXPECT_TRUE(dialog.ForcedFile().Retranscode);
  EXPECT_FALSE(dialog.ForcedFile().TranscodeNative);

  std::vector<int64_t> more{first};
  CDlgTranscodeFiles empty(more, *m_devices, nullptr);
  // A device is selected here so that the refusal comes from the emptied list, with text 452, and
  // not from the missing device, with text 441.
  empty.DeviceBox()->setCurrentIndex(1);
  empty.FileList()->List()->setCurrentRow(0);
  empty.FileList()->DeleteItem();
  empty.accept();
  EXPECT_NE(empty.result(), QDialog::Accepted);
  EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(452).Text());
}

}  // namespace
