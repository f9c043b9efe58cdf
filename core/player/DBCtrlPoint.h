#pragma once
// The manager's control point: the kit's, searching for root devices every
// 50 s with MX 5 from search sockets on drawn ports (1024 to 16023, never
// 1900). A port that cannot be bound is put to the user, who retries it or has
// another one drawn; after 20 attempts that interface sends no searches (the
// devices' own announcements still reach the control point).
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>

#include "kit/ControlPoint.h"

class CDBCtrlPoint : public CControlPoint {
public:
  static constexpr int kRetrySamePort = 101;
  static constexpr int kTryAnotherPort = 102;
  static constexpr int kBindAttempts = 20;
  static constexpr int kFirstPort = 1024;
  static constexpr int kPortRange = 15000;

  // Asked with a port that could not be bound; answers kRetrySamePort or
  // kTryAnotherPort (anything else retries). Runs on the thread that starts
  // the control point. Empty: every failed port is retried.
  using PortQuestion = std::function<int(int port)>;
  // The next drawn port (tests); default a uniform draw from the range.
  using PortDraw = std::function<int()>;

  // The kit's defaults with the manager's search: "upnp:rootdevice", MX 5, every 50 s.
  static Options DefaultOptions();

  CDBCtrlPoint(Options options, PortQuestion question);
  ~CDBCtrlPoint() override;

  void SetPortDraw(PortDraw draw) { m_draw = std::move(draw); }
  // One more search for root devices, sent now and not repeated (a Refresh).
  int SearchNow();
  // Forgets the discovered device with that UUID (listeners hear of it), so
  // that the next search or announcement finds it again.
  void RemoveDeviceByUUID(const std::string& uuid) { RemoveDevice(uuid); }

protected:
  int OpenSearchSocket(const std::string& address, CUdpSocket& socket) override;

private:
  int DrawPort();

  PortQuestion m_question;
  PortDraw m_draw;
  std::mutex m_randomLock;  // guards m_random
  std::mt19937 m_random;
};
