// Answers that are too big, never come or are cut off end a lookup cleanly.
#include <atomic>
#include <chrono>
#include <thread>

#include "online/OnlineTestEnv.h"

namespace {

class HostileAnswersTest : public COnlineHelperTest {
protected:
  // Uses the steady clock, so a change of the system time during the test cannot distort the
  // measured span.
  double Seconds(const std::function<void()>& body) {
    const auto begin = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
};

}  // namespace

TEST_F(HostileAnswersTest, OversizedAnswersAreRefused) {
  // Announces 100 MiB but carries only 4096 bytes, so the size can be refused from the header. The
  // second answer gives no length, so its 3 MiB can be noticed only while the body is read.
  const std::string declared = "HTTP/1.0 200 X\r\nContent-Length: 104857600\r\n\r\n" + std::string(4096, '{');
  const std::string unsized = "HTTP/1.0 200 X\r\n\r\n" + std::string(3 * 1024 * 1024, ' ');
  for (const std::string& answer : {declared, unsized}) {
    // Both paths get the answer, so the search meets it whichever of them it asks first.
    m_mock.Raw("/3/configuration", answer);
    m_mock.Raw("/3/search/movie", answer);
    m_helper.Title = "big";
    EXPECT_FALSE(m_helper.SearchTheMovieDB());
    EXPECT_TRUE(m_helper.Reply.empty());
  }
  EXPECT_TRUE(Logged("Failed to download data"));
}

TEST_F(HostileAnswersTest, AServiceThatNeverAnswersEndsAtTheDeadline) {
  COnlineSettings settings = vxmtest::MockSettings(m_mock.Base());
  settings.AnswerLimits.deadline_ms = 500;
  m_helper.SetSettings(settings);
  m_mock.Raw("/api/public/v1.0/movies.json", "HANG");
  m_helper.Title = "slow";
  const double took = Seconds([&] { EXPECT_FALSE(m_helper.SearchRottenTomatoes()); });
  // Six times the 500 ms deadline, which leaves room for a slow machine while still catching a
  // lookup that ignores the limit.
  EXPECT_LT(took, 3.0);
}

TEST_F(HostileAnswersTest, CancellingEndsARunningDownload) {
  std::atomic<bool> cancel{false};
  m_helper.SetCancelFlag(&cancel);
  m_mock.Raw("/func/vexmira_vido.php", "HANG");
  m_helper.Title = "slow";
  std::thread stopper([&] {
    // The delay lets the download get under way first, so that a running request is cancelled
    // rather than one not yet started.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  const double took = Seconds([&] { EXPECT_FALSE(m_helper.SearchVIDO()); });
  stopper.join();
  EXPECT_LT(took, 4.0);  // the HTTP client looks at the flag about once a second
  // Nothing more is sent once cancelled.
  const size_t requests = m_mock.Count();
  std::unique_ptr<uint8_t[]> image;
  uint32_t size = 0;
  EXPECT_FALSE(m_helper.GetArtwork(m_mock.Base() + "/x.jpg", image, size));
  EXPECT_EQ(m_mock.Count(), requests);
  EXPECT_EQ(image, nullptr);
}

TEST_F(HostileAnswersTest, ArtworkMustBeAPictureFromA200Answer) {
  m_mock.Json("/page.jpg", "<html>hello</html>");
  // Raw is needed here because Json wraps its body in a 200 answer. The bytes are a good picture,
  // so only the status can cause the refusal.
  m_mock.Raw("/created.jpg", COnlineMock::Answer(201, COnlineMock::Jpeg()));
  m_mock.Json("/ok.jpg", COnlineMock::Jpeg());
  std::unique_ptr<uint8_t[]> image;
  uint32_t size = 0;
  EXPECT_FALSE(m_helper.GetArtwork(m_mock.Base() + "/page.jpg", image, size));
  EXPECT_FALSE(m_helper.GetArtwork(m_mock.Base() + "/created.jpg", image, size));
  EXPECT_FALSE(m_helper.GetArtwork(m_mock.Base() + "/missing.jpg", image, size));
  // Checked after three refusals: a page with status 200, a picture with 201 and an unregistered
  // path, which the mock answers with 404.
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(m_helper.GetArtwork(m_mock.Base() + "/ok.jpg", image, size));
  EXPECT_EQ(size, COnlineMock::Jpeg().size());
}
