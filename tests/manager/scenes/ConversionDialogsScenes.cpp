/*
 * Fills a small library and saves nine dialog pictures, one scene after another.
 * SaveConversionDialogsScenes makes the folder, then MakeLibrary writes two devices and four items
 * to the databases and leaves three of the items and the TV's ID in an SLibrary. SaveConversions
 * and SavePrepare work from that struct, so they need MakeLibrary to have succeeded; the other
 * scenes build their own CDBItemFile on the stack. Each scene sets a dialog up through its widgets
 * and models and passes it to SaveShownScene, and the first false ends the run.
 */
#include "manager/scenes/ConversionDialogsScenes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTreeView>

#include <memory>
#include <string>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/library/DBItemFile.h"
#include "manager/dialogs/DlgGetFileInformation.h"
#include "manager/dialogs/DlgIncompatibleFiles.h"
#include "manager/dialogs/DlgOnlineURL.h"
#include "manager/dialogs/DlgOnlineURLTest.h"
#include "manager/dialogs/DlgTranscodeFileAudioImage.h"
#include "manager/dialogs/DlgTranscodeFileVideo.h"
#include "manager/dialogs/DlgTranscodeFiles.h"
#include "manager/dialogs/DlgVideoStream.h"
#include "support/MediaFixtures.h"
#include "manager/scenes/SceneSupport.h"

namespace {

// Frame rate and bits per pixel follow from the type: type 11 gets 23976 and 0, type 12 gets 0 and
// 24, other types 0 for both. Callers pass 0 for the sizes or audio values that don't apply.
std::unique_ptr<CDBStream> Stream(int type, const char* codec, int width, int height, int channels, int rate) {
  auto s = std::make_unique<CDBStream>();
  s->Type = type;
  s->Codec = codec;
  s->Width = width;
  s->Height = height;
  s->Channels = channels;
  s->Samplerate = rate;
  s->Framerate = type == 11 ? 23976 : 0;
  s->BitsPerPixel = type == 12 ? 24 : 0;
  return s;
}

// Owns the device list and the records that the conversion dialogs are given by reference, so it
// has to outlive those dialogs. The three records stay null until MakeLibrary succeeds.
struct SLibrary {
  std::unique_ptr<CDevices> devices;
  int64_t tv = 0;
  std::unique_ptr<CDBItemFile> film;
  std::unique_ptr<CDBItemFile> song;
  std::unique_ptr<CDBItemFile> photo;
};

int64_t AddItem(CDB& db, CDBItemFile& item) { return db.AddFile(item, 0); }

bool MakeLibrary(SLibrary& library, QString& error) {
  CDB* db = CDB::GetDB(false);
  CDBConfig* config = CDBConfig::GetDB(false, true);
  library.devices = std::make_unique<CDevices>();
  // devices is built before this test because Loaded is read from it; the order of the || terms
  // keeps a null database from being dereferenced.
  if (!db || !db->IsOpen() || !config || !library.devices->Loaded) {
    error = QStringLiteral("no library or device file");
    return false;
  }
  CDBDevice tv;
  tv.IPAddress = "192.168.1.40";
  tv.DeviceFriendlyName = "Bedroom TV";
  tv.DeviceDefinition = "dlna-mpeg2";
  // Only the TV's ID is kept, for the SelectDevice calls; the second device is just another entry
  // in the configuration.
  library.tv = config->AddDevice(tv);
  CDBDevice player;
  player.IPAddress = "192.168.1.41";
  player.DeviceFriendlyName = "Living Room";
  player.DeviceDefinition = "0";
  config->AddDevice(player);

  auto film = std::make_unique<CDBItemFile>();
  film->Type = 11;
  film->Path = "/home/user/Videos/The Long Voyage (2019).mkv";
  film->Title = "The Long Voyage";
  film->ContainerName = "matroska,webm";
  film->Bitrate = 4800000;
  film->Duration = 6120000000;
  film->FileSize = 3400000000;
  film->VideoStreams.push_back(Stream(11, "h264", 1920, 1080, 0, 0));
  film->AudioStreams.push_back(Stream(10, "ac3", 0, 0, 6, 48000));
  film->AudioStreams.back()->StreamLanguage = "eng";
  // A second audio track with another codec, channel count and language, so that the film offers a
  // choice of tracks.
  film->AudioStreams.push_back(Stream(10, "aac", 0, 0, 2, 48000));
  film->AudioStreams.back()->StreamLanguage = "ger";
  film->AudioStreams.back()->Description = "Commentary";
  film->SubtitleStreams.push_back(Stream(14, "subrip", 0, 0, 0, 0));
  film->SubtitleStreams.back()->StreamLanguage = "eng";
  AddItem(*db, *film);
  // film->ID is read after AddItem, so the film has to be added before its external subtitle file.
  db->AddSubtitle(film->ID, 1, "fre", "/home/user/Videos/The Long Voyage (2019).fr.srt", "x", 1);

  auto song = std::make_unique<CDBItemFile>();
  song->Type = 10;
  song->Path = "/home/user/Music/Northern Lights/01 - Aurora.flac";
  song->Title = "Aurora";
  song->ContainerName = "flac";
  song->Bitrate = 910000;
  song->Duration = 254000000;
  song->FileSize = 28900000;
  song->AudioStreams.push_back(Stream(10, "flac", 0, 0, 2, 44100));
  AddItem(*db, *song);
  // Goes into the database but not into SLibrary: this record is freed on return.
  auto other = std::make_unique<CDBItemFile>();
  other->Type = 10;
  other->Path = "/home/user/Music/Northern Lights/02 - Polar Night.flac";
  other->Title = "Polar Night";
  other->ContainerName = "flac";
  other->Duration = 301000000;
  other->FileSize = 33100000;
  other->AudioStreams.push_back(Stream(10, "flac", 0, 0, 2, 44100));
  AddItem(*db, *other);

  auto photo = std::make_unique<CDBItemFile>();
  photo->Type = 12;
  photo->Path = "/home/user/Pictures/Harbour.png";
  photo->Title = "Harbour";
  photo->ContainerName = "png_pipe";
  photo->FileSize = 5200000;
  photo->VideoStreams.push_back(Stream(12, "png", 4032, 3024, 0, 0));
  AddItem(*db, *photo);
  library.film = std::move(film);
  library.song = std::move(song);
  library.photo = std::move(photo);
  return true;
}

bool SaveOnlineURL(const QString& folder, QStringList& written, QString& error) {
  CDBItemFile item;
  item.ID = 12;
  item.Type = 50;
  item.Path = "http://radio.example.net/stream/jazz.mp3";
  item.Title = "Jazz Radio";
  item.Description = "Smooth jazz around the clock";
  CDlgOnlineURL dialog(item, nullptr);
  if (!SaveShownScene(dialog, folder, QStringLiteral("online-url-dialog.png"), written, error)) return false;
  // The test dialog with its rows tested: local addresses only.
  CDlgOnlineURLTest test({"http://127.0.0.1:9/radio/high.mp3", "http://127.0.0.1:9/radio/low.aac",
                          "mmsh://127.0.0.1:9/radio/legacy.asf"},
                         nullptr);
  // The results are written into the model by hand, which gives the picture one valid, one invalid
  // and one untested row.
  test.Model().SetStatus(0, COnlineURLTestModel::kValid, false);
  test.Model().SetStatus(1, COnlineURLTestModel::kInvalid, false);
  test.Model().SetStatus(2, COnlineURLTestModel::kUntested, true);
  // A view takes only indexes of the model it shows, so the index is asked from the view's own
  // model and not from test.Model().
  test.View()->setCurrentIndex(test.View()->model()->index(0, 0));
  return SaveShownScene(test, folder, QStringLiteral("online-url-test-dialog.png"), written, error);
}

// Reports a fixed set of devices, two for video and one for audio, so the picture doesn't depend
// on the hardware of the machine. Probe fails for every device and leaves the item as it was.
class CSceneCapture : public ICaptureDevices {
public:
  std::vector<SCaptureDevice> VideoDevices() override {
    return {{QStringLiteral("HD Webcam C920"), "/dev/video0"}, {QStringLiteral("USB Capture HDMI"), "/dev/video2"}};
  }
  std::vector<SCaptureDevice> AudioDevices() override { return {{QStringLiteral("USB Audio"), "hw:1,0"}}; }
  bool Probe(const std::string&, int, CDBItemFile&) override { return false; }
};

bool SaveVideoStream(const QString& folder, QStringList& written, QString& error) {
  CDBItemFile item;
  item.Title = "Front door camera";
  CSceneCapture capture;
  CDlgVideoStream dialog(item, capture, nullptr);
  // click() acts like a user's press: it flips the box and emits clicked, which setChecked()
  // wouldn't emit.
  dialog.VideoCheck()->click();
  dialog.AudioCheck()->click();
  return SaveShownScene(dialog, folder, QStringLiteral("video-stream-dialog.png"), written, error);
}

bool SaveConversions(SLibrary& library, const QString& folder, QStringList& written, QString& error) {
  CDlgTranscodeFileVideo video(*library.film, *library.devices, nullptr);
  video.SelectDevice(library.tv);
  video.SubtitleCheck()->click();
  if (!SaveShownScene(video, folder, QStringLiteral("transcode-video-dialog.png"), written, error)) return false;
  CDlgTranscodeFileAudioImage audio(*library.song, *library.devices, nullptr);
  audio.SelectDevice(library.tv);
  if (!SaveShownScene(audio, folder, QStringLiteral("transcode-audio-dialog.png"), written, error)) return false;
  CDlgTranscodeFileAudioImage image(*library.photo, *library.devices, nullptr);
  image.SelectDevice(library.tv);
  if (!SaveShownScene(image, folder, QStringLiteral("transcode-image-dialog.png"), written, error)) return false;
  std::vector<int64_t> ids{library.film->ID, library.song->ID, library.photo->ID};
  CDlgTranscodeFiles files(ids, *library.devices, nullptr);
  // Picked by position, so the device shown depends on the order of the box's entries.
  files.DeviceBox()->setCurrentIndex(1);
  return SaveShownScene(files, folder, QStringLiteral("transcode-files-dialog.png"), written, error);
}

bool SavePrepare(SLibrary& library, const QString& folder, QStringList& written, QString& error) {
  CDlgIncompatibleFiles dialog(*library.devices, nullptr);
  dialog.MusicCheck()->setChecked(true);
  dialog.VideoCheck()->setChecked(true);
  dialog.SelectDevice(library.tv);
  // With no rows there's nothing to tick, and the picture is taken as it is.
  if (dialog.Model().rowCount() > 0)
    dialog.Model().setData(dialog.Model().index(0, CIncompatibleFilesModel::kCheck), Qt::Checked, Qt::CheckStateRole);
  return SaveShownScene(dialog, folder, QStringLiteral("prepare-files-dialog.png"), written, error);
}

bool SaveFileInformation(const QString& folder, QStringList& written, QString& error) {
  const QString work = QDir::tempPath() + QStringLiteral("/scene-media");
  QDir().mkpath(work);
  CDBItemFile item;
  item.Type = 11;
  item.ID = 31;
  item.Path = vxmtest::MakeMp4(work.toStdString());
  // An empty path means that no clip was made; a fixed path then fills the field. The container
  // and the 64 x 48 stream are set by hand in both cases.
  if (item.Path.empty()) item.Path = "/home/user/Videos/clip.mp4";
  item.ContainerName = "mov,mp4,m4a,3gp,3g2,mj2";
  item.VideoStreams.push_back(Stream(11, "h264", 64, 48, 0, 0));
  CDlgGetFileInformation dialog(item, nullptr);
  return SaveShownScene(dialog, folder, QStringLiteral("file-information-dialog.png"), written, error);
}

}  // namespace

bool SaveConversionDialogsScenes(const QString& folder, QStringList& written, QString& error) {
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("could not make ") + folder;
    return false;
  }
  SLibrary library;
  // library is destroyed only after the whole chain has run, so its records stay valid for the
  // scenes. && stops at the first false, and MakeLibrary comes first because SaveConversions and
  // SavePrepare read what it fills.
  return MakeLibrary(library, error) && SaveOnlineURL(folder, written, error) &&
         SaveVideoStream(folder, written, error) && SaveConversions(library, folder, written, error) &&
         SavePrepare(library, folder, written, error) && SaveFileInformation(folder, written, error);
}
