#pragma once
// A service's description (SCPD): its actions with their arguments and its
// state variables, parsed from the document text.
#include <string>
#include <vector>

struct CActionArgument {
  std::string name;
  bool out = false;
  std::string related;  // related state variable
};

struct CActionDescription {
  std::string name;
  std::vector<CActionArgument> arguments;  // document order
  // Names compare without regard to case.
  const CActionArgument* FindArgument(const std::string& name) const;
};

struct CStateVariableDescription {
  std::string name;
  std::string type = "string";  // ui4, i4, boolean, string, bin.base64, ...
  bool evented = false;
  std::vector<std::string> allowed;  // allowed value list (empty: any)
  std::string default_value;
  bool has_range = false;
  long long minimum = 0, maximum = 0;
  // True when `value` fits the type, allowed list and range.
  bool Validate(const std::string& value) const;
};

class CServiceDescription {
public:
  // Parses an SCPD document; KIT_SUCCESS or KIT_ERROR_INVALID_SYNTAX.
  int Parse(const std::string& xml);
  // Action names compare without case, variable names exactly.
  const CActionDescription* FindAction(const std::string& name) const;
  const CStateVariableDescription* FindStateVariable(const std::string& name) const;
  const std::vector<CActionDescription>& Actions() const { return m_actions; }
  const std::vector<CStateVariableDescription>& StateVariables() const { return m_variables; }
  // The document as given to Parse.
  const std::string& Text() const { return m_text; }

private:
  std::string m_text;
  std::vector<CActionDescription> m_actions;
  std::vector<CStateVariableDescription> m_variables;
};
