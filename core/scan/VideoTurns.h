#pragma once
// Which videos of this program decode frames for their thumbnails at once:
// any kAnySize of them, and more (up to the limit given) while the frames of
// all of them come to no more than kAnySize full-HD frames. Short clips then
// run side by side while large videos keep the memory of kAnySize at once.
// Any thread.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class CVideoTurns {
public:
  static constexpr int kAnySize = 4;
  static constexpr int64_t kFullHdPixels = 1920LL * 1080;
  static constexpr int64_t kPixels = kAnySize * kFullHdPixels;

  // A video's turn, given back when it ends; empty when the wait was stopped.
  class CTurn {
  public:
    CTurn() = default;
    CTurn(CTurn&& other) noexcept;
    CTurn& operator=(CTurn&& other) noexcept;
    ~CTurn();
    explicit operator bool() const { return m_owner != nullptr; }

  private:
    friend class CVideoTurns;
    CTurn(CVideoTurns* owner, int64_t pixels) : m_owner(owner), m_pixels(pixels) {}
    CVideoTurns* m_owner = nullptr;
    int64_t m_pixels = 0;
  };

  explicit CVideoTurns(int most) : m_most(most) {}
  CVideoTurns(const CVideoTurns&) = delete;
  CVideoTurns& operator=(const CVideoTurns&) = delete;

  // Waits for the turn of a video with `pixels` per frame (0 when unknown:
  // counted as full HD) until it comes or `stopping` says so.
  CTurn Take(int64_t pixels, const std::function<bool()>& stopping);
  // The turn when it may start now.
  CTurn TryTake(int64_t pixels);

private:
  static int64_t Counted(int64_t pixels) { return pixels > 0 ? pixels : kFullHdPixels; }
  bool MayStart(int64_t pixels) const;  // these three with m_lock held
  CTurn Started(int64_t pixels);
  void GiveBack(int64_t pixels);

  const int m_most;
  std::mutex m_lock;  // guards the two counts
  std::condition_variable m_ended;
  int m_running = 0;
  int64_t m_runningPixels = 0;
};
