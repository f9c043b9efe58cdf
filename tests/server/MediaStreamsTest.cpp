// The growing-file stream against a file a "job" still writes, and the UDP
// relay against datagrams from its sender and from a stranger.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "core/db/DBHelper.h"
#include "core/db/DBTranscoding.h"
#include "server/DBGrowingBufferStream.h"
#include "server/DBGrowingBufferStreamUDP.h"
#include "server/ServerTestEnv.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/PeerProcess.h"

namespace {

// Checks two HTTP body streams by what Read returns: a byte count, 0 while nothing new is there,
// or a negative value when it is over. The file stream keeps waiting at the end of its file as
// long as a transcoding row names that path, so the tests play the job by appending bytes and
// deleting the row. The UDP stream is bound to a free loopback port, passes on the datagrams of
// one sender and gives an error after a time of silence.
class MediaStreamsTest : public CServerTest {
protected:
  // The file is closed on return, so the bytes are visible to the stream at once.
  void Append(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
  }
  // Adds the row that marks the file as still being written and returns its ID, which is needed to
  // delete it later.
  int64_t AddJob(const std::string& path) {
    CDBHelper* helper = CDBHelper::GetDB(true);
    EXPECT_TRUE(helper);
    CDBTranscoding job;
    job.TranscodingPath = path;
    job.Status = 3;
    return helper->AddTranscoding(job);
  }
  // Everything the stream gives until it ends; stops after `limit` reads.
  static std::string Drain(CHttpBodyStream& stream, int limit = 1000) {
    std::string out;
    char buffer[4096];
    // A read of 0 bytes does not end the loop, so the limit keeps a stream whose job never
    // finishes from hanging the test.
    for (int i = 0; i < limit; ++i) {
      const long long got = stream.Read(buffer, sizeof buffer);
      if (got < 0) break;
      out.append(buffer, static_cast<size_t>(got));
    }
    return out;
  }
};

TEST_F(MediaStreamsTest, OrdinaryFileEndsAtItsSize) {
  const std::string path = Root() + "plain.bin";
  ASSERT_TRUE(vxmtest::WriteFile(path, std::string(10000, 'a')));
  CDBGrowingBufferStream stream(path, 11, 0);
  EXPECT_EQ(stream.GetSize(), 10000);
  // 2500 of the 10000 bytes are skipped, which leaves 7500.
  ASSERT_TRUE(stream.Seek(2500));
  EXPECT_EQ(Drain(stream).size(), 7500u);
  // A missing file shows in IsOpen and in Read, not in the constructor.
  CDBGrowingBufferStream missing(Root() + "none.bin", 11, 0);
  EXPECT_FALSE(missing.IsOpen());
  char byte;
  EXPECT_EQ(missing.Read(&byte, 1), CHttpBodyStream::kError);
}

TEST_F(MediaStreamsTest, OutputIsFollowedWhileItsJobRuns) {
  const std::string path = Root() + "1-41.vxmv";
  ASSERT_TRUE(vxmtest::WriteFile(path, ""));
  // The row must exist before the first read, or the empty file would count as complete.
  const int64_t job = AddJob(path);
  CDBGrowingBufferStream stream(path, 41, 0);
  stream.SetWaitInterval(std::chrono::milliseconds(2));
  char buffer[64];
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0);  // nothing yet, the job runs
  Append(path, std::string(100, 'x'));
  EXPECT_EQ(stream.GetSize(), 100);
  // 100 bytes against a buffer of 64: one full read, then the 36 left over.
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 64);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 36);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0);  // caught up
  // Writes the last bytes before the row goes, so whoever finds the job gone can rely on the file
  // being whole.
  std::thread writer([&] {
    Append(path, std::string(50, 'y'));
    CDBHelper::GetDB(true)->DeleteTranscoding(job);
    CDBHelper::CloseDB(false);
  });
  writer.join();
  EXPECT_EQ(Drain(stream).size(), 50u);  // the rest, then the end
}

TEST_F(MediaStreamsTest, UdpRelayKeepsToItsSender) {
  // Port 0 lets the system choose; Port() tells the senders which one it became.
  CDBGrowingBufferStreamUDP stream("127.0.0.1", 0, 0);
  ASSERT_TRUE(stream.IsBound());
  stream.SetReceiveTimeout(500);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(stream.Port()));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  auto sender = [] { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); };
  const int capture = sender(), stranger = sender();
  // 61972 bytes, which still fits one IPv4 datagram (at most 65507) but is far more than the read
  // buffer.
  const std::string big(70000 - 28 - 8000, 'c');  // one datagram longer than a read
  ASSERT_EQ(sendto(capture, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(big.size()));
  char buffer[1000];
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 1000);
  std::string rest;
  // The tail of the datagram must be kept between reads: 60972 bytes are left after the first, so
  // 60 more full reads and one of 972.
  while (rest.size() < big.size() - 1000) {
    const long long got = stream.Read(buffer, sizeof buffer);
    ASSERT_GT(got, 0);
    rest.append(buffer, static_cast<size_t>(got));
  }
  EXPECT_EQ(rest.size(), big.size() - 1000);
  // Sent ahead of the good datagram, so it would be read first if the stream did not drop it. The
  // large datagram has already settled who the sender is.
  sendto(stranger, "evil", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  sendto(capture, "good", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "good");
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), CHttpBodyStream::kError);  // silence ends it
  close(capture);
  close(stranger);
}

// A stranger's datagrams do not hold off the silence time-out.
TEST_F(MediaStreamsTest, UdpRelayTimesOutWhileAStrangerSends) {
  VXM_REQUIRE_NETNS();
  CDBGrowingBufferStreamUDP stream("127.0.0.1", 0, 0);
  ASSERT_TRUE(stream.IsBound());
  // The slice is the delay allowed for noticing the time-out. With 200 ms of slack on top, the
  // read must end between 600 and 1000 ms.
  constexpr int kTimeoutMs = 600, kSliceMs = 200;
  stream.SetReceiveTimeout(kTimeoutMs);
  sockaddr_in to{}, from{};
  to.sin_family = from.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(stream.Port()));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
  const int stranger = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(stranger, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  std::atomic<bool> done{false};
  std::thread sender([&] {
    for (int i = 0; i < 100 && !done; ++i) {  // at most 5 s
      sendto(stranger, "evil", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  char buffer[100];
  const auto start = std::chrono::steady_clock::now();
  // About a dozen datagrams arrive during this read. If each restarted the wait, it would last
  // until the thread stops sending.
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), CHttpBodyStream::kError);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The thread is stopped and joined before its socket is closed.
  done = true;
  sender.join();
  close(stranger);
  EXPECT_GE(elapsed, std::chrono::milliseconds(kTimeoutMs));
  EXPECT_LT(elapsed, std::chrono::milliseconds(kTimeoutMs + kSliceMs + 200));
}

TEST_F(MediaStreamsTest, UdpRelayCarriesAnFfmpegCapture) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  CDBGrowingBufferStreamUDP stream("127.0.0.1", 0, 0);
  ASSERT_TRUE(stream.IsBound());
  // Leaves ffmpeg time to start before silence counts as the end.
  stream.SetReceiveTimeout(10000);
  vxmtest::CPeerProcess ffmpeg;
  ASSERT_TRUE(ffmpeg.Start({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                            "testsrc=size=64x48:rate=10:duration=5", "-c:v", "mpeg2video", "-f", "mpegts",
                            "udp://127.0.0.1:" + std::to_string(stream.Port()) + "?pkt_size=1316"},
                           Root() + "ffmpeg.log"));
  std::string received;
  char buffer[8192];
  // Three transport-stream packets of 188 bytes, 564 in all. A datagram of 1316 bytes carries
  // seven.
  while (received.size() < 3 * 188) {
    const long long got = stream.Read(buffer, sizeof buffer);
    ASSERT_GT(got, 0);
    received.append(buffer, static_cast<size_t>(got));
  }
  // 0x47 is the sync byte that starts each packet, so the data begins on a packet boundary.
  EXPECT_EQ(received[0], 0x47);  // a transport-stream packet
}

}  // namespace
