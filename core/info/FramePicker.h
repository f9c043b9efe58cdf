#pragma once
// The choice of a thumbnail among consecutive video frames: each frame's
// histogram of its red, green and blue values (256 bins each) is kept, and
// the frame whose histogram is closest to the mean of all (least sum of
// squared differences; the earliest among equals) is the one shown. At most
// kFrames frames are looked at. The frames are kept as pictures reduced by a
// whole factor (each pixel the mean of a factor x factor square), so that
// the one shown need not be decoded again, while they fit the byte budget
// (in memory lent by the caller, or the picker's own); those of 8-bit planar
// YUV stay in YUV until one is shown.
// One thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/info/FrameRows.h"

class CFramePicker {
public:
  static constexpr int kFrames = 100;
  using Histogram = std::array<uint32_t, 3 * 256>;
  struct SPicture {
    int width = 0, height = 0;
    const uint8_t* pixels = nullptr;  // rows top down, R, G, B (or planes of Y, U, V with terms)
    std::shared_ptr<const CFrameRows::STerms> terms;  // null: R, G, B
    // Row `y` as `width` R, G, B triples into `rgb`.
    void Row(int y, uint8_t* rgb) const;
  };

  // `keep`: memory of `keepBytes` for the pictures, outliving the picker; null: the picker's own.
  CFramePicker(int factor, size_t keepBytes, uint8_t* keep = nullptr)
      : m_factor(factor < 1 ? 1 : factor), m_keepBytes(keepBytes), m_keep(keep) {}
  // The frame's histogram and its reduced picture. Ignored when full.
  void Add(CFrameRows& rows);
  int Count() const { return static_cast<int>(m_histograms.size()); }
  bool Full() const { return Count() >= kFrames; }
  // The index (from 0, in the order added) of the frame shown; -1 when none was added.
  int Best() const;
  // The reduced picture of frame `index`; null when it was not kept.
  const SPicture* Picture(int index) const;

private:
  const int m_factor;
  const size_t m_keepBytes;
  size_t m_keptBytes = 0;
  uint8_t* m_keep;
  std::unique_ptr<uint8_t[]> m_ownKeep;
  std::vector<Histogram> m_histograms;
  std::vector<SPicture> m_pictures;  // of the first frames, while they fit
  std::shared_ptr<const CFrameRows::STerms> m_terms;  // the last frame's, shared while the same
};
