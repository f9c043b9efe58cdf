#pragma once
// The choice of a thumbnail among consecutive video frames: each frame's
// histogram of its red, green and blue values (256 bins each) is kept, and
// the frame whose histogram is closest to the mean of all (least sum of
// squared differences; the earliest among equals) is the one shown. At most
// kFrames frames are looked at. One thread.
#include <array>
#include <cstdint>
#include <vector>

class CFrameRows;

class CFramePicker {
public:
  static constexpr int kFrames = 100;
  using Histogram = std::array<uint32_t, 3 * 256>;

  // Reads every row of `rows` once into the frame's histogram. Ignored when full.
  void Add(CFrameRows& rows);
  int Count() const { return static_cast<int>(m_histograms.size()); }
  bool Full() const { return Count() >= kFrames; }
  // The index (from 0, in the order added) of the frame shown; -1 when none was added.
  int Best() const;

private:
  std::vector<Histogram> m_histograms;
  std::vector<uint8_t> m_row;
};
