/*
 * Appends streams to the audio and sub-picture lists, which own them; callers fill in the returned
 * reference.
 */
#include "core/info/DVDStreams.h"

namespace CDVD {

CAudioStream& CAudio::AddStream() {
  Streams.push_back(std::make_unique<CAudioStream>());
  return *Streams.back();
}

CSubPictureStream& CSubPicture::AddStream(uint8_t subStream) {
  Streams.push_back(std::make_unique<CSubPictureStream>());
  Streams.back()->SubStream = subStream;
  return *Streams.back();
}

}  // namespace CDVD
