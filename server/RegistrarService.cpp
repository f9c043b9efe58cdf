/*
 * Supplies the registrar service in three separate pieces: its description text, a new service
 * object and the first values of its evented counters. No state is kept here, so whoever creates
 * the service has to bring the pieces together. The variable names tie them to each other and must
 * be spelled alike in the description and in the initial values.
 */
#include "server/RegistrarService.h"

namespace {

// Both macros rely on the compiler joining adjacent string literals, so their arguments must be
// literals; a constant or variable would not compile.
#define VXM_REG_ARG(name, dir, var) \
  "<argument><name>" name "</name><direction>" dir "</direction><relatedStateVariable>" var \
  "</relatedStateVariable></argument>"
#define VXM_REG_VAR(events, name, type) \
  "<stateVariable sendEvents=\"" events "\"><name>" name "</name><dataType>" type "</dataType></stateVariable>"

// Each argument names a related state variable, which must also appear in the table at the end.
// DeviceID, for example, points to A_ARG_TYPE_DeviceID. Variables marked "yes" send events, while
// the A_ARG_TYPE ones only give arguments their types.
constexpr const char* kScpd =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\"><specVersion><major>1</major><minor>0</minor></specVersion>"
    "<actionList>"
    "<action><name>IsAuthorized</name><argumentList>" VXM_REG_ARG("DeviceID", "in", "A_ARG_TYPE_DeviceID")
        VXM_REG_ARG("Result", "out", "A_ARG_TYPE_Result") "</argumentList></action>"
    "<action><name>RegisterDevice</name><argumentList>"
        VXM_REG_ARG("RegistrationReqMsg", "in", "A_ARG_TYPE_RegistrationReqMsg")
        VXM_REG_ARG("RegistrationRespMsg", "out", "A_ARG_TYPE_RegistrationRespMsg") "</argumentList></action>"
    "<action><name>IsValidated</name><argumentList>" VXM_REG_ARG("DeviceID", "in", "A_ARG_TYPE_DeviceID")
        VXM_REG_ARG("Result", "out", "A_ARG_TYPE_Result") "</argumentList></action>"
    "</actionList><serviceStateTable>"
    VXM_REG_VAR("no", "A_ARG_TYPE_DeviceID", "string")
    VXM_REG_VAR("no", "A_ARG_TYPE_Result", "int")
    VXM_REG_VAR("no", "A_ARG_TYPE_RegistrationReqMsg", "bin.base64")
    VXM_REG_VAR("no", "A_ARG_TYPE_RegistrationRespMsg", "bin.base64")
    VXM_REG_VAR("yes", "AuthorizationGrantedUpdateID", "ui4")
    VXM_REG_VAR("yes", "AuthorizationDeniedUpdateID", "ui4")
    VXM_REG_VAR("yes", "ValidationSucceededUpdateID", "ui4")
    VXM_REG_VAR("yes", "ValidationRevokedUpdateID", "ui4")
    "</serviceStateTable></scpd>";

}  // namespace

const char* CRegistrarService::Scpd() { return kScpd; }

std::unique_ptr<CUpnpService> CRegistrarService::Create() {
  // Ownership passes to the caller. Only the type, the id and the name are given here; neither the
  // description nor the counter values are applied.
  return std::make_unique<CUpnpService>(kType, kId, "X_MS_MediaReceiverRegistrar");
}

void CRegistrarService::SetInitialValues(CUpnpService& service) {
  static constexpr const char* kValues[][2] = {{"AuthorizationGrantedUpdateID", "1"},
                                               {"AuthorizationDeniedUpdateID", "1"},
                                               {"ValidationSucceededUpdateID", "0"},
                                               {"ValidationRevokedUpdateID", "0"}};
  // The two authorization counters start at 1 and the two validation counters at 0, passed as text
  // like other state variable values.
  for (const auto& [name, value] : kValues) service.SetStateVariable(name, value);
}
