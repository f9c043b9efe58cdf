#pragma once
// The fixed texts of the media server's services: the SCPD documents of the
// ContentDirectory and ConnectionManager, the search and sort capabilities
// and the source protocol list.
#include <string>

class CServiceDescriptions {
public:
  static const char* ContentDirectoryScpd();
  static const char* ConnectionManagerScpd();
  static const char* SearchCapabilities();
  static const char* SortCapabilities();
  // The 120 entries joined by commas.
  static std::string SourceProtocolInfo();
};
