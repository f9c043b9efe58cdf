/*
 * Offers a ContentDirectory service with the single action Browse and answers it without any
 * stored library. SetupServices describes the action and its variables to the host, and OnAction
 * then builds the item from the ObjectID of the request alone. Since nothing is kept between
 * requests, the same id gives the same answer each time.
 */
#pragma once
// A MediaServer of our kit that answers a BrowseMetadata of any object id
// with one WAV item of that id, its URL named after it (for the remote
// player's queue walks).
#include <string>

#include "FakeRenderer.h"
#include "kit/Didl.h"

namespace playertest {

class CFakeMediaServer : public CDeviceHost {
public:
  // A fresh UUID for each object keeps two servers in one test apart.
  explicit CFakeMediaServer(Options options) : CDeviceHost(std::move(options)) {
    uuid = CUuid::Generate();
    device_type = "urn:schemas-upnp-org:device:MediaServer:1";
    friendly_name = "Fake Server";
    manufacturer = "Vexmira Test";
    model_name = "Fake Server";
  }
  // Stopping has to happen here, while the object still has its OnAction; in the base destructor a
  // virtual call would no longer reach it.
  ~CFakeMediaServer() override { Stop(); }

protected:
  int SetupServices() override {
    // Each argument names a state variable, and each of those names needs its entry in the
    // variable table below. A new argument with a new type therefore takes two edits.
    const std::string scpd = Scpd(
        Action("Browse", Arg("ObjectID", "in", "A_ARG_TYPE_ObjectID") + Arg("BrowseFlag", "in", "A_ARG_TYPE_BrowseFlag") +
                             Arg("Filter", "in", "A_ARG_TYPE_Filter") + Arg("StartingIndex", "in", "A_ARG_TYPE_Index") +
                             Arg("RequestedCount", "in", "A_ARG_TYPE_Count") +
                             Arg("SortCriteria", "in", "A_ARG_TYPE_SortCriteria") +
                             Arg("Result", "out", "A_ARG_TYPE_Result") + Arg("NumberReturned", "out", "A_ARG_TYPE_Count") +
                             Arg("TotalMatches", "out", "A_ARG_TYPE_Count") + Arg("UpdateID", "out", "A_ARG_TYPE_UpdateID")),
        Var("A_ARG_TYPE_ObjectID", false) + Var("A_ARG_TYPE_BrowseFlag", false) + Var("A_ARG_TYPE_Filter", false) +
            Var("A_ARG_TYPE_Index", false, "ui4") + Var("A_ARG_TYPE_Count", false, "ui4") +
            Var("A_ARG_TYPE_SortCriteria", false) + Var("A_ARG_TYPE_Result", false) +
            Var("A_ARG_TYPE_UpdateID", false, "ui4") + Var("SystemUpdateID", true, "ui4", "0"));
    return AddHostedService(std::make_unique<CUpnpService>("urn:schemas-upnp-org:service:ContentDirectory:1",
                                                           "urn:upnp-org:serviceId:ContentDirectory",
                                                           "ContentDirectory"),
                            scpd);
  }
  // The browse flag, filter and paging arguments are not read: an ObjectID of "42" gives an item
  // with id 42 and a URL ending in "42.wav", whatever else was asked.
  int OnAction(CSoapAction& action, const CHttpRequest&) override {
    if (action.Name() != "Browse") return KIT_FAILURE;
    std::string didl = std::string("<DIDL-Lite") + CDidl::kNamespaces + "><item id=\"";
    // The id comes from the client and lands inside XML, so a quote or an ampersand in it has to
    // be escaped here and again in the URL.
    CDidl::Escape(didl, action.GetArgumentValue("ObjectID"));
    didl += "\" parentID=\"0\" restricted=\"1\"><dc:title>Tone</dc:title><upnp:class>object.item.audioItem</upnp:class>"
            "<res protocolInfo=\"http-get:*:audio/wav:*\">http://127.0.0.1:9/";
    CDidl::Escape(didl, action.GetArgumentValue("ObjectID"));
    didl += ".wav</res></item></DIDL-Lite>";
    action.SetArgumentValue("Result", didl);
    // Returned and total counts agree, which tells a paging client that nothing is left to fetch.
    action.SetArgumentValue("NumberReturned", "1");
    action.SetArgumentValue("TotalMatches", "1");
    action.SetArgumentValue("UpdateID", "0");
    return KIT_SUCCESS;
  }
};

}  // namespace playertest
