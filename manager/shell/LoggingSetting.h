#pragma once
// Where "Enable Logging" stores the server's logging switch (the Logging
// value of the configuration database). The library's setter will implement
// it; until then the frame's switch lasts for the manager's run only.
class ILoggingSetting {
public:
  virtual ~ILoggingSetting() = default;
  virtual void SetLogging(bool on) = 0;
};
