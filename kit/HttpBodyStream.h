#pragma once
// A response body produced on demand (growing files, live streams). The HTTP
// server owns it and reads it from the connection's thread; it is destroyed as
// soon as the answer ends, also when the client leaves or the server stops.

class CHttpBodyStream {
public:
  static constexpr long long kEnd = -1;    // Read: no more data
  static constexpr long long kError = -2;  // Read: failed; the connection is closed

  virtual ~CHttpBodyStream() = default;

  // Reads up to `size` bytes into `buffer`. Returns the count read (> 0), 0 when
  // nothing is there yet (the server asks again after a short pause of 1 to
  // 20 ms, and drops the answer when the client has left), kEnd or kError.
  // May block; see Abort.
  virtual long long Read(char* buffer, unsigned long size) = 0;
  // Moves to `offset` bytes from the start. False when the stream cannot.
  virtual bool Seek(long long offset) { return offset == 0; }
  // Called from another thread while Read may be running, when the server
  // stops: a blocked Read must return soon. Default: nothing.
  virtual void Abort() {}
};
