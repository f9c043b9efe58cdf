#pragma once
// The main library file's schema as data: every CREATE statement of a new file,
// in the order it is run. Creation walks Tables(), then Triggers(), then
// Indexes(); migrations look single definitions up by name.
#include <span>
#include <string_view>

struct SSchemaObject {
  std::string_view name;
  const char* sql;  // NUL-terminated
};

class CMainSchema {
public:
  static constexpr int kVersion = 144;
  static constexpr const char* kFileName = "VexmiraMediaMain.vxm";

  static std::span<const SSchemaObject> Tables();
  static std::span<const SSchemaObject> Triggers();
  static std::span<const SSchemaObject> Indexes();
  // The definition of a table, trigger or index by its name; null when unknown.
  static const SSchemaObject* Find(std::string_view name);

  // The default rows of a new file.
  static constexpr const char* kInsertConfig =
      "INSERT INTO Config (Version,Logging,ServerName,ServerPort,TranscodingMaxSize,TranscodingMaxAge) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6)";
  static constexpr const char* kDefaultServerName = "Vexmira Media";
  static constexpr int kDefaultServerPort = 53180;
  static constexpr int kDefaultTranscodingMaxSize = 80;
  static constexpr const char* kInsertTotals = "INSERT INTO Totals VALUES(0, 0, 0, 0, 0, 0)";
};
