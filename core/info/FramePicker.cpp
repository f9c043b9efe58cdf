#include "core/info/FramePicker.h"

#include "core/info/FrameRows.h"

void CFramePicker::Add(CFrameRows& rows) {
  if (Full()) return;
  Histogram histogram{};
  m_row.resize(static_cast<size_t>(rows.Width()) * 3);
  for (int y = 0; y < rows.Height(); ++y) {
    rows.Row(y, m_row.data());
    for (size_t i = 0; i < m_row.size(); i += 3) {
      ++histogram[m_row[i]];
      ++histogram[256 + m_row[i + 1]];
      ++histogram[512 + m_row[i + 2]];
    }
  }
  m_histograms.push_back(histogram);
}

int CFramePicker::Best() const {
  if (m_histograms.empty()) return -1;
  std::array<double, 3 * 256> mean{};
  for (size_t bin = 0; bin < mean.size(); ++bin) {
    for (const Histogram& histogram : m_histograms) mean[bin] += histogram[bin];
    mean[bin] /= static_cast<double>(m_histograms.size());
  }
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
