#pragma once
// One external subtitle resource the server offers with a file.
#include <cstdint>
#include <string>
#include <utility>

class CExternalSubtitleURL {
public:
  CExternalSubtitleURL(std::string url, int32_t kind) : URL(std::move(url)), Kind(kind) {}

  std::string URL;
  int32_t Kind = 0;  // the ExternalType of the subtitle's side file
};
