#pragma once
// Sends GENA NOTIFY requests side by side through one curl multi handle, at
// most one per subscription, so that a slow or dead callback delays only its
// own subscriber; libcurl is loaded by the first send. Used by one thread
// (the publisher's).
#include <map>
#include <memory>
#include <string>
#include <vector>

class CEventSender {
public:
  struct Notify {
    std::string sid;
    std::string url;
    unsigned seq = 0;
    std::shared_ptr<const std::string> body;
    long timeout_ms = 5000;  // the whole exchange
  };
  struct Finished {
    std::string sid;
    bool delivered = false;  // a 2xx answer came
  };

  CEventSender();
  ~CEventSender();
  CEventSender(const CEventSender&) = delete;
  CEventSender& operator=(const CEventSender&) = delete;

  // Starts sending `notify`; false when that subscription already has one
  // running or the request cannot be made.
  bool Start(const Notify& notify);
  bool IsSending(const std::string& sid) const { return m_transfers.count(sid) != 0; }
  // Ends the running send of `sid` (nothing is reported for it).
  void Cancel(const std::string& sid);
  void CancelAll();
  // SIDs with a running send.
  std::vector<std::string> Sending() const;
  // Moves the transfers on, waiting at most `wait_ms` for network activity or
  // for `wake_fd` to turn readable; true when it did.
  bool Run(int wait_ms, int wake_fd);
  // The sends that ended since the last call.
  std::vector<Finished> TakeFinished();
  // Ends every send and frees the multi handle (a later send makes another).
  void Release();

private:
  struct CTransfer;
  void* Multi();
  void Collect();

  void* m_multi = nullptr;
  std::map<std::string, std::unique_ptr<CTransfer>> m_transfers;
  std::vector<Finished> m_finished;
};
