#include "core/info/FramePool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/info/FFmpegDecoding.h"

namespace {

// What the libraries' own pool adds to a plane for reads past its end, and
// the alignment of its planes.
constexpr size_t kAlign = 64;
constexpr size_t kSlack = 16 + kAlign - 1;
constexpr uint64_t kOwnLayouts = AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM;

}  // namespace

void CFramePool::SFreeBytes::operator()(uint8_t* bytes) const { std::free(bytes); }

void CFramePool::Attach(AVCodecContext& decoder, const SFFmpegDecoding& api, int64_t maxPixels) {
  m_api = &api;
  m_maxPixels = maxPixels;
  m_refused = false;
  decoder.opaque = this;
  decoder.get_buffer2 = &CFramePool::GetBuffer;
}

size_t CFramePool::Bytes() const {
  size_t bytes = 0;
  for (const SBlock& block : m_blocks) bytes += block.size;
  return bytes;
}

void CFramePool::Shrink(size_t bytes) {
  std::sort(m_blocks.begin(), m_blocks.end(), [](const SBlock& a, const SBlock& b) { return a.size < b.size; });
  size_t held = Bytes();
  for (size_t i = m_blocks.size(); i-- > 0 && held > bytes;) {
    if (m_blocks[i].used) continue;
    held -= m_blocks[i].size;
    m_blocks.erase(m_blocks.begin() + static_cast<ptrdiff_t>(i));
  }
}

int CFramePool::GetBuffer(AVCodecContext* decoder, AVFrame* frame, int flags) {
  auto& pool = *static_cast<CFramePool*>(decoder->opaque);
  if (int64_t{frame->width} * frame->height > pool.m_maxPixels) {
    pool.m_refused = true;
    return AVERROR(EINVAL);
  }
  const AVPixFmtDescriptor* format = pool.m_api->pixelFormat(static_cast<AVPixelFormat>(frame->format));
  // Palettes, hardware frames and decoders that cannot take buffers of ours
  // get the libraries' own.
  if (!(decoder->codec->capabilities & AV_CODEC_CAP_DR1) || !format || (format->flags & kOwnLayouts) != 0)
    return pool.m_api->defaultGetBuffer(decoder, frame, flags);
  const int filled = pool.FillFrame(*decoder, *frame);
  return filled == 0 ? 0 : pool.m_api->defaultGetBuffer(decoder, frame, flags);
}

// The planes as the libraries' own pool lays them out: dimensions aligned
// for the decoder, each line a multiple of its alignment.
int CFramePool::FillFrame(AVCodecContext& decoder, AVFrame& frame) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  int width = frame.width, height = frame.height;
  int align[AV_NUM_DATA_POINTERS] = {};
  m_api->alignDimensions(&decoder, &width, &height, align);
  int linesize[4] = {};
  for (bool aligned = false; !aligned; width += width & ~(width - 1)) {
    if (m_api->fillLinesizes(linesize, format, width) < 0) return -1;
    aligned = true;
    for (int i = 0; i < 4; ++i) aligned = aligned && (align[i] <= 0 || linesize[i] % align[i] == 0);
  }
  ptrdiff_t lines[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
  size_t sizes[4] = {};
  if (m_api->fillPlaneSizes(sizes, format, height, lines) < 0) return -1;
  for (int i = 0; i < 4 && sizes[i] > 0; ++i) {
    const size_t size = sizes[i] + kSlack;
    uint8_t* bytes = Take(size);
    AVBufferRef* buffer = bytes ? m_api->createBuffer(bytes, size, &CFramePool::Release, this, 0) : nullptr;
    if (!buffer) {
      if (bytes) Release(this, bytes);
      for (int j = 0; j < i; ++j) {
        m_api->unrefBuffer(&frame.buf[j]);
        frame.data[j] = nullptr;
        frame.linesize[j] = 0;
      }
      return -1;
    }
    frame.buf[i] = buffer;
    frame.data[i] = bytes;
    frame.linesize[i] = linesize[i];
  }
  frame.extended_data = frame.data;
  return 0;
}

uint8_t* CFramePool::Take(size_t size) {
  SBlock* best = nullptr;
  for (SBlock& block : m_blocks)
    if (!block.used && block.size >= size && (!best || block.size < best->size)) best = &block;
  if (!best) {
    // Free blocks too small for this frame size are of no more use.
    std::erase_if(m_blocks, [size](const SBlock& block) { return !block.used && block.size < size; });
    const size_t rounded = (size + kAlign - 1) / kAlign * kAlign;
    auto* bytes = static_cast<uint8_t*>(std::aligned_alloc(kAlign, rounded));
    if (!bytes) return nullptr;
    // As the libraries' own pool gives them: a decoder may read what it never wrote.
    std::memset(bytes, 0, rounded);
    m_blocks.push_back({std::unique_ptr<uint8_t, SFreeBytes>(bytes), rounded, false});
    best = &m_blocks.back();
  }
  best->used = true;
  return best->bytes.get();
}

void CFramePool::Release(void* pool, uint8_t* data) {
  for (SBlock& block : static_cast<CFramePool*>(pool)->m_blocks)
    if (block.bytes.get() == data) block.used = false;
}
