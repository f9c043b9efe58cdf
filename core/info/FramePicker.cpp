/*
 * Add turns each frame into a colour histogram and, while the byte budget lasts, a reduced picture
 * stored behind the earlier ones. Best weighs the histograms alone, so a frame without a picture
 * can win; Picture then returns null for it.
 */
#include "core/info/FramePicker.h"

#include <cstring>

void CFramePicker::Add(CFrameRows& rows) {
  if (Full()) return;
  Histogram histogram{};
  rows.CountColours(histogram);
  const size_t bytes = static_cast<size_t>(rows.Width() / m_factor) * static_cast<size_t>(rows.Height() / m_factor) * 3;
  // After one frame is not kept, no later one is, even if it would fit: an index must name the
  // same frame in both vectors.
  const bool keep = m_pictures.size() == m_histograms.size() && bytes > 0 && m_keptBytes + bytes <= m_keepBytes;
  m_histograms.push_back(histogram);
  if (!keep) return;
  if (!m_keep) {
    m_ownKeep.reset(new uint8_t[m_keepBytes]);
    m_keep = m_ownKeep.get();
  }
  SPicture picture;
  uint8_t* pixels = m_keep + m_keptBytes;
  bool yuv = false;
  rows.Reduce(m_factor, picture.width, picture.height, pixels, yuv);
  picture.pixels = pixels;
  if (yuv) {
    if (!m_terms || !(*m_terms == rows.Terms())) m_terms = std::make_shared<const CFrameRows::STerms>(rows.Terms());
    picture.terms = m_terms;
  }
  m_keptBytes += bytes;
  m_pictures.push_back(std::move(picture));
}

void CFramePicker::SPicture::Row(int y, uint8_t* rgb) const {
  const size_t line = static_cast<size_t>(width);
  if (!terms) {
    std::memcpy(rgb, pixels + 3 * line * static_cast<size_t>(y), 3 * line);
    return;
  }
  // The planes are equally large and follow one another, so a pixel's second and third values lie
  // `area` and 2 * `area` bytes after its first.
  const size_t area = line * static_cast<size_t>(height);
  const uint8_t* luma = pixels + line * static_cast<size_t>(y);
  for (size_t x = 0; x < line; ++x, rgb += 3) terms->ToRgb(luma[x], luma[x + area], luma[x + 2 * area], rgb);
}

int CFramePicker::Best() const {
  if (m_histograms.empty()) return -1;
  std::array<double, 3 * 256> mean{};
  for (size_t bin = 0; bin < mean.size(); ++bin) {
    for (const Histogram& histogram : m_histograms) mean[bin] += histogram[bin];
    mean[bin] /= static_cast<double>(m_histograms.size());
  }
  // With one bin counting 0, 6 and 3 in three frames, the mean is 3, the sums are 9, 9 and 0, and
  // index 2 wins.
  int best = 0;
  double least = 0;
  for (size_t i = 0; i < m_histograms.size(); ++i) {
    double sum = 0;
    for (size_t bin = 0; bin < mean.size(); ++bin) {
      const double difference = mean[bin] - m_histograms[i][bin];
      sum += difference * difference;
    }
    if (i == 0 || sum < least) {
      best = static_cast<int>(i);
      least = sum;
    }
  }
  return best;
}

// The pointer leads into m_pictures, so a later Add may invalidate it.
const CFramePicker::SPicture* CFramePicker::Picture(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_pictures.size() ? &m_pictures[static_cast<size_t>(index)]
                                                                      : nullptr;
}
