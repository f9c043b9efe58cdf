// Change events between two real processes over the runtime folder's sockets.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "core/db/DBHelper.h"
#include "core/scan/ThreadProcessFolders.h"
#include "core/scan/ThreadWatchMutex.h"
#include "core/scan/WatchNotifier.h"
#include "platform/ChangeEventSocket.h"
#include "scan/ScanTestEnv.h"

namespace {

class CCountingWindow : public IWatchNotifier {
public:
  void Post(const char* message) override {
    std::lock_guard<std::mutex> guard(lock);
    messages.push_back(message);
  }
  std::mutex lock;
  std::vector<std::string> messages;
};

class ChangeEvents : public CScanTestEnv {
protected:
  // A running manager-side watcher whose callback records into `recorder`.
  std::unique_ptr<CThreadWatchMutex> StartManager(CIndexRecorder& recorder, IWatchNotifier* frame = nullptr,
                                                  IWatchNotifier* devices = nullptr) {
    auto watcher = std::make_unique<CThreadWatchMutex>(frame, devices, [&recorder](int index) { recorder(index); });
    EXPECT_EQ(watcher->Start(), 0);
    return watcher;
  }
  static std::string ManagerSocket() { return CThreadWatchMutex::GetEventName(3); }
};

}  // namespace

TEST_F(ChangeEvents, RepeatedIndexesArriveOnceLowestFirst) {
  CIndexRecorder recorder(3);
  auto watcher = StartManager(recorder);
  ASSERT_EQ(RunPeer({"send", ManagerSocket(), "3"}), 0);
  ASSERT_TRUE(recorder.WaitFor(1, 5000));  // the watcher now sits in the callback of 3
  for (const char* index : {"6", "4", "4"}) ASSERT_EQ(RunPeer({"send", ManagerSocket(), index}), 0);
  recorder.Release();
  ASSERT_TRUE(recorder.WaitFor(3, 5000));
  EXPECT_FALSE(recorder.WaitFor(4, 200));
  EXPECT_EQ(recorder.Indexes(), (std::vector<int>{3, 4, 6}));
}

TEST_F(ChangeEvents, WindowsGetTheirMessages) {
  CIndexRecorder recorder;
  CCountingWindow frame, devices;
  auto watcher = StartManager(recorder, &frame, &devices);
  ASSERT_EQ(RunPeer({"trigger", "1"}), 0);
  ASSERT_TRUE(recorder.WaitFor(1, 5000));
  ASSERT_EQ(RunPeer({"trigger", "3"}), 0);
  ASSERT_TRUE(recorder.WaitFor(2, 5000));
  ASSERT_EQ(RunPeer({"trigger", "4"}), 0);
  ASSERT_TRUE(recorder.WaitFor(3, 5000));
  CThreadWatchMutex::TriggerMutex(0);
  ASSERT_TRUE(recorder.WaitFor(4, 5000));
  EXPECT_EQ(watcher->Wait(30000), 0);
  EXPECT_EQ(recorder.Indexes(), (std::vector<int>{1, 3, 4, 0}));
  // The same view is both devices windows; index 3 reaches the callback only.
  EXPECT_EQ(devices.messages, (std::vector<std::string>(2, CThreadWatchMutex::kMsgUpdateDevices)));
  EXPECT_EQ(frame.messages, (std::vector<std::string>{CThreadWatchMutex::kMsgUpdateFolders}));
}

TEST_F(ChangeEvents, DatagramOfAnotherUserIsIgnored) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the sender as another user";
  CIndexRecorder recorder;
  auto watcher = StartManager(recorder);
  // Open the way to the socket so that only the uid check stands between.
  const std::string socket = ManagerSocket();
  ASSERT_EQ(chmod(Root().c_str(), 0711), 0);
  ASSERT_EQ(chmod((Root() + "run/").c_str(), 0711), 0);
  ASSERT_EQ(chmod(socket.c_str(), 0666), 0);
  CChildProcess stranger;
  ASSERT_TRUE(stranger.Start({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", Peer(), "send",
                              socket, "4"}));
  ASSERT_EQ(stranger.Wait(20000), 0) << "the datagram was not delivered";
  ASSERT_EQ(RunPeer({"send", socket, "5"}), 0);
  ASSERT_TRUE(recorder.WaitFor(1, 5000));
  EXPECT_FALSE(recorder.WaitFor(2, 200));
  EXPECT_EQ(recorder.Indexes(), (std::vector<int>{5}));
  ASSERT_EQ(chmod((Root() + "run/").c_str(), 0700), 0);
}

TEST_F(ChangeEvents, SideNotRunningIsSignalledSilently) {
  EXPECT_EQ(CChangeEventSocket::Send(CThreadWatchMutex::GetEventName(7), 7), CChangeEventSocket::kNoReceiver);
  // A socket file left by a receiver that died.
  const std::string stale = CThreadWatchMutex::GetEventName(8);
  {
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, stale.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
  }
  EXPECT_EQ(CChangeEventSocket::Send(stale, 8), CChangeEventSocket::kNoReceiver);
  ASSERT_EQ(RunPeer({"trigger", "7", "8", "3"}), 0);
  CThreadWatchMutex::TriggerMutex(8);
  EXPECT_FALSE(Logged("Failed to SetEvent"));
  // A new server-side receiver replaces the dead one's file.
  CIndexRecorder recorder;
  CThreadWatchMutex server([&recorder](int index) { recorder(index); });
  ASSERT_EQ(server.Start(), 0);
  ASSERT_EQ(RunPeer({"trigger", "8"}), 0);
  ASSERT_TRUE(recorder.WaitFor(1, 5000));
  EXPECT_EQ(recorder.Indexes(), (std::vector<int>{8}));
}

TEST_F(ChangeEvents, SecondProcessOfASideFailsToStart) {
  CIndexRecorder recorder;
  auto watcher = StartManager(recorder);
  EXPECT_EQ(RunPeer({"watch", "0", "1"}), 3);
  watcher.reset();
  CChildProcess peer;
  ASSERT_TRUE(peer.Start({Peer(), "watch", "0", "5"}));
  EXPECT_EQ(peer.ReadLine(10000), "ready");
  // Now the peer is the manager side: this process is refused.
  CThreadWatchMutex second(nullptr, nullptr, nullptr);
  EXPECT_EQ(second.Start(), -1);
  EXPECT_TRUE(Logged("Another process receives the change events"));
  ASSERT_EQ(RunPeer({"trigger", "5"}), 0);
  EXPECT_EQ(peer.ReadLine(10000), "5");
}

// A receiver that stops cleanly leaves neither its socket nor its lock file;
// the next receiver of the side binds again.
TEST_F(ChangeEvents, CleanStopLeavesNoFilesBehind) {
  const std::string socket = ManagerSocket(), lock = socket + ".lock";
  const auto exists = [](const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
  };
  for (int round = 0; round < 2; ++round) {
    CIndexRecorder recorder;
    auto watcher = StartManager(recorder);
    EXPECT_TRUE(exists(socket));
    EXPECT_TRUE(exists(lock));
    ASSERT_EQ(RunPeer({"trigger", "3"}), 0);
    ASSERT_TRUE(recorder.WaitFor(1, 5000));
    watcher.reset();
    EXPECT_FALSE(exists(socket)) << round;
    EXPECT_FALSE(exists(lock)) << round;
  }
  // Another process's receiver, stopped by its quit signal, cleans up the same way.
  CChildProcess peer;
  ASSERT_TRUE(peer.Start({Peer(), "watch", "0", "2"}));
  EXPECT_EQ(peer.ReadLine(10000), "ready");
  EXPECT_TRUE(exists(lock));
  ASSERT_EQ(RunPeer({"trigger", "5"}), 0);
  EXPECT_EQ(peer.ReadLine(10000), "5");
  EXPECT_EQ(peer.Wait(20000), 0);
  EXPECT_FALSE(exists(socket));
  EXPECT_FALSE(exists(lock));
}

TEST_F(ChangeEvents, TenFolderReportsGiveTenRowsAndOneSignal) {
  CIndexRecorder recorder;
  auto watcher = StartManager(recorder);
  ASSERT_EQ(RunPeer({"folders", "10"}), 0);
  ASSERT_TRUE(recorder.WaitFor(1, 5000));
  EXPECT_FALSE(recorder.WaitFor(2, 300));
  EXPECT_EQ(recorder.Indexes(), (std::vector<int>{4}));
  CDBHelper* helper = CDBHelper::GetDB(true);
  ASSERT_TRUE(helper && helper->IsOpen());
  std::vector<int64_t> updated;
  helper->GetUpdateIDs(updated);
  EXPECT_EQ(updated, (std::vector<int64_t>{7}));
  for (int i = 1; i <= 10; ++i) EXPECT_GT(helper->FindFolderToProcess("Folder " + std::to_string(i), 7, 1), 0) << i;
}

TEST_F(ChangeEvents, FolderQueueWritesOnceAndSignalsCreatedFirst) {
  CIndexRecorder recorder;
  auto watcher = StartManager(recorder);
  {
    CThreadProcessFolders queue(true, watcher.get());
    queue.AddFolder(21, "Gone", 3, CThreadProcessFolders::kRemoved);
    queue.AddFolder(20, "New", 3, CThreadProcessFolders::kCreated);
    queue.AddFolder(20, "New", 3, CThreadProcessFolders::kCreated);
    queue.AddFolder(22, "Odd", 3, 9);  // dropped
    ASSERT_EQ(queue.Start(), 0);
  }
  ASSERT_TRUE(recorder.WaitFor(2, 5000));
  EXPECT_EQ(recorder.Indexes(), (std::vector<int>{4, 6}));
  CDBHelper* helper = CDBHelper::GetDB(true);
  ASSERT_TRUE(helper && helper->IsOpen());
  EXPECT_GT(helper->FindFolderToProcess("New", 3, 1), 0);
  EXPECT_GT(helper->FindFolderToProcess("Gone", 3, 2), 0);
  EXPECT_EQ(helper->FindFolderToProcess("Odd", 3, 9), 0);
  EXPECT_TRUE(Logged("Folder already found: New"));
}
