#pragma once
// The media renderers on the network now, as the media controller lists them
// (its order gives the "Play To Device" positions). The remote player's media
// controller implements it. GUI thread.
#include <string>
#include <vector>

struct CRendererEntry {
  std::string friendlyName;  // UTF-8
  std::string urlBaseHost;   // host of the renderer's URL base; may be empty
  std::string udn;
};

class IRendererSource {
public:
  virtual ~IRendererSource() = default;
  virtual std::vector<CRendererEntry> GetMediaRenderers() = 0;
};
