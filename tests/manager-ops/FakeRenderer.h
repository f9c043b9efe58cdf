/*
 * Plays the part of a renderer whose behaviour is set by the Knobs given at construction.
 * SetupServices turns them into service descriptions, and OnAction records each action, applies
 * the delay and the failure, and then changes the AVTransport state variables. The getters are
 * answered from those same variables, so what a test sets with SetTransport is also what a poll
 * returns. When a play time is set, a single background thread ends the file or moves on to the
 * next one. Actions, that thread and the test may run at the same time, hence the lock around the
 * record and the atomic counters.
 */
#pragma once
// A small MediaRenderer on the kit's device host for the remote-player tests:
// AVTransport (its TransportState evented as it is, or not at all; the
// polls GetTransportInfo and GetPositionInfo), RenderingControl and
// ConnectionManager (GetProtocolInfo), with knobs for the failures a renderer
// may show; it keeps the actions it was sent ("SetMute 1", "Play", ...).
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/DeviceHost.h"
#include "kit/Result.h"
#include "kit/Uuid.h"

namespace playertest {

// Both parts are inserted as they are, without escaping, so they must already be XML made by
// Action, Arg and Var.
inline std::string Scpd(const std::string& actions, const std::string& variables) {
  return "<?xml version=\"1.0\"?><scpd xmlns=\"urn:schemas-upnp-org:service-1-0\"><specVersion><major>1</major>"
         "<minor>0</minor></specVersion><actionList>" + actions + "</actionList><serviceStateTable>" + variables +
         "</serviceStateTable></scpd>";
}
// The variable named here ties the argument to an entry of the state table. For "out" arguments it
// also decides the answer, because the getters are filled from the state variables.
inline std::string Arg(const char* name, const char* direction, const char* variable) {
  return std::string("<argument><name>") + name + "</name><direction>" + direction +
         "</direction><relatedStateVariable>" + variable + "</relatedStateVariable></argument>";
}
inline std::string Action(const char* name, const std::string& arguments) {
  return std::string("<action><name>") + name + "</name><argumentList>" + arguments + "</argumentList></action>";
}
// The defaultValue element is written only for a non-empty value. Var("Mute", false, "boolean",
// "0") gives an unevented boolean that starts as 0, while Var("AVTransportURI", false) gives a
// string without a default. The value is dereferenced, so it must not be null.
inline std::string Var(const char* name, bool evented, const char* type = "string", const char* value = "") {
  return std::string("<stateVariable sendEvents=\"") + (evented ? "yes" : "no") + "\"><name>" + name +
         "</name><dataType>" + type + "</dataType>" + (*value ? std::string("<defaultValue>") + value +
         "</defaultValue>" : "") + "</stateVariable>";
}

class CFakeRenderer : public CDeviceHost {
public:
  // The knobs mute, transport, events, sinks and next shape the service descriptions and are read
  // in SetupServices. The others are read again at each action.
  struct Knobs {
    std::string failing;  // this action answers a SOAP fault
    std::string slow;     // this action answers after `delay`
    std::chrono::milliseconds delay{3000};
    bool mute = true;         // RenderingControl has the Mute variable
    bool transport = true;    // the device has AVTransport
    std::chrono::milliseconds playFor{0};  // a played file ends (STOPPED) after this; 0: never
    bool events = true;       // the services event their state
    std::string sinks = "http-get:*:audio/wav:*";
    std::string playState = "PLAYING";  // what Play leads to
    bool next = false;  // offers SetNextAVTransportURI, and plays that file when the current one ends
  };

  CFakeRenderer(Options options, Knobs knobs, std::string name)
      : CDeviceHost(std::move(options)), m_knobs(std::move(knobs)) {
    uuid = CUuid::Generate();
    device_type = "urn:schemas-upnp-org:device:MediaRenderer:1";
    friendly_name = std::move(name);
    manufacturer = "Vexmira Test";
    model_name = "Fake Renderer";
  }
  // The flag goes first, so that the ending thread leaves at its next 10 ms step instead of
  // playing to the end. It is joined before Stop because it still writes to the AVTransport
  // service.
  ~CFakeRenderer() override {
    m_quit = true;
    if (m_ender.joinable()) m_ender.join();
    Stop();
  }
  // Counts failing and delayed actions too, since it goes up before either knob is looked at.
  std::atomic<int> actions{0};
  // Returns a copy made under the lock, so the caller can walk it while further actions arrive.
  std::vector<std::string> Received() {
    std::lock_guard lock(m_receivedLock);
    return m_received;
  }
  // Compares the whole recorded text. SetMute is recorded with its value, so Count("SetMute 1")
  // finds it and Count("SetMute") gives 0.
  int Count(const std::string& action) {
    int count = 0;
    for (const std::string& entry : Received()) count += entry == action;
    return count;
  }
  // Sets an AVTransport state variable (evented when the knob says so).
  void SetTransport(const char* name, const std::string& value) {
    // Without the transport knob there is no such service, and the call does nothing.
    if (CUpnpService* transport = FindServiceByType("urn:schemas-upnp-org:service:AVTransport:1"))
      transport->SetStateVariable(name, value);
  }
  // Events RenderingControl's Mute of the Master channel ("1", "true", ...).
  void SetMute(const std::string& value) {
    // Only LastChange is written: the Mute variable keeps its value and no action is recorded, as
    // if the mute had been changed at the device itself.
    if (CUpnpService* control = FindServiceByType("urn:schemas-upnp-org:service:RenderingControl:1"))
      control->SetStateVariable("LastChange", "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/RCS/\"><InstanceID "
                                              "val=\"0\"><Mute channel=\"Master\" val=\"" + value +
                                              "\"/></InstanceID></Event>");
  }

protected:
  // Adds the services one after the other and returns the first error, leaving out those that
  // would follow.
  int SetupServices() override {
    const std::string id = Arg("InstanceID", "in", "A_ARG_TYPE_InstanceID");
    // Decides the sendEvents mark of TransportState, CurrentTrackURI, LastChange and
    // SinkProtocolInfo; the other variables are unevented in any case.
    const bool events = m_knobs.events;
    if (m_knobs.transport) {
      // The "next" knob only adds or leaves out the action. The variable NextAVTransportURI is
      // declared either way, because the ending thread reads it after every file.
      const std::string scpd = Scpd(
          Action("SetAVTransportURI", id + Arg("CurrentURI", "in", "AVTransportURI") +
                                          Arg("CurrentURIMetaData", "in", "AVTransportURIMetaData")) +
              Action("Play", id + Arg("Speed", "in", "TransportPlaySpeed")) + Action("Pause", id) +
              Action("Stop", id) +
              Action("GetCurrentTransportActions", id + Arg("Actions", "out", "CurrentTransportActions")) +
              Action("GetTransportInfo", id + Arg("CurrentTransportState", "out", "TransportState") +
                                             Arg("CurrentTransportStatus", "out", "TransportStatus") +
                                             Arg("CurrentSpeed", "out", "TransportPlaySpeed")) +
              Action("GetPositionInfo", id + Arg("TrackURI", "out", "AVTransportURI") +
                                            Arg("TrackDuration", "out", "CurrentTrackDuration") +
                                            Arg("RelTime", "out", "RelativeTimePosition")) +
              (m_knobs.next ? Action("SetNextAVTransportURI", id + Arg("NextURI", "in", "NextAVTransportURI") +
                                                                  Arg("NextURIMetaData", "in", "NextAVTransportURIMetaData"))
                            : std::string()),
          Var("TransportState", events, "string", "NO_MEDIA_PRESENT") + Var("A_ARG_TYPE_InstanceID", false, "ui4") +
              Var("TransportStatus", false, "string", "OK") + Var("AVTransportURI", false) +
              Var("AVTransportURIMetaData", false) + Var("TransportPlaySpeed", false, "string", "1") +
              Var("CurrentTrackDuration", false, "string", "0:00:00") +
              Var("RelativeTimePosition", false, "string", "0:00:00") +
              Var("CurrentTransportActions", false, "string", "Play,Stop") + Var("CurrentTrackURI", events) +
              Var("NextAVTransportURI", false) + Var("NextAVTransportURIMetaData", false));
      if (int r = Add("urn:schemas-upnp-org:service:AVTransport:1", "urn:upnp-org:serviceId:AVTransport",
                      "AVTransport", scpd);
          r != KIT_SUCCESS)
        return r;
    }
    // Without the mute knob the Mute variable is missing from the description, but the SetMute
    // action stays.
    const std::string rc = Scpd(
        Action("SetMute", id + Arg("Channel", "in", "A_ARG_TYPE_Channel") + Arg("DesiredMute", "in", "A_ARG_TYPE_Bool")),
        Var("A_ARG_TYPE_InstanceID", false, "ui4") + Var("A_ARG_TYPE_Channel", false) +
            Var("A_ARG_TYPE_Bool", false, "boolean") + (m_knobs.mute ? Var("Mute", false, "boolean", "0") : "") +
            Var("LastChange", events));
    if (int r = Add("urn:schemas-upnp-org:service:RenderingControl:1", "urn:upnp-org:serviceId:RenderingControl",
                    "RenderingControl", rc);
        r != KIT_SUCCESS)
      return r;
    // The sinks become the default of SinkProtocolInfo, which is where GetProtocolInfo takes its
    // Sink answer from.
    const std::string cm =
        Scpd(Action("GetProtocolInfo", Arg("Source", "out", "SourceProtocolInfo") + Arg("Sink", "out", "SinkProtocolInfo")),
             Var("SourceProtocolInfo", false) + Var("SinkProtocolInfo", events, "string", m_knobs.sinks.c_str()));
    return Add("urn:schemas-upnp-org:service:ConnectionManager:1", "urn:upnp-org:serviceId:ConnectionManager",
               "ConnectionManager", cm);
  }
  // The order of the steps matters: an action is recorded first, then delayed, then failed, and
  // only after that does it change any state. A test can thus find a failing Play in the record
  // while TransportState is untouched. Actions without a branch of their own, such as SetMute,
  // succeed without changing a variable.
  int OnAction(CSoapAction& action, const CHttpRequest&) override {
    ++actions;
    {
      // The lock covers the recording alone; held during the delay below, it would block Received
      // for the whole time.
      std::lock_guard lock(m_receivedLock);
      m_received.push_back(action.Name() == "SetMute" ? "SetMute " + action.GetArgumentValue("DesiredMute")
                                                      : action.Name());
    }
    if (action.Name() == m_knobs.slow)
      std::this_thread::sleep_for(m_knobs.delay);
    if (action.Name() == m_knobs.failing)
      return KIT_FAILURE;
    CUpnpService* transport = FindServiceByType("urn:schemas-upnp-org:service:AVTransport:1");
    if (transport && action.Name() == "Play") {
      // The state is set before the timer starts, because the thread ends a file only if it finds
      // PLAYING. With another playState the file does not end by itself.
      transport->SetStateVariable("TransportState", m_knobs.playState);
      if (m_knobs.playFor.count() > 0) EndAfter(*transport, m_knobs.playFor);
    }
    else if (transport && action.Name() == "Pause")
      transport->SetStateVariable("TransportState", "PAUSED_PLAYBACK");
    else if (transport && action.Name() == "Stop")
      transport->SetStateVariable("TransportState", "STOPPED");
    else if (transport && action.Name() == "SetAVTransportURI") {
      // Both variables get the address: AVTransportURI answers the TrackURI of GetPositionInfo,
      // and CurrentTrackURI is the one that can be evented. TransportState stays as it was until
      // Play.
      transport->SetStateVariable("AVTransportURI", action.GetArgumentValue("CurrentURI"));
      transport->SetStateVariable("CurrentTrackURI", action.GetArgumentValue("CurrentURI"));
    } else if (transport && action.Name() == "SetNextAVTransportURI") {
      // The address is only kept here; the ending thread takes it up when the current file is
      // over.
      transport->SetStateVariable("NextAVTransportURI", action.GetArgumentValue("NextURI"));
    }
    else if (transport && (action.Name() == "GetCurrentTransportActions" || action.Name() == "GetTransportInfo" ||
                           action.Name() == "GetPositionInfo"))
      action.SetOutArgumentsFromStateVariables(*transport);
    else if (action.Name() == "GetProtocolInfo")
      if (CUpnpService* manager = FindServiceByType("urn:schemas-upnp-org:service:ConnectionManager:1"))
        action.SetOutArgumentsFromStateVariables(*manager);
    return KIT_SUCCESS;
  }

private:
  // The file ends after `length` unless another Play came meanwhile (bounded by the test's life).
  void EndAfter(CUpnpService& transport, std::chrono::milliseconds length) {
    // The number marks this Play as the latest one. It has to go up before the join, since the
    // older thread compares it with its own number to see that it has been replaced.
    const int play = ++m_plays;
    // The older thread looks at the number only after its first file's time, so this can wait for
    // the rest of it. With 500 ms and a second Play after 200 ms, the wait is about 300 ms, and
    // the new time starts after that.
    if (m_ender.joinable()) m_ender.join();
    m_ender = std::thread([this, &transport, length, play] {
      for (auto end = std::chrono::steady_clock::now() + length; std::chrono::steady_clock::now() < end;)
        if (m_quit) return;
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::string state, next;
      // A pause, a stop or a newer Play in the meantime means this thread has nothing left to end.
      if (m_plays != play || !transport.GetStateVariableValue("TransportState", state) || state != "PLAYING")
        return;
      if (transport.GetStateVariableValue("NextAVTransportURI", next) && !next.empty()) {
        // On to the file handed over, still playing; it ends after the same time.
        transport.SetStateVariable("NextAVTransportURI", "");
        // TransportState is left alone during the change, so no STOPPED shows between the two
        // files. With a playFor of 500 ms, STOPPED comes after about 500 ms for one file and about
        // 1000 ms with a next one. There is one such change for each Play.
        transport.SetStateVariable("AVTransportURI", next);
        transport.SetStateVariable("CurrentTrackURI", next);
        for (auto end = std::chrono::steady_clock::now() + length; std::chrono::steady_clock::now() < end;)
          if (m_quit || m_plays != play) return;
          else std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      transport.SetStateVariable("TransportState", "STOPPED");
    });
  }
  std::mutex m_receivedLock;
  std::vector<std::string> m_received;
  std::atomic<bool> m_quit{false};
  // Counts the Plays that started a timer; a thread whose number is no longer the current one
  // gives up.
  std::atomic<int> m_plays{0};
  // At most one ending thread exists, because EndAfter joins the old one before it starts another.
  std::thread m_ender;
  int Add(const char* type, const char* id, const char* name, const std::string& scpd) {
    return AddHostedService(std::make_unique<CUpnpService>(type, id, name), scpd);
  }
  Knobs m_knobs;
};

}  // namespace playertest
