#pragma once
// The capture devices of this computer as the video stream dialog offers
// them: each by a name to show and the device the server's capture command
// opens (a v4l2 path "/dev/videoN", an ALSA name "hw:C,D"). Probe reads a
// device's streams into an item; it may block (callers run it on a worker)
// and uses the calling thread's library connection.
#include <QString>

#include <string>
#include <vector>

class CDBItemFile;

struct SCaptureDevice {
  QString name;
  std::string device;
};

class ICaptureDevices {
public:
  virtual ~ICaptureDevices() = default;
  virtual std::vector<SCaptureDevice> VideoDevices() = 0;
  virtual std::vector<SCaptureDevice> AudioDevices() = 0;
  // Appends the streams of `device` (kind 11 video, 10 audio); false when it cannot be read.
  virtual bool Probe(const std::string& device, int kind, CDBItemFile& item) = 0;
};

// The machine's own: v4l2 capture devices by card name, ALSA capture PCMs by
// their names (PulseAudio sources through ALSA's "pulse" device when it is set up).
class CSystemCaptureDevices : public ICaptureDevices {
public:
  std::vector<SCaptureDevice> VideoDevices() override;
  std::vector<SCaptureDevice> AudioDevices() override;
  bool Probe(const std::string& device, int kind, CDBItemFile& item) override;
};
