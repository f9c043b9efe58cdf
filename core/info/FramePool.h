#pragma once
// The frame buffers of a video decoder in this process (its get_buffer2),
// kept for the next decoder: a thread's videos then take no fresh pages for
// their frames. A frame above the pixel limit gets no buffer, and the pool
// says so. One thread; every frame of a decoder is freed before the pool goes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct SFFmpegDecoding;

class CFramePool {
public:
  CFramePool() = default;
  CFramePool(const CFramePool&) = delete;
  CFramePool& operator=(const CFramePool&) = delete;

  // Hands `decoder` (not yet opened) its frames from this pool, none above
  // `maxPixels`; `api` outlives the decoder.
  void Attach(AVCodecContext& decoder, const SFFmpegDecoding& api, int64_t maxPixels);
  // A frame above the limit asked for a buffer since the last Attach.
  bool Refused() const { return m_refused; }
  size_t Bytes() const;
  // Frees unused buffers, the largest first, until at most `bytes` are held
  // (what a pool keeps between videos: a full-HD decoder's frames).
  static constexpr size_t kKeptBytes = size_t{64} << 20;
  void Shrink(size_t bytes = kKeptBytes);

private:
  struct SFreeBytes {
    void operator()(uint8_t* bytes) const;
  };
  struct SBlock {
    std::unique_ptr<uint8_t, SFreeBytes> bytes;
    size_t size = 0;
    bool used = false;
  };
  static int GetBuffer(AVCodecContext* decoder, AVFrame* frame, int flags);
  static void Release(void* pool, uint8_t* data);
  int FillFrame(AVCodecContext& decoder, AVFrame& frame);
  // A free block of at least `size` bytes, or a new one; null when out of memory.
  uint8_t* Take(size_t size);

  const SFFmpegDecoding* m_api = nullptr;
  int64_t m_maxPixels = 0;
  bool m_refused = false;
  std::vector<SBlock> m_blocks;
};
