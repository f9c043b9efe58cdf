#pragma once
// The helper file's schema as data: the CREATE statements of a new file in the
// order they run, its default rows, and the migration steps from the oldest
// known version. Rows are read by position, so column order is binding.
#include <span>
#include <string_view>

#include "core/db/MainSchema.h"

// One action of a migration step.
enum class EHelperMigration {
  Statement,     // run `text`; a statement that does not prepare is skipped
  CreateTable,   // create table `text` as a new file has it; must succeed
  OnlineStatus,  // insert the OnlineQueueStatus row of source `source` with now
};

struct SHelperMigrationAction {
  int version;  // the step: runs when the file is at this version
  EHelperMigration kind;
  const char* text;
  int source;
};

class CHelperSchema {
public:
  static constexpr int kVersion = 144;
  static constexpr int kOldestVersion = 100;

  static std::span<const SSchemaObject> Tables();
  static std::span<const SSchemaObject> Indexes();
  // A table's definition by name; null when unknown.
  static const SSchemaObject* FindTable(std::string_view name);
  // Every action of every step, by ascending version.
  static std::span<const SHelperMigrationAction> MigrationActions();

  // Config row of a new file: the first six columns are bound, the rest stay NULL.
  static constexpr const char* kInsertConfig =
      "INSERT INTO Config VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
  // (source, LastSent as an OLE date).
  static constexpr const char* kInsertOnlineStatus = "INSERT INTO OnlineQueueStatus VALUES(?1, ?2)";
  // Sources that a new file paces.
  static constexpr int kPacedSources[] = {2, 5};
};
