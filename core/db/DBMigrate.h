#pragma once
// Brings a main library file of schema version 100 to 143 up to the current
// version, one step per version. Each step runs with its version update in one
// immediate transaction, so a step that fails leaves the file at the version
// it had, unchanged, and the log names that version.
class CDB;

class CDBMigrate {
public:
  // Runs the steps from `version` on the open connection `db` (the version
  // check of its first open, under the main lock). True when the file reached
  // the current version; false after "Failed to upgrade from version: %d".
  static bool Run(CDB& db, int version);

private:
  // Runs the statements of step `version`; false when the step failed.
  static bool RunStep(CDB& db, int version);
  // Step 102: the default folders of the old tree get their title codes in
  // Path. Statements that fail are passed over.
  static void SetTitleCodes(CDB& db);
};
