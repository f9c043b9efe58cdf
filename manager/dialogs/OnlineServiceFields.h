#pragma once
// The settings of the online services as the options show them, in page
// order: the setting's name in the OnlineSettings table, its label and
// whether it is a secret (a key: shown masked, never logged). GUI thread.
#include <QString>

#include <span>

struct COnlineServiceField {
  const char* name;
  int label;  // string-table text, ending in ':'
  bool secret;
};

std::span<const COnlineServiceField> OnlineServiceFields();
// The label of setting `name` without its ':'; the name itself when unknown.
QString OnlineServiceName(const char* name);
