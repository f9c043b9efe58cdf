#pragma once
// "Add Video Stream": makes or edits a captured stream item (Type 60): Path
// the local address and port the server streams on, FileName the video
// device, "*" and the audio device (as the server's capture command opens
// them), the streams probed from the chosen devices (on a worker). The caller
// owns the item; after Accepted it stores a new item or, when Changed(),
// writes an existing one. GUI thread only.
#include <QDialog>

#include <vector>

#include "manager/dialogs/CaptureDevices.h"

class CDBItemFile;
class CDialogHeading;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSlider;

class CDlgVideoStream : public QDialog {
  Q_OBJECT
public:
  static constexpr int kDialogId = 259;
  static constexpr int kHelpContext = 20;

  CDlgVideoStream(CDBItemFile& item, ICaptureDevices& capture, QWidget* parent);
  ~CDlgVideoStream() override;

  bool Changed() const { return m_changed; }
  bool ParentalChanged() const { return m_parentalChanged; }

  // "address: adapter" entries of this computer's IPv4 addresses but loopback.
  static QStringList LocalAddresses();

  void accept() override;

  QLineEdit* TitleBox() const { return m_title; }
  QComboBox* AddressBox() const { return m_address; }
  QLineEdit* PortBox() const { return m_port; }
  QCheckBox* VideoCheck() const { return m_video; }
  QComboBox* VideoBox() const { return m_videoList; }
  QCheckBox* AudioCheck() const { return m_audio; }
  QComboBox* AudioBox() const { return m_audioList; }
  QComboBox* SizeBox() const { return m_size; }
  QRadioButton* KeepResolution() const { return m_keep; }
  QRadioButton* Resize() const { return m_resize; }
  QSlider* BitrateSlider() const { return m_bitrate; }
  QLineEdit* BitrateText() const { return m_bitrateText; }
  QComboBox* RatingBox() const { return m_rating; }

private:
  void PopulateDevices();
  void PopulateNICs();
  void OnVideo();
  void OnAudio();
  // The selected device of a checked box with a non-empty list; "" otherwise.
  std::string Chosen(const QCheckBox* box, const QComboBox* list, const std::vector<SCaptureDevice>& devices) const;

  CDBItemFile& m_item;
  ICaptureDevices& m_capture;
  std::vector<SCaptureDevice> m_videoDevices;
  std::vector<SCaptureDevice> m_audioDevices;
  CDialogHeading* m_heading;
  QLineEdit* m_title;
  QComboBox* m_address;
  QLineEdit* m_port;
  QCheckBox* m_video;
  QComboBox* m_videoList;
  QRadioButton* m_keep;
  QRadioButton* m_resize;
  QComboBox* m_size;
  QSlider* m_bitrate;
  QLineEdit* m_bitrateText;
  QCheckBox* m_audio;
  QComboBox* m_audioList;
  QComboBox* m_rating;
  QString m_startTitle;
  int m_startRating = 0;
  bool m_changed = false;
  bool m_parentalChanged = false;
};
