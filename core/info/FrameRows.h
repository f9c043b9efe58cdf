#pragma once
// The rows of a decoded video frame as 8-bit RGB, one row at a time. Planar,
// semi-planar and packed YUV and RGB layouts of 8 to 16 bits (little-endian)
// and grey are read through the format's descriptor; YUV uses the frame's
// matrix (BT.601 unless it names BT.709, BT.2020, FCC or SMPTE 240M) and range.
// With `deinterlace` (where the ffmpeg program's thumbnail filter runs), a
// frame the decoder marks interlaced is deinterlaced: the lines of its
// second field become the mean of the first field's lines around them.
// The frame and the descriptor must outlive the object; one thread.
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <array>
#include <cstdint>
#include <vector>

class CFrameRows {
public:
  struct STermsMemo;
  // With `memo`, the YUV terms of the frames before are reused while the
  // matrix and range stay the same.
  CFrameRows(const AVFrame& frame, const AVPixFmtDescriptor* format, bool deinterlace = false,
             STermsMemo* memo = nullptr);
  // False when the layout is none of the above (palettes, bit streams,
  // floating point, big-endian words, hardware frames).
  bool Supported() const { return m_kind != EKind::kUnsupported; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // Row `y` (0 at the top) as Width() R, G, B triples into `rgb`.
  void Row(int y, uint8_t* rgb);
  // Frames of this many pixels and more count every second pixel of each line.
  static constexpr int kHalfCountPixels = 640 * 360;
  // Counts the pixels' red, green and blue values (as the rows give them)
  // into `histogram`: bins 0-255 red, 256-511 green, 512-767 blue. Every
  // pixel, or from kHalfCountPixels on those of the even columns: the
  // choice of a frame is a statistic of its colours, which half the pixels of
  // a large frame give as well at half the cost.
  void CountColours(std::array<uint32_t, 768>& histogram);
  // YUV to RGB terms by 8-bit value (see FrameClamp.h): the luma term, and
  // the chroma terms of a U and of a V value, each pair side by side.
  struct SChroma {
    int32_t first, second;  // U: green, blue; V: red, green
    bool operator==(const SChroma&) const = default;
  };
  struct STerms {
    std::array<int32_t, 256> luma{};
    std::array<SChroma, 256> u{}, v{};
    bool operator==(const STerms&) const = default;
    // The pixel of 8-bit `y`, `u`, `v` as R, G, B.
    void ToRgb(int y, int u, int v, uint8_t* rgb) const;
  };
  // The terms last set up, by the colour space and range they are for.
  struct STermsMemo {
    bool set = false;
    bool full = false;
    AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
    STerms terms;
  };
  // The frame reduced by `factor` (each pixel the mean of a factor x factor
  // square; columns and rows that fill no whole square are left out),
  // `width` x `height` pixels (Width() / factor by Height() / factor), into
  // `pixels`, which holds 3 bytes a pixel: rows of R, G, B triples, or for
  // 8-bit planar YUV (`yuv` set) planes of the means of Y, then U, then V
  // for Terms().ToRgb.
  void Reduce(int factor, int& width, int& height, uint8_t* pixels, bool& yuv);
  const STerms& Terms() const { return m_terms; }

private:
  enum class EKind { kUnsupported, kYuv, kRgb, kGrey };
  // Where one component of the format lies in the frame.
  struct SComponent {
    const uint8_t* data = nullptr;
    int linesize = 0;
    int step = 0, offset = 0, shift = 0, depth = 8;
    int log2Width = 0, log2Height = 0;
    bool word = false;  // read as a 16-bit little-endian word
  };

  static EKind KindOf(const AVFrame& frame, const AVPixFmtDescriptor* format);
  void SetUpComponents(const AVFrame& frame, const AVPixFmtDescriptor& format);
  void SetUpMatrix(const AVFrame& frame, const AVPixFmtDescriptor& format, STermsMemo* memo);
  // Component `c` of line `y` as 8-bit values.
  void Fetch(int c, int y, uint8_t* out) const;
  void ConvertLine(int y, uint8_t* rgb);
  void ConvertPlanarLine(int y, uint8_t* rgb) const;
  // The same straight from the planes of 8-bit planar YUV (FrameRowsSummary.cpp);
  // the reductions give Y, U, V means.
  void CountPlanarColours(std::array<uint32_t, 768>& histogram) const;
  void CountPlanarHalf(std::array<uint32_t, 768>& histogram) const;
  void ReducePlanar(int factor, int width, int height, uint8_t* out) const;
  void HalvePlanar(int width, int height, uint8_t* out) const;
  void ReduceRows(int factor, int width, int height, uint8_t* rgb);

  EKind m_kind;
  int m_width = 0, m_height = 0;
  int m_components = 0;
  SComponent m_component[3];
  bool m_interlaced = false;
  bool m_planar = false;  // 8-bit planar YUV, chroma whole or halved across (read straight)
  int m_firstField = 0;  // parity of the lines kept when deinterlacing
  STerms m_terms;
  std::vector<uint8_t> m_planes[3];
  std::vector<uint8_t> m_other;  // a second line when deinterlacing
};
