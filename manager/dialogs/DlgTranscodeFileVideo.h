#pragma once
// "Transcode File" for a video file: the device, its conversion format and
// codecs, the streams to keep, the subtitle treatment and the conversion
// options. It only collects choices; after Accepted the item list's Transcode
// command reads Result() (or ForcedFile()) and queues the conversion. The
// item (loaded with its streams) and the device definitions are the caller's.
// GUI thread; reads the library and configuration through its connections.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/library/DBForcedFile.h"

class CDBDevice;
class CDBItemFile;
class CDevices;
class CDialogHeading;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CDlgTranscodeFileVideo : public QDialog {
  Q_OBJECT
public:
  static constexpr int kDialogId = 190;
  static constexpr int kHelpContext = 37;
  // Subtitle mode entries (item data).
  enum ESubtitleMode { kCopy = 1, kBurn = 2, kDrop = 3, kEmbed = 4 };

  struct SResult {
    int64_t device = -1;
    std::string format;
    std::string videoCodec;
    std::string audioCodec;
    std::string subtitleMode;  // "copy", "burn", "drop", "libass", "embed" or ""
    bool fullTranscoding = false;
    bool audioSync = false;
    int aspectRatio = 0;
    bool upscale = false;
    int64_t videoStream = -1;
    int64_t audioStream = -1;
    int64_t subtitleStream = -1;
    int frameRate = 0;  // frames per second * 1000; 0 not forced
  };

  CDlgTranscodeFileVideo(const CDBItemFile& item, CDevices& devices, QWidget* parent);
  ~CDlgTranscodeFileVideo() override;

  const SResult& Result() const { return m_result; }
  // The forced choice the server's format choice reads for these results:
  // FileID the item's, the working flags set, a stream not kept as -1.
  CDBForcedFile ForcedFile() const;
  // Thousandths of the decimal number `text` (fraction dropped); 0 outside 0..60000.
  static int ParseFrameRate(const QString& text);

  void accept() override;

  QComboBox* DeviceBox() const { return m_device; }
  QComboBox* FormatBox() const { return m_format; }
  QCheckBox* VideoCheck() const { return m_video; }
  QComboBox* VideoCodecBox() const { return m_videoCodec; }
  QCheckBox* AudioCheck() const { return m_audio; }
  QComboBox* AudioCodecBox() const { return m_audioCodec; }
  QCheckBox* SubtitleCheck() const { return m_subtitle; }
  QComboBox* SubtitleBox() const { return m_subtitleStream; }
  QComboBox* SubtitleModeBox() const { return m_subtitleMode; }
  QCheckBox* ExternalCheck() const { return m_external; }
  QComboBox* ExternalModeBox() const { return m_externalMode; }
  QCheckBox* FullTranscodingCheck() const { return m_full; }
  QCheckBox* AspectCheck() const { return m_aspect; }
  QComboBox* AspectBox() const { return m_aspectList; }
  QCheckBox* UpscaleCheck() const { return m_upscale; }
  QCheckBox* FrameRateCheck() const { return m_frameRate; }
  QLineEdit* FrameRateBox() const { return m_frameRateText; }
  // Selects the device entry of `deviceId` (as the user would).
  bool SelectDevice(int64_t deviceId);

private:
  void BuildControls();
  void FillStreams();
  void OnDeviceChange();
  void OnFormatChange();
  void FillSubtitleModes();
  void OnVideo();
  void OnAudio();
  void UpdateSubtitleControls();
  void UpdateFullTranscoding();
  std::unique_ptr<CDBDevice> LoadSelectedDevice();
  bool HasDevice() const;

  const CDBItemFile& m_item;
  CDevices& m_devices;
  std::vector<std::unique_ptr<CDBDevice>> m_deviceRows;
  bool m_hasEmbedded = false;
  bool m_hasExternal = false;
  SResult m_result;
  CDialogHeading* m_heading = nullptr;
  QLineEdit* m_title = nullptr;
  QComboBox* m_device = nullptr;
  QLabel* m_source = nullptr;
  QComboBox* m_format = nullptr;
  QCheckBox* m_video = nullptr;
  QComboBox* m_videoStream = nullptr;
  QComboBox* m_videoCodec = nullptr;
  QCheckBox* m_audio = nullptr;
  QComboBox* m_audioStream = nullptr;
  QComboBox* m_audioCodec = nullptr;
  QCheckBox* m_subtitle = nullptr;
  QComboBox* m_subtitleStream = nullptr;
  QComboBox* m_subtitleMode = nullptr;
  QCheckBox* m_external = nullptr;
  QComboBox* m_externalList = nullptr;
  QComboBox* m_externalMode = nullptr;
  QCheckBox* m_full = nullptr;
  QCheckBox* m_audioSync = nullptr;
  QCheckBox* m_aspect = nullptr;
  QComboBox* m_aspectList = nullptr;
  QCheckBox* m_upscale = nullptr;
  QCheckBox* m_frameRate = nullptr;
  QLineEdit* m_frameRateText = nullptr;
};
