/*
 * Converts a decoded frame to 8-bit RGB one line at a time. The constructor sorts the layout into
 * a kind, notes where its components lie and, except for RGB, fills tables giving each Y, U or V
 * value its fixed-point share of the result. Row reads 8-bit planar lines in place and unpacks
 * other layouts into scratch lines first; YUV and grey pixels are then clamped sums of table
 * terms. Each setup step reads what the one before stored, so their order matters. Row does not
 * test the kind, so Supported() has to be asked first.
 */
#include "core/info/FrameRows.h"
#include "core/info/FrameClamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// In bit streams the descriptor counts step and offset in bits, while Fetch takes them as bytes;
// palette planes hold indices instead of samples.
constexpr uint64_t kRefused = AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                              AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER;

struct SMatrix {
  double kr, kb;
};

SMatrix MatrixOf(AVColorSpace space) {
  switch (space) {
    case AVCOL_SPC_BT709: return {0.2126, 0.0722};
    case AVCOL_SPC_FCC: return {0.30, 0.11};
    case AVCOL_SPC_SMPTE240M: return {0.212, 0.087};
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return {0.2627, 0.0593};
    default: return {0.299, 0.114};
  }
}

int32_t Fixed(double value) { return static_cast<int32_t>(std::lround(value * (1 << vxm::frames::kUnitShift))); }

using vxm::frames::Clamp;
using vxm::frames::kClampOffset;
using vxm::frames::kUnitShift;

// A component read with `depth` bits brought to 8.
uint8_t ToEight(unsigned value, int depth) {
  if (depth == 8) return static_cast<uint8_t>(value);
  if (depth > 8) return static_cast<uint8_t>(value >> (depth - 8));
  // Scaling by the largest value lets full intensity reach 255: 5-bit 31 gives 31 * 255 / 31 =
  // 255, where a left shift by 3 would give 248.
  return static_cast<uint8_t>(value * 255 / ((1u << depth) - 1));
}

}  // namespace

CFrameRows::CFrameRows(const AVFrame& frame, const AVPixFmtDescriptor* format, bool deinterlace, STermsMemo* memo)
    : m_kind(KindOf(frame, format)), m_width(frame.width), m_height(frame.height) {
  // `format` may be null here and the components still have null data pointers, so nothing below
  // may run.
  if (m_kind == EKind::kUnsupported) return;
  SetUpComponents(frame, *format);
  if (m_kind != EKind::kRgb) SetUpMatrix(frame, *format, memo);
  m_interlaced = deinterlace && frame.interlaced_frame != 0 && m_height > 1;
  // ConvertPlanarLine uses one horizontal shift for both chroma planes and handles only 0 or 1;
  // quarter-width chroma goes through Fetch.
  m_planar = m_kind == EKind::kYuv && m_component[1].log2Width <= 1 &&
             m_component[2].log2Width == m_component[1].log2Width;
  // A step of 1 leaves out interleaved chroma, where U and V alternate in one plane.
  for (const SComponent& c : m_component) m_planar = m_planar && !c.word && c.depth == 8 && c.step == 1;
  m_firstField = frame.top_field_first ? 0 : 1;
  // Planar 8-bit lines are read in place; every other layout is fetched first.
  if (!m_planar)
    for (int c = 0; c < m_components; ++c) m_planes[c].resize(static_cast<size_t>(m_width));
  if (m_interlaced) m_other.resize(static_cast<size_t>(m_width) * 3);
}

CFrameRows::EKind CFrameRows::KindOf(const AVFrame& frame, const AVPixFmtDescriptor* format) {
  if (format == nullptr || (format->flags & kRefused) != 0 || frame.width <= 0 || frame.height <= 0)
    return EKind::kUnsupported;
  const bool rgb = (format->flags & AV_PIX_FMT_FLAG_RGB) != 0;
  // Grey with alpha has two components and counts as grey; alpha is not read.
  const int components = rgb || format->nb_components >= 3 ? 3 : 1;
  if (format->nb_components < components) return EKind::kUnsupported;
  for (int c = 0; c < components; ++c) {
    const AVComponentDescriptor& component = format->comp[c];
    // Shift 5 with depth 6 ends at bit 11, past the first byte, so two bytes are read.
    const bool word = component.shift + component.depth > 8;
    // Past these checks Fetch can rely on a present plane, a mask of at most 16 bits and words
    // stored low byte first.
    if (component.depth < 1 || component.depth > 16 || component.plane < 0 || component.plane > 3 ||
        frame.data[component.plane] == nullptr || component.shift + component.depth > 16 ||
        (word && (component.step < 2 || (format->flags & AV_PIX_FMT_FLAG_BE) != 0)))
      return EKind::kUnsupported;
  }
  // XYZ pictures need a gamma and matrix of their own.
  if (std::strncmp(format->name, "xyz", 3) == 0) return EKind::kUnsupported;
  return rgb ? EKind::kRgb : components == 3 ? EKind::kYuv : EKind::kGrey;
}

void CFrameRows::SetUpComponents(const AVFrame& frame, const AVPixFmtDescriptor& format) {
  m_components = m_kind == EKind::kGrey ? 1 : 3;
  for (int c = 0; c < m_components; ++c) {
    const AVComponentDescriptor& from = format.comp[c];
    SComponent& to = m_component[c];
    to.data = frame.data[from.plane];
    to.linesize = frame.linesize[from.plane];
    to.step = from.step;
    to.offset = from.offset;
    to.shift = from.shift;
    to.depth = from.depth;
    to.word = from.shift + from.depth > 8;
    // Chroma of YUV is subsampled; RGB and grey components are not.
    const bool chroma = m_kind == EKind::kYuv && c > 0;
    to.log2Width = chroma ? format.log2_chroma_w : 0;
    to.log2Height = chroma ? format.log2_chroma_h : 0;
  }
}

void CFrameRows::SetUpMatrix(const AVFrame& frame, const AVPixFmtDescriptor& format, STermsMemo* memo) {
  // Formats named yuvj are full range whatever the frame says, and grey counts as full unless
  // marked as limited.
  const bool full = frame.color_range == AVCOL_RANGE_JPEG || std::strncmp(format.name, "yuvj", 4) == 0 ||
                    (m_kind == EKind::kGrey && frame.color_range != AVCOL_RANGE_MPEG);
  // The key is the colour space itself, so two spaces with equal weights still refill the tables.
  if (memo && memo->set && memo->full == full && memo->space == frame.colorspace) {
    m_terms = memo->terms;
    return;
  }
  // Limited range is stretched to the full scale: luma 235 becomes (235 - 16) * 255 / 219 = 255,
  // and 16 becomes 0.
  const double lumaScale = full ? 1.0 : 255.0 / 219.0, lumaOffset = full ? 0 : 16;
  const double chromaScale = full ? 1.0 : 255.0 / 224.0;
  const SMatrix m = MatrixOf(frame.colorspace);
  const double kg = 1 - m.kr - m.kb;
  for (int v = 0; v < 256; ++v) {
    const double chroma = (v - 128) * chromaScale;
    const size_t at = static_cast<size_t>(v);
    // The rounding half and the clamp offset go into the luma term alone, because each channel
    // adds exactly one luma term; in the chroma terms they would be counted again.
    m_terms.luma[at] = Fixed((v - lumaOffset) * lumaScale) + (1 << (kUnitShift - 1)) + (kClampOffset << kUnitShift);
    // A value of 128 gives zero terms, so neutral chroma leaves R, G and B equal. For BT.709, blue
    // gains 2 * (1 - 0.0722) = 1.8556 times the scaled U.
    m_terms.u[at] = {Fixed(-2 * m.kb * (1 - m.kb) / kg * chroma), Fixed(2 * (1 - m.kb) * chroma)};
    m_terms.v[at] = {Fixed(2 * (1 - m.kr) * chroma), Fixed(-2 * m.kr * (1 - m.kr) / kg * chroma)};
  }
  if (memo) *memo = {true, full, frame.colorspace, m_terms};
}

void CFrameRows::Fetch(int c, int y, uint8_t* out) const {
  const SComponent& from = m_component[c];
  // Widened before the multiply; linesize may be negative for frames stored bottom up.
  const uint8_t* line = from.data + static_cast<ptrdiff_t>(y >> from.log2Height) * from.linesize + from.offset;
  if (!from.word && from.depth == 8 && from.step == 1 && from.log2Width == 0) {
    std::memcpy(out, line, static_cast<size_t>(m_width));
    return;
  }
  const unsigned mask = (1u << from.depth) - 1;
  for (int x = 0; x < m_width; ++x) {
    // Subsampled chroma is repeated, not interpolated: with log2Width 1, pixels 4 and 5 both read
    // sample 2.
    const uint8_t* at = line + static_cast<ptrdiff_t>(x >> from.log2Width) * from.step;
    const unsigned raw = from.word ? static_cast<unsigned>(at[0] | at[1] << 8) : at[0];
    out[x] = ToEight((raw >> from.shift) & mask, from.depth);
  }
}

void CFrameRows::ConvertLine(int y, uint8_t* rgb) {
  if (m_planar) {
    ConvertPlanarLine(y, rgb);
    return;
  }
  for (int c = 0; c < m_components; ++c) Fetch(c, y, m_planes[c].data());
  const uint8_t* a = m_planes[0].data();
  if (m_kind == EKind::kGrey) {
    for (int x = 0; x < m_width; ++x, rgb += 3) rgb[0] = rgb[1] = rgb[2] = Clamp(m_terms.luma[a[x]]);
    return;
  }
  const uint8_t* b = m_planes[1].data();
  const uint8_t* c = m_planes[2].data();
  if (m_kind == EKind::kRgb) {
    for (int x = 0; x < m_width; ++x, rgb += 3) {
      rgb[0] = a[x];
      rgb[1] = b[x];
      rgb[2] = c[x];
    }
    return;
  }
  for (int x = 0; x < m_width; ++x, rgb += 3) {
    const int luma = m_terms.luma[a[x]];
    const SChroma cb = m_terms.u[b[x]], cr = m_terms.v[c[x]];
    rgb[0] = Clamp(luma + cr.first);
    rgb[1] = Clamp(luma + cb.first + cr.second);
    rgb[2] = Clamp(luma + cb.second);
  }
}

// 8-bit planar YUV read straight from its planes; a pair of pixels shares
// its chroma when that is halved. Everything is read into locals first: the
// stores of bytes could otherwise change any member, as far as the compiler knows.
void CFrameRows::ConvertPlanarLine(int y, uint8_t* rgb) const {
  const auto line = [y](const SComponent& c) {
    return c.data + static_cast<ptrdiff_t>(y >> c.log2Height) * c.linesize + c.offset;
  };
  const uint8_t* luma = line(m_component[0]);
  const uint8_t* u = line(m_component[1]);
  const uint8_t* v = line(m_component[2]);
  const int32_t* lumaTerm = m_terms.luma.data();
  const SChroma* uTerm = m_terms.u.data();
  const SChroma* vTerm = m_terms.v.data();
  const int width = m_width;
  // Width 5 with halved chroma makes 2 pairs for pixels 0 to 3, and the loop below takes pixel 4
  // with chroma sample 2. Whole chroma makes no pairs, so that loop does the whole line.
  const int pairs = m_component[1].log2Width == 1 ? width / 2 : 0;
  for (int pair = 0; pair < pairs; ++pair, rgb += 6) {
    const SChroma cb = uTerm[u[pair]], cr = vTerm[v[pair]];
    const int red = cr.first, green = cb.first + cr.second, blue = cb.second;
    const int first = lumaTerm[luma[2 * pair]], second = lumaTerm[luma[2 * pair + 1]];
    rgb[0] = Clamp(first + red);
    rgb[1] = Clamp(first + green);
    rgb[2] = Clamp(first + blue);
    rgb[3] = Clamp(second + red);
    rgb[4] = Clamp(second + green);
    rgb[5] = Clamp(second + blue);
  }
  // Whole chroma, or the last pixel of an odd width with halved chroma.
  const int shift = m_component[1].log2Width;
  for (int x = 2 * pairs; x < width; ++x, rgb += 3) {
    const SChroma cb = uTerm[u[x >> shift]], cr = vTerm[v[x >> shift]];
    const int term = lumaTerm[luma[x]];
    rgb[0] = Clamp(term + cr.first);
    rgb[1] = Clamp(term + cb.first + cr.second);
    rgb[2] = Clamp(term + cb.second);
  }
}

void CFrameRows::Row(int y, uint8_t* rgb) {
  if (!m_interlaced || (y & 1) == m_firstField) {
    ConvertLine(y, rgb);
    return;
  }
  // Both neighbours belong to the kept field. At an edge the missing one is replaced by the one on
  // the other side, so a single conversion is enough. With 4 rows and even lines kept, row 1 is
  // the mean of rows 0 and 2, and row 3 repeats row 2.
  const int above = y - 1 >= 0 ? y - 1 : y + 1;
  const int below = y + 1 < m_height ? y + 1 : y - 1;
  ConvertLine(above, rgb);
  if (below == above) return;
  ConvertLine(below, m_other.data());
  for (size_t i = 0; i < m_other.size(); ++i)
    rgb[i] = static_cast<uint8_t>((rgb[i] + m_other[i] + 1) / 2);
}

