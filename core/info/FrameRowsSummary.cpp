// The histogram and the reduced picture of a frame, for the choice of a thumbnail.
#include <algorithm>
#include <cstring>

#include "core/info/FrameClamp.h"
#include "core/info/FrameRows.h"

using vxm::frames::Clamp;

namespace {

// Adds the sums of `count` runs of `span` bytes from `at` to `to`; spans of
// one and two, the usual ones, without an inner loop.
void AddSpans(const uint8_t* at, int span, int count, uint32_t* to) {
  if (span == 1) {
    for (int x = 0; x < count; ++x) to[x] += at[x];
  } else if (span == 2) {
    for (int x = 0; x < count; ++x) to[x] += static_cast<uint32_t>(at[2 * x] + at[2 * x + 1]);
  } else {
    for (int x = 0; x < count; ++x, at += span) {
      uint32_t sum = 0;
      for (int i = 0; i < span; ++i) sum += at[i];
      to[x] += sum;
    }
  }
}

}  // namespace

void CFrameRows::STerms::ToRgb(int y, int u, int v, uint8_t* rgb) const {
  const int term = luma[static_cast<size_t>(y)];
  const SChroma cb = this->u[static_cast<size_t>(u)], cr = this->v[static_cast<size_t>(v)];
  const int red = cr.first, green = cb.first + cr.second, blue = cb.second;
  rgb[0] = Clamp(term + red);
  rgb[1] = Clamp(term + green);
  rgb[2] = Clamp(term + blue);
}

void CFrameRows::CountColours(std::array<uint32_t, 768>& histogram) {
  const bool half = static_cast<int64_t>(m_width) * m_height >= kHalfCountPixels;
  if (m_planar && !m_interlaced) {
    if (half)
      CountPlanarHalf(histogram);
    else
      CountPlanarColours(histogram);
    return;
  }
  std::vector<uint8_t> row(static_cast<size_t>(m_width) * 3);
  uint32_t* bins = histogram.data();
  const size_t step = half ? 6 : 3;
  for (int y = 0; y < m_height; ++y) {
    Row(y, row.data());
    for (size_t i = 0; i < row.size(); i += step) {
      ++bins[row[i]];
      ++bins[256 + row[i + 1]];
      ++bins[512 + row[i + 2]];
    }
  }
}

// Counts go into bins by the unclamped sum (the index kClamp would take),
// folded into the 256 values at the end. A chroma sample's terms are taken
// once for the pixels it covers (two lines at a time when chroma is halved
// down, a pair when it is halved across), and the pixels of a run of squares
// of one luma and chroma, common in flat areas, count once by their number.
// Pixels side by side count into separate sets of bins, so that runs of one
// colour do not wait on the same counters. Values go into locals before any
// count: as far as the compiler knows, a count may change any byte it reads.
namespace {

constexpr size_t kBins = vxm::frames::kClamp.size();
constexpr size_t kSet = 3 * kBins;

void Count(uint32_t* set, int term, int red, int green, int blue, uint32_t n = 1) {
  constexpr int kShift = vxm::frames::kUnitShift;
  set[static_cast<uint32_t>(term + red) >> kShift] += n;
  set[kBins + (static_cast<uint32_t>(term + green) >> kShift)] += n;
  set[2 * kBins + (static_cast<uint32_t>(term + blue) >> kShift)] += n;
}

// The `pairs` pixel pairs of one line (`top`) or two (`bottom` too) that
// share the chroma samples `u` and `v`, into the two sets from `bins`.
void CountPairs(const CFrameRows::STerms& terms, const uint8_t* top, const uint8_t* bottom, const uint8_t* u,
                const uint8_t* v, int pairs, int lines, uint32_t* bins) {
  const uint32_t square = static_cast<uint32_t>(2 * lines);
  // A run of squares of one luma and chroma counts once, when it ends.
  uint32_t runKey = 0, run = 0;
  int runTerm = 0, runRed = 0, runGreen = 0, runBlue = 0;
  for (int pair = 0; pair < pairs; ++pair) {
    const uint8_t l0 = top[2 * pair], l1 = top[2 * pair + 1], l2 = bottom[2 * pair], l3 = bottom[2 * pair + 1];
    const CFrameRows::SChroma b = terms.u[u[pair]], r = terms.v[v[pair]];
    const int red = r.first, green = b.first + r.second, blue = b.second;
    if (l0 == l1 && l0 == l2 && l0 == l3) {
      const uint32_t key = 1u << 24 | static_cast<uint32_t>(l0) | static_cast<uint32_t>(u[pair]) << 8 |
                           static_cast<uint32_t>(v[pair]) << 16;
      if (key == runKey) {
        run += square;
        continue;
      }
      if (run > 0) Count(bins + static_cast<size_t>(pair & 1) * kSet, runTerm, runRed, runGreen, runBlue, run);
      runKey = key, run = square;
      runTerm = terms.luma[l0], runRed = red, runGreen = green, runBlue = blue;
      continue;
    }
    if (run > 0) {
      Count(bins + static_cast<size_t>(pair & 1) * kSet, runTerm, runRed, runGreen, runBlue, run);
      runKey = 0, run = 0;
    }
    Count(bins, terms.luma[l0], red, green, blue);
    Count(bins + kSet, terms.luma[l1], red, green, blue);
    if (lines == 2) {
      Count(bins, terms.luma[l2], red, green, blue);
      Count(bins + kSet, terms.luma[l3], red, green, blue);
    }
  }
  if (run > 0) Count(bins, runTerm, runRed, runGreen, runBlue, run);
}

// The two sets of unclamped bins from `bins` into the histogram's values.
void Fold(const uint32_t* bins, std::array<uint32_t, 768>& histogram) {
  for (size_t at = 0; at < kSet; ++at) {
    const uint32_t sum = bins[at] + bins[kSet + at];
    histogram[256 * (at / kBins) + vxm::frames::kClamp[at % kBins]] += sum;
  }
}

}  // namespace

void CFrameRows::CountPlanarColours(std::array<uint32_t, 768>& histogram) const {
  uint32_t bins[2 * kSet] = {};
  const int width = m_width, across = m_component[1].log2Width;
  const int down = m_component[1].log2Height == 1 ? 2 : 1;
  const SComponent& y0 = m_component[0];
  const SComponent& cb = m_component[1];
  const SComponent& cr = m_component[2];
  for (int y = 0; y < m_height; y += down) {
    const int lines = std::min(down, m_height - y);
    const uint8_t* top = y0.data + static_cast<ptrdiff_t>(y) * y0.linesize + y0.offset;
    const uint8_t* bottom = lines == 2 ? top + y0.linesize : top;
    const uint8_t* u = cb.data + static_cast<ptrdiff_t>(y >> cb.log2Height) * cb.linesize + cb.offset;
    const uint8_t* v = cr.data + static_cast<ptrdiff_t>(y >> cr.log2Height) * cr.linesize + cr.offset;
    if (across == 1) CountPairs(m_terms, top, bottom, u, v, width / 2, lines, bins);
    for (int x = across == 1 ? 2 * (width / 2) : 0; x < width; ++x) {
      const SChroma b = m_terms.u[u[x >> across]], r = m_terms.v[v[x >> across]];
      const int red = r.first, green = b.first + r.second, blue = b.second;
      uint32_t* set = bins + static_cast<size_t>(x & 1) * kSet;
      Count(set, m_terms.luma[top[x]], red, green, blue);
      if (lines == 2) Count(set, m_terms.luma[bottom[x]], red, green, blue);
    }
  }
  Fold(bins, histogram);
}

// The even columns, two lines at a time where chroma is halved down: the
// pixels above each other share their chroma terms.
void CFrameRows::CountPlanarHalf(std::array<uint32_t, 768>& histogram) const {
  uint32_t bins[2 * kSet] = {};
  const SComponent& y0 = m_component[0];
  const SComponent& cb = m_component[1];
  const SComponent& cr = m_component[2];
  const int across = cb.log2Width, down = cb.log2Height == 1 ? 2 : 1;
  for (int y = 0; y < m_height; y += down) {
    const uint8_t* top = y0.data + static_cast<ptrdiff_t>(y) * y0.linesize + y0.offset;
    const uint8_t* bottom = down == 2 && y + 1 < m_height ? top + y0.linesize : nullptr;
    const uint8_t* u = cb.data + static_cast<ptrdiff_t>(y >> cb.log2Height) * cb.linesize + cb.offset;
    const uint8_t* v = cr.data + static_cast<ptrdiff_t>(y >> cr.log2Height) * cr.linesize + cr.offset;
    for (int x = 0; x < m_width; x += 2) {
      const SChroma b = m_terms.u[u[x >> across]], r = m_terms.v[v[x >> across]];
      const int red = r.first, green = b.first + r.second, blue = b.second;
      uint32_t* set = bins + static_cast<size_t>((x >> 1) & 1) * kSet;
      Count(set, m_terms.luma[top[x]], red, green, blue);
      if (bottom) Count(set, m_terms.luma[bottom[x]], red, green, blue);
    }
  }
  Fold(bins, histogram);
}

void CFrameRows::Reduce(int factor, int& width, int& height, uint8_t* pixels, bool& yuv) {
  factor = factor < 1 ? 1 : factor;
  width = m_width / factor;
  height = m_height / factor;
  yuv = m_planar && !m_interlaced;
  if (width <= 0 || height <= 0) return;
  if (yuv)
    ReducePlanar(factor, width, height, pixels);
  else
    ReduceRows(factor, width, height, pixels);
}

// The means of Y, U and V into three planes, a row of squares at a time.
// Chroma that does not divide the square evenly is read at the square's centre.
void CFrameRows::ReducePlanar(int factor, int width, int height, uint8_t* out) const {
  const SComponent& cb = m_component[1];
  const int across = factor >> cb.log2Width, down = factor >> cb.log2Height;
  const bool whole = across > 0 && down > 0 && across << cb.log2Width == factor && down << cb.log2Height == factor;
  if (factor == 2 && whole && across == 1 && down == 1) {
    HalvePlanar(width, height, out);
    return;
  }
  std::vector<uint32_t> sums(3 * static_cast<size_t>(width));
  const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Adds `lines` lines of component `c` from line `top`, `span` samples a
  // square `span` apart, to its sums.
  const auto add = [&](int c, int top, int lines, int span) {
    uint32_t* to = sums.data() + static_cast<size_t>(c) * static_cast<size_t>(width);
    const SComponent& component = m_component[c];
    for (int j = 0; j < lines; ++j)
      AddSpans(component.data + static_cast<ptrdiff_t>(top + j) * component.linesize + component.offset, span, width,
               to);
  };
  // Means by a multiply with the reciprocal in 16.16 (exact to a step, and
  // never above 255: the scale times the count is at most 65536).
  const uint32_t lumaScale = 65536u / static_cast<uint32_t>(factor * factor);
  const uint32_t chromaScale = whole ? 65536u / static_cast<uint32_t>(across * down) : 65536u;
  const auto mean = [](uint32_t sum, uint32_t scale) { return static_cast<int>((sum * scale + 32768u) >> 16); };
  for (int y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    add(0, y * factor, factor, factor);
    for (int c = 1; c < 3; ++c) {
      if (whole) {
        add(c, (y * factor) >> cb.log2Height, down, across);
        continue;
      }
      const SComponent& component = m_component[c];
      const uint8_t* line = component.data +
                            static_cast<ptrdiff_t>((y * factor + factor / 2) >> cb.log2Height) * component.linesize +
                            component.offset;
      uint32_t* to = sums.data() + static_cast<size_t>(c) * static_cast<size_t>(width);
      for (int x = 0; x < width; ++x) to[x] = line[(x * factor + factor / 2) >> cb.log2Width];
    }
    for (int c = 0; c < 3; ++c) {
      const uint32_t* from = sums.data() + static_cast<size_t>(c) * static_cast<size_t>(width);
      uint8_t* to = out + static_cast<size_t>(c) * area + static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int x = 0; x < width; ++x) to[x] = static_cast<uint8_t>(mean(from[x], c == 0 ? lumaScale : chromaScale));
    }
  }
}

// A half of 4:2:0: the mean of each 2 x 2 square of luma with the chroma
// sample that covers it, into three planes.
void CFrameRows::HalvePlanar(int width, int height, uint8_t* out) const {
  const SComponent& luma = m_component[0];
  const SComponent& cb = m_component[1];
  const SComponent& cr = m_component[2];
  const size_t line = static_cast<size_t>(width), area = line * static_cast<size_t>(height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* top = luma.data + static_cast<ptrdiff_t>(2 * y) * luma.linesize + luma.offset;
    const uint8_t* bottom = top + luma.linesize;
    uint8_t* to = out + static_cast<size_t>(y) * line;
    for (size_t x = 0; x < line; ++x)
      to[x] = static_cast<uint8_t>((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2);
    std::memcpy(to + area, cb.data + static_cast<ptrdiff_t>(y) * cb.linesize + cb.offset, line);
    std::memcpy(to + 2 * area, cr.data + static_cast<ptrdiff_t>(y) * cr.linesize + cr.offset, line);
  }
}

// Means of the rows' RGB values, for every other layout.
void CFrameRows::ReduceRows(int factor, int width, int height, uint8_t* rgb) {
  std::vector<uint8_t> row(static_cast<size_t>(m_width) * 3);
  std::vector<uint32_t> sums(static_cast<size_t>(width) * 3);
  const uint32_t area = static_cast<uint32_t>(factor) * static_cast<uint32_t>(factor);
  for (int y = 0; y < height * factor; ++y) {
    Row(y, row.data());
    const uint8_t* from = row.data();
    for (int x = 0; x < width; ++x)
      for (int i = 0; i < factor; ++i, from += 3)
        for (int c = 0; c < 3; ++c) sums[3 * static_cast<size_t>(x) + static_cast<size_t>(c)] += from[c];
    if ((y + 1) % factor != 0) continue;
    for (uint32_t& sum : sums) {
      *rgb++ = static_cast<uint8_t>((sum + area / 2) / area);
      sum = 0;
    }
  }
}
