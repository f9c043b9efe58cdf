#pragma once
// "Transcode File" for a music file (Type 10) or a picture (Type 12): the
// device, its conversion format and the format's codec. It only collects the
// choices; after Accepted the item list's Transcode command reads Result()
// (or ForcedFile()) and queues the conversion (kind 40 music, 42 picture).
// The item and the device definitions are the caller's. GUI thread.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/library/DBForcedFile.h"

class CDBDevice;
class CDBItemFile;
class CDevices;
class QComboBox;
class QLabel;
class QLineEdit;

class CDlgTranscodeFileAudioImage : public QDialog {
  Q_OBJECT
public:
  static constexpr int kDialogId = 194;
  static constexpr int kHelpContext = 38;

  struct SResult {
    int64_t device = -1;
    std::string format;
    std::string codec;  // audio codec (music) or image codec (pictures); "" when none
  };

  CDlgTranscodeFileAudioImage(const CDBItemFile& item, CDevices& devices, QWidget* parent);
  ~CDlgTranscodeFileAudioImage() override;

  const SResult& Result() const { return m_result; }
  // The forced choice for the results: ContainerID and the codec (AudioCodecID
  // for music, VideoCodecID for pictures), the working flags set.
  CDBForcedFile ForcedFile() const;

  void accept() override;
  bool SelectDevice(int64_t deviceId);

  QComboBox* DeviceBox() const { return m_device; }
  QComboBox* StreamBox() const { return m_streams; }
  QComboBox* FormatBox() const { return m_format; }
  QComboBox* CodecBox() const { return m_codec; }

private:
  void OnDeviceChange();
  void OnFormatChange();
  std::unique_ptr<CDBDevice> LoadSelectedDevice();
  bool IsMusic() const;

  const CDBItemFile& m_item;
  CDevices& m_devices;
  std::vector<std::unique_ptr<CDBDevice>> m_deviceRows;
  SResult m_result;
  QLineEdit* m_title;
  QComboBox* m_device;
  QLabel* m_source;
  QComboBox* m_streams;
  QComboBox* m_format;
  QComboBox* m_codec;
};
