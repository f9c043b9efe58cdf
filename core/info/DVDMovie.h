#pragma once
// One title set of a DVD-Video folder (VTS_nn_0.IFO and its VOB files): its
// VOB files and total size, video attributes and titles, audio and
// sub-picture streams. Problems met while reading go to the reader's message list.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/info/DVDStreams.h"
#include "core/info/DVDTitle.h"

namespace CDVD {

using MessageList = std::deque<std::string>;
// A damaged file adds no messages past this many.
constexpr size_t kMaxMessages = 1000;

class CAddressMap;
class CTimeMapTable;
class CUnitManager;

// One VOB file of a title set.
struct t_VOB {
  int64_t Size = 0;         // bytes
  uint8_t Present = 1;
  uint8_t FileIndex = 0;    // 0 the menu VOB, 1..9 the title VOBs
  uint8_t TitleSet = 0;
  std::string Path;         // the file as found in the folder (names match without case)
};

class CMovie {
public:
  explicit CMovie(MessageList& messages);
  ~CMovie();
  CMovie(const CMovie&) = delete;
  CMovie& operator=(const CMovie&) = delete;

  // Fills this title set from "vts_nn_*.vob" and "vts_nn_0.ifo" in `folder`
  // (names matched without case); n is 1..99. Never fails: what cannot be
  // read is missing, with messages.
  void ReadTitleSet(const std::string& folder, int n);
  // The same from the bytes of a title-set IFO file (tests, fuzzing); no VOB files.
  void ReadTitleSetFromBytes(const uint8_t* data, size_t size, int n);

  MessageList& Messages;
  int64_t TotalSize = 0;     // all VOB files, the menu VOB included
  uint16_t Number = 0;       // title-set number
  uint32_t IFOLength = 0;    // bytes of VTS_nn_0.IFO
  std::vector<t_VOB> VOBs;
  // Parse state: only while ReadTitleSet runs.
  std::unique_ptr<CTimeMapTable> TimeMap;
  std::unique_ptr<CUnitManager> Units;
  std::unique_ptr<CAddressMap> AddressMap;
  CVideo Video;
  CAudio Audio;
  CSubPicture SubPicture;

  // The angle tags of the program-chain cells and each chain's angle count.
  void TagAngleCells();
  // Byte rates of the cell-address entries from the time and VOBU address maps.
  void ComputeCellRates();
  // Titles, angles, chapters and chapter cells from the parse state.
  void BuildTitles();

private:
  void BeginParse(int n);
  void EndParse();
};

}  // namespace CDVD
