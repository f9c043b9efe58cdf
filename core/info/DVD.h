#pragma once
// Reader of a DVD-Video disc or a copied VIDEO_TS folder: the video manager,
// every title set with its titles, streams and VOB files. Reads the IFO files
// and the folder listing only. A short-lived object of one thread: construct,
// SetPath, and only when that gave 1 ReadVMG, and only when that gave true
// ReadTitleSets; then read Movies.
//
// Linux: a "drive" is a mount point (its device differs from its parent's)
// and its title is the mount folder's name; VIDEO_TS and the IFO and VOB
// files are found by name without regard to case.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/info/DVDMovie.h"

namespace CDVD {

// Video-manager information kept from VIDEO_TS.IFO.
struct t_VMG {
  uint8_t RegionMask = 0;
  uint8_t DiscSide = 0;
  uint16_t VolumeCount = 0;
  uint16_t VolumeNumber = 0;
  uint16_t TitleSetCount = 0;
  uint32_t IFOLength = 0;
};

// Title sets 1..kMaxTitleSets are looked at.
constexpr int kMaxTitleSets = 23;

class CDVD {
public:
  CDVD() = default;
  ~CDVD();
  CDVD(const CDVD&) = delete;
  CDVD& operator=(const CDVD&) = delete;

  // Sets the folder to read and the disc's title from a VIDEO_TS folder, the
  // folder above it, or a mount point. 1 when usable; 0 (title "Movie") for an empty path.
  int SetPath(const std::string& path);
  // True when video_ts.ifo of the path was read as a video manager.
  bool ReadVMG();
  // Reads every title set 1..23 that has a VOB file, in ascending number.
  void ReadTitleSets();
  std::string GetTitle() const { return m_strTitle; }
  const std::string& GetPath() const { return m_strPath; }
  CMovie& AddMovie();
  // Empties the messages and drops the title sets and the video-manager record.
  void Clear();

  std::unique_ptr<t_VMG> VMG;
  std::vector<std::unique_ptr<CMovie>> Movies;
  MessageList Messages;

private:
  std::string m_strPath;
  std::string m_strTitle;
};

}  // namespace CDVD
