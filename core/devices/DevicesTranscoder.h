#pragma once
// A conversion program of the device-definition file and its name tables.
#include <map>
#include <string>

class CDevicesTranscoder {
public:
  std::string Id;       // "ffmpeg"
  std::string Command;  // template with ?EXEPATH, ?INPATH, ?PARAMS, ?OUTPATH
  bool Default = false;
  std::map<std::string, std::string> Codecs;      // codec name -> program's codec name
  std::map<std::string, std::string> Formats;     // container -> program's container
  std::map<std::string, std::string> Additional;  // codec name -> extra options
};
