// Byte ranges of a 10 MB file, answered by a test handler from file-range
// bodies, fetched with libcurl and with a raw socket.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "HttpServerTestSupport.h"
#include "kit/HttpClient.h"

using namespace httptest;

namespace {

// Serves a 10 MB file of random bytes through a handler that turns the Range header into a slice
// of the file, and compares what clients receive with a copy in memory. One table of ranges is run
// through both clients. The sent and progress callbacks store their reports in globals, which the
// tests read. AwaitSent takes a report away as it reads it, so it fits one call per answer; SetUp
// resets only the sent report, and the progress test empties its own list.
constexpr long long kSize = 10 * 1024 * 1024;

// A small range handler: one "bytes=" range, 206 with Content-Range, 416 past
// the end, 400 for anything it cannot read.
int ServeRange(const std::string& path, const CHttpRequest& request, CHttpResponse& response) {
  const std::string* range = request.Headers().Get("Range");
  if (range == nullptr) return response.SetFileBody(path) ? KIT_SUCCESS : KIT_ERROR_NO_SUCH_ITEM;
  long long first = -1, last = -1;
  char tail = 0;
  // The trailing %c matches only if something follows the number, so a count of 2 means nothing is
  // left over: "bytes=0-0" gives 2, "bytes=0-0x" gives 3. For "bytes=-500" the first %lld takes
  // -500 and the missing second dash leaves the count at 1; the first >= 0 of the next branch then
  // passes it on to the suffix form.
  if (std::sscanf(range->c_str(), "bytes=%lld-%lld%c", &first, &last, &tail) == 2) {
  } else if (std::sscanf(range->c_str(), "bytes=%lld-%c", &first, &tail) == 1 && first >= 0) {
    last = kSize - 1;
  } else if (std::sscanf(range->c_str(), "bytes=-%lld%c", &last, &tail) == 1 && last > 0) {
    // The last 500 bytes start at 10485760 - 500 = 10485260; a suffix longer than the file is cut
    // to the whole of it, so first cannot turn negative.
    first = kSize - std::min(last, kSize);
    last = kSize - 1;
  } else {
    response.SetStatus(400);
    return KIT_SUCCESS;
  }
  if (first < 0 || first >= kSize || last < first) {
    response.SetStatus(416);
    response.SetHeader("Content-Range", "bytes */" + std::to_string(kSize));
    return KIT_SUCCESS;
  }
  // Follows the check above, after which first lies inside the file, so the cut cannot put last
  // before first: 10485000-99999999 becomes 10485000-10485759.
  last = std::min(last, kSize - 1);
  response.SetStatus(206);
  response.SetHeader("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                          "/" + std::to_string(kSize));
  // Both ends are inclusive, hence the + 1: 0-0 is one byte.
  response.SetFileBody(path, first, last - first + 1);
  return KIT_SUCCESS;
}

// The last sent-callback report; -1 until one came.
std::atomic<long long> g_sent{-1};
// The progress reports, with when they came.
std::mutex g_progressLock;
std::vector<std::pair<std::chrono::steady_clock::time_point, long long>> g_progress;

// The file is made once for the suite, while each test gets a server of its own.
class HttpServerRange : public CServerFixture {
protected:
  static void SetUpTestSuite() {
    // One file per process: ctest runs the cases of this suite side by side.
    s_path = ::testing::TempDir() + "/http-range-10mb-" + std::to_string(getpid()) + ".bin";
    s_data.resize(kSize);
    // The fixed seed gives the same bytes in each run, and random content makes a slice from the
    // wrong offset show.
    std::mt19937 random(11);
    for (char& c : s_data) c = static_cast<char>(random());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test reads it.
    std::ofstream(s_path, std::ios::binary).write(s_data.data(), kSize);
  }
  static void TearDownTestSuite() {
    std::remove(s_path.c_str());
    s_data.clear();
  }
  void SetUp() override {
    g_sent = -1;
    StartServer([](const CHttpRequest& request, CHttpResponse& response) {
      response.SetOnSent([](long long bytes) { g_sent = bytes; });
      response.SetOnProgress([](long long bytes) {
        std::lock_guard<std::mutex> lock(g_progressLock);
        g_progress.emplace_back(std::chrono::steady_clock::now(), bytes);
      });
      return ServeRange(s_path, request, response);
    });
  }
  static std::string s_path;
  static std::string s_data;
};
std::string HttpServerRange::s_path;
std::string HttpServerRange::s_data;

struct RangeCase {
  const char* range;
  int status;
  long long first;  // expected slice; -1 for no body check
  long long length;
  std::string contentRange;
};

std::vector<RangeCase> Cases() {
  const std::string total = "/" + std::to_string(kSize);
  return {
      {"bytes=0-0", 206, 0, 1, "bytes 0-0" + total},
      {"bytes=5242880-5242899", 206, 5242880, 20, "bytes 5242880-5242899" + total},
      {"bytes=10485759-10485759", 206, kSize - 1, 1, "bytes 10485759-10485759" + total},
      {"bytes=-500", 206, kSize - 500, 500, "bytes 10485260-10485759" + total},
      {"bytes=0-", 206, 0, kSize, "bytes 0-10485759" + total},
      {"bytes=10485000-99999999", 206, 10485000, kSize - 10485000, "bytes 10485000-10485759" + total},
      {"bytes=10485760-", 416, -1, 0, "bytes */10485760"},
      {"bytes=20000000-20000010", 416, -1, 0, "bytes */10485760"},
      {"bytes=abc", 400, -1, 0, ""},
      {"items=0-5", 400, -1, 0, ""},
      {"bytes=5-1", 416, -1, 0, "bytes */10485760"},
  };
}

TEST_F(HttpServerRange, RangesThroughLibcurl) {
  CHttpClient client;
  for (const RangeCase& c : Cases()) {
    CHttpClient::Request request;
    request.url = Url("/movie.bin");
    request.headers.Set("Range", c.range);
    CHttpClient::Response response;
    ASSERT_EQ(client.Send(request, response), KIT_SUCCESS) << c.range;
    EXPECT_EQ(response.status, c.status) << c.range;
    EXPECT_EQ(response.headers.GetOr("Content-Range"), c.contentRange) << c.range;
    if (c.first < 0) continue;
    EXPECT_EQ(response.headers.GetOr("Content-Length"), std::to_string(c.length)) << c.range;
    // A bare comparison keeps up to 10 MB of bytes out of the failure message.
    EXPECT_TRUE(response.body == s_data.substr(c.first, c.length)) << c.range;
  }
}

TEST_F(HttpServerRange, RangesThroughARawSocketOnOneConnection) {
  CRawSocket socket = Connect();
  for (const RangeCase& c : Cases()) {
    ASSERT_TRUE(socket.Send(std::string("GET /movie.bin HTTP/1.1\r\nHost: h\r\nRange: ") + c.range +
                            "\r\n\r\n"));
    CRawAnswer answer = ReadAnswer(socket, 10000);
    // The rest of an unfinished answer would be taken for the start of the next one on this
    // connection, so the test stops here.
    ASSERT_TRUE(answer.complete) << c.range;
    EXPECT_EQ(answer.status, c.status) << c.range;
    if (c.first >= 0) {
      EXPECT_TRUE(answer.body == s_data.substr(c.first, c.length)) << c.range;
    }
  }
  ASSERT_TRUE(socket.Send("GET /movie.bin HTTP/1.1\r\nHost: h\r\n\r\n"));
  CRawAnswer whole = ReadAnswer(socket, 10000);
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == s_data);
}

// The next sent-callback report, waited for up to 5 s; -1 when none came.
long long AwaitSent() {
  for (int i = 0; i < 500 && g_sent < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return g_sent.exchange(-1);
}

// The sent callback hears every byte of a complete answer, and about what a
// client that left early took.
TEST_F(HttpServerRange, SentBytesAreReportedWhenTheAnswerEnds) {
  for (const char* range : {"bytes=0-", "bytes=5242880-5242899"}) {
    CRawAnswer answer = Exchange(std::string("GET /m HTTP/1.1\r\nHost: h\r\nRange: ") + range + "\r\n\r\n");
    EXPECT_EQ(AwaitSent(), static_cast<long long>(answer.body.size())) << range;
  }
  CRawSocket socket = Connect(nullptr, 64 * 1024);
  ASSERT_TRUE(socket.Send("GET /m HTTP/1.1\r\nHost: h\r\n\r\n"));
  std::string taken;
  while (taken.size() < 1024 * 1024 && socket.Receive(taken, 2000) > 0) {
  }
  socket.Close();
  const long long sent = AwaitSent();
  // The bytes taken include the response head, which the report leaves out; 1024 bytes allow for
  // it.
  EXPECT_GE(sent, static_cast<long long>(taken.size()) - 1024);
  // Socket buffers can take in more than the client read, so the bound is loose, but far from the
  // whole file.
  EXPECT_LT(sent, kSize / 2);
}

// While a file body goes out, the progress callback hears about once a second
// how far a slow client got, and nothing once the end was reported.
TEST_F(HttpServerRange, ProgressIsReportedWhileAFileBodyIsSent) {
  {
    std::lock_guard<std::mutex> lock(g_progressLock);
    g_progress.clear();
  }
  CRawSocket socket = Connect(nullptr, 64 * 1024);
  ASSERT_TRUE(socket.Send("GET /m HTTP/1.1\r\nHost: h\r\n\r\n"));
  std::string taken;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3300);
  // At most 32 KB per 20 ms makes about 165 reads or 5 MB in 3.3 s, so the file of 10 MB is not
  // finished.
  while (std::chrono::steady_clock::now() < until && socket.Receive(taken, 2000, 32 * 1024) > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<std::pair<std::chrono::steady_clock::time_point, long long>> reports;
  {
    std::lock_guard<std::mutex> lock(g_progressLock);
    reports = g_progress;
  }
  // One report a second comes to about three in 3.3 s; two and four leave room for timing.
  ASSERT_GE(reports.size(), 2u);
  ASSERT_LE(reports.size(), 4u);
  for (size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GT(reports[i].second, reports[i - 1].second);
    EXPECT_GE(reports[i].first - reports[i - 1].first, std::chrono::milliseconds(900));
  }
  // The client's socket buffers hold what it acknowledged but did not read yet.
  EXPECT_LE(reports.back().second, static_cast<long long>(taken.size()) + 4 * 1024 * 1024);
  EXPECT_LT(reports.back().second, kSize);
  socket.Close();
  EXPECT_GE(AwaitSent(), reports.back().second);
  const size_t count = reports.size();
  // Longer than the second between reports, so one that still came after the end would be seen.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::lock_guard<std::mutex> lock(g_progressLock);
  EXPECT_EQ(g_progress.size(), count);
}

}  // namespace
