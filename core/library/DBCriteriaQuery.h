#pragma once
// The pieces of one SQL text under construction for a dynamic folder: the
// condition (or ORDER BY clause) and the joins it needs. Owned by its user.
#include <string>

class CDBCriteriaQuery {
public:
  std::string Text = " ";          // the condition being built, or the ORDER BY clause
  bool JoinFileStreams = false;    // the statement must join FileStreams
  bool JoinMetadata = false;       // ... MetadataToFiles and Metadata
  bool JoinFilesToFolders = false; // ... the folder's FilesToFolders rows
  std::string Condition = " ";     // extra condition an ORDER BY needs, else one blank
};
