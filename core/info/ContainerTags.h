#pragma once
// A container's tags as FFmpeg lists them (key and non-empty value, in its
// order): what the probe that adds a file read, kept for the processing of
// the file that follows.
#include <string>
#include <utility>
#include <vector>

using ContainerTags = std::vector<std::pair<std::string, std::string>>;
