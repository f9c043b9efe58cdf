/*
 * Lists the video and audio inputs of a Linux machine and has FFmpeg read the streams of a chosen
 * one. Video entries come from querying the nodes under /dev, audio entries from the kernel's PCM
 * table plus one for PulseAudio. Both lists are built afresh on each call and keep no state; the
 * device string of an entry is what Probe takes.
 */
#include "manager/dialogs/CaptureDevices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include "core/db/DB.h"
#include "core/info/FFmpegHelper.h"

namespace {

// The card name of a v4l2 device that captures video; "" otherwise.
QString CardName(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  v4l2_capability caps{};
  const bool ok = ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
  close(fd);
  if (!ok) return {};
  // With V4L2_CAP_DEVICE_CAPS set, `capabilities` covers the whole physical device and
  // `device_caps` this node alone. Without the choice, a webcam's metadata node would pass as a
  // video source.
  const uint32_t flags = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
  if (!(flags & V4L2_CAP_VIDEO_CAPTURE)) return {};
  return QString::fromUtf8(reinterpret_cast<const char*>(caps.card)).trimmed();
}

}  // namespace

std::vector<SCaptureDevice> CSystemCaptureDevices::VideoDevices() {
  std::vector<SCaptureDevice> devices;
  // QDir::System is needed because device nodes are not regular files.
  QStringList names = QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System);
  // Compares the number after "video", so video2 comes before video10.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.mid(5).toInt() < b.mid(5).toInt();
  });
  for (const QString& name : names) {
    const std::string path = "/dev/" + name.toStdString();
    const QString card = CardName(path);
    if (!card.isEmpty()) devices.push_back({card, path});
  }
  return devices;
}

std::vector<SCaptureDevice> CSystemCaptureDevices::AudioDevices() {
  std::vector<SCaptureDevice> devices;
  // Lines like "01-00: USB Audio : USB Audio : playback 1 : capture 1".
  QFile pcm(QStringLiteral("/proc/asound/pcm"));
  if (pcm.open(QIODevice::ReadOnly)) {
    static const QRegularExpression line(QStringLiteral("^(\\d+)-(\\d+): ([^:]*):"));
    for (const QByteArray& raw : pcm.readAll().split('\n')) {
      const QString text = QString::fromUtf8(raw);
      const QRegularExpressionMatch m = line.match(text);
      if (!m.hasMatch() || !text.contains(QLatin1String("capture"))) continue;
      // toInt drops the leading zeros: "01-00" becomes "hw:1,0".
      const std::string device = "hw:" + std::to_string(m.captured(1).toInt()) + "," +
                                 std::to_string(m.captured(2).toInt());
      devices.push_back({m.captured(3).trimmed(), device});
    }
  }
  const QStringList pulse = QDir(QStringLiteral("/usr/share/alsa/alsa.conf.d"))
                                .entryList({QStringLiteral("*pulse*.conf")}, QDir::Files);
  if (!pulse.isEmpty()) devices.push_back({QStringLiteral("PulseAudio"), "pulse"});
  return devices;
}

bool CSystemCaptureDevices::Probe(const std::string& device, int kind, CDBItemFile& item) {
  CDB* db = CDB::GetDB(false);
  return db && db->IsOpen() && db->FFmpeg() && db->FFmpeg()->GetCaptureInformation(device, kind, item);
}
