// The online URL dialog and its test dialog against a local HTTP server on
// 127.0.0.1: a direct address, playlists and reference files, a missing file,
// an address that never answers; and the reference readers on small files.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <fstream>
#include <sstream>

#include "core/library/DBItemFile.h"
#include "kit/LoopbackHttpServer.h"
#include "manager/ManagerDBEnv.h"
#include "manager/dialogs/DlgOnlineURL.h"
#include "manager/dialogs/DlgOnlineURLTest.h"
#include "manager/dialogs/OnlineURLReferences.h"
#include "manager/shell/Msg.h"
#include "support/MediaFixtures.h"

namespace {

// Binary mode keeps the MP3 bytes unchanged. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Serves one generated MP3 and several playlists that refer to it from a local server. The tests
// drive the dialogs directly and read the messages they raise from Prompt.
class COnlineURLDialogsTest : public CManagerDBEnv {
protected:
  void SetUp() override {
    CManagerDBEnv::SetUp();
    // Skipping in SetUp also keeps the test body from running, so no test meets a null m_server.
    if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    const std::string mp3 = vxmtest::MakeMp3(Root());
    ASSERT_FALSE(mp3.empty());
    m_mp3 = ReadAll(mp3);
    // The handler builds addresses through Url(), which needs m_server. That works because
    // requests arrive only after this assignment, when a test starts probing.
    m_server = std::make_unique<vxmtest::CLoopbackHttpServer>(
        [this](const std::string& path, const std::string&) { return Answer(path); });
    ASSERT_GT(m_server->Port(), 0);
    m_limits.limitMs = 1500;
    m_limits.ioTimeoutMs = 5000;  // longer than the limit: a silent server stays silent until then
  }

  // Playlists mix the playable tone with an address that falls through to the 404 at the end, so
  // the test dialog gets both a valid and an invalid row.
  std::string Answer(const std::string& path) {
    using S = vxmtest::CLoopbackHttpServer;
    const std::string tone = Url("/tone.mp3");
    const std::string missing = Url("/missing.mp3");
    if (path == "/tone.mp3") return S::Answer(200, m_mp3, "Content-Type: audio/mpeg\r\n");
    if (path == "/endless") return "HANG";
    // Holds a byte order mark, comments, a blank line, an address padded with blanks, a file
    // address and plain text. Only the two http addresses may be listed, without the padding.
    if (path == "/list.m3u")
      return S::Answer(200, "\xEF\xBB\xBF#EXTM3U\r\n# a comment\r\n\r\n#EXTINF:-1,Tone\r\n" + tone +
                                "\r\n  " + missing + "  \r\nfile:///etc/hostname\r\nnot a url\r\n");
    // Tags and attributes vary in letter case, and the missing file comes first, so the valid row
    // is not simply row 0. The file reference in the second entry must be dropped.
    if (path == "/list.asx")
      return S::Answer(200, "<ASX version=\"3.0\"><Title>Radio</Title><Entry><Ref HREF=\"" + missing +
                                "\"/><Ref href=\"" + tone + "\"/><Abstract>Tones</Abstract></Entry>"
                                "<entry><ref href=\"file:///etc/hostname\"/></entry></ASX>");
    // Both media sit in one seq, and only the first of a seq is expected in the list, so the
    // missing file does not show up there.
    if (path == "/list.wpl")
      return S::Answer(200, "<?wpl version=\"1.0\"?><smil><head><title>Mix</title></head><body><seq><media src=\"" +
                                tone + "\"/><media src=\"" + missing + "\"/></seq></body></smil>");
    return S::Answer(404, "not here");
  }
  std::string Url(const std::string& path) const { return m_server->Url(path); }
  QString QUrl(const std::string& path) const { return QString::fromStdString(Url(path)); }

  // Searches all requests recorded since the list was last cleared, so a test with several cases
  // clears Prompt.Requests between them.
  bool Asked(int text) const {
    for (const CPromptRequest& r : Prompt.Requests)
      if (r.mainInstruction == CMsg(text).Text()) return true;
    return false;
  }

  std::string m_mp3;
  std::unique_ptr<vxmtest::CLoopbackHttpServer> m_server;
  CFFmpegHelper::SURLProbeLimits m_limits;
};

TEST_F(COnlineURLDialogsTest, DirectAddressBecomesAnOnlineItem) {
  CDBItemFile item;
  CDlgOnlineURL dialog(item, nullptr);
  dialog.SetProbeLimits(m_limits);
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  // Typed without a scheme: "http://" goes in front.
  dialog.URLBox()->setText(QUrl("/tone.mp3").mid(7));
  EXPECT_EQ(dialog.URLBox()->text(), QUrl("/tone.mp3"));
  QElapsedTimer clock;
  clock.start();
  dialog.OnTestURL();
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(Prompt.Requests.empty());
  ASSERT_TRUE(dialog.OkButton()->isEnabled());
  // The probe sets Type 10; accept() below turns it into 50 with Subtype 18.
  EXPECT_EQ(item.Type, 10);
  EXPECT_FALSE(item.AudioStreams.empty());
  dialog.TitleBox()->setText(QStringLiteral("Tone radio"));
  dialog.RatingBox()->setCurrentIndex(3);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.Changed());
  EXPECT_EQ(item.Type, 50);
  EXPECT_EQ(item.Subtype, 18);
  EXPECT_EQ(item.Path, Url("/tone.mp3"));
  EXPECT_EQ(item.Title, "Tone radio");
  // Only the title was entered; accept() fills the sort title from it.
  EXPECT_EQ(item.SortTitle, "Tone radio");
  EXPECT_EQ(item.Parental, 3);

  // The same address again (in another letter case) is refused for a new item.
  Main().AddFile(item, 0);
  CDBItemFile second;
  CDlgOnlineURL again(second, nullptr);
  // Upper-cases the whole address and then restores the scheme, so host and path differ from the
  // stored item in letter case only.
  again.URLBox()->setText(QUrl("/tone.mp3").toUpper().replace(QLatin1String("HTTP://"), QLatin1String("http://")));
  again.TitleBox()->setText(QStringLiteral("x"));
  again.accept();
  EXPECT_NE(again.result(), QDialog::Accepted);
  EXPECT_TRUE(Asked(422));
}

TEST_F(COnlineURLDialogsTest, PlaylistsOfferExactlyTheirAddresses) {
  const struct {
    const char* path;
    std::vector<std::string> listed;  // paths on the server, in order
    QString title;
  } cases[] = {
      {"/list.m3u", {"/tone.mp3", "/missing.mp3"}, QStringLiteral("<Untitled>")},
      {"/list.asx", {"/missing.mp3", "/tone.mp3"}, QStringLiteral("Radio")},
      {"/list.wpl", {"/tone.mp3"}, QStringLiteral("Mix")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Otherwise a message from an earlier playlist could reach the check for text 424 at the end
    // of the loop.
    Prompt.Requests.clear();
    CDBItemFile item;
    CDlgOnlineURL dialog(item, nullptr);
    dialog.SetProbeLimits(m_limits);
    dialog.URLBox()->setText(QUrl(c.path));
    std::vector<std::pair<QString, int>> rows;
    // Stands in for running the test dialog modally: it probes the rows, picks the valid one and
    // returns the result code that the URL dialog goes on with.
    dialog.RunTestDialog = [&](CDlgOnlineURLTest& test) {
      QAbstractItemModelTester tester(&test.Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
      test.show();
      test.RunTests();
      int valid = -1;
      for (int row = 0; row < test.Model().rowCount(); ++row) {
        rows.emplace_back(test.Model().URL(row), test.Model().Status(row));
        if (test.Model().Status(row) == COnlineURLTestModel::kValid) valid = row;
        // An invalid row keeps OK disabled.
        if (test.Model().Status(row) == COnlineURLTestModel::kInvalid) {
          test.View()->setCurrentIndex(test.View()->model()->index(row, 0));
          EXPECT_FALSE(test.OkButton()->isEnabled());
        }
      }
      // No playable row: answers as if the user had cancelled, and the row checks below report the
      // difference.
      if (valid < 0) return static_cast<int>(QDialog::Rejected);
      test.View()->setCurrentIndex(test.View()->model()->index(valid, 0));
      EXPECT_TRUE(test.OkButton()->isEnabled());
      test.accept();
      return test.result();
    };
    dialog.OnTestURL();
    // Stops here on a wrong count, because the loop indexes both lists together. It also catches a
    // test dialog that was never run, since rows would then be empty.
    ASSERT_EQ(rows.size(), c.listed.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].first, QUrl(c.listed[i]));
      EXPECT_EQ(rows[i].second, c.listed[i] == "/tone.mp3" ? COnlineURLTestModel::kValid : COnlineURLTestModel::kInvalid);
    }
    // The chosen row's address replaces that of the playlist.
    EXPECT_EQ(dialog.URLBox()->text(), QUrl("/tone.mp3"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.TitleBox()->text(), c.title);
    EXPECT_FALSE(Asked(424));
  }
}

TEST_F(COnlineURLDialogsTest, FailuresShowTheirTexts) {
  // A missing file: no playlist behind it either.
  {
    CDBItemFile item;
    // Differs from the 10 that a successful probe leaves, so the check below can tell that the old
    // type was restored.
    item.Type = 11;
    CDlgOnlineURL dialog(item, nullptr);
    dialog.SetProbeLimits(m_limits);
    dialog.URLBox()->setText(QUrl("/nothing.mp3"));
    dialog.OnTestURL();
    EXPECT_TRUE(Asked(424));
    EXPECT_EQ(item.Type, 11);  // put back
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
  }
  // Too short: probes nothing.
  {
    Prompt.Requests.clear();
    // Taken before the test so that an unchanged count proves no request went out.
    const int requests = m_server->Requests();
    CDBItemFile item;
    CDlgOnlineURL dialog(item, nullptr);
    dialog.URLBox()->setText(QStringLiteral("a://b"));
    dialog.OnTestURL();
    EXPECT_TRUE(Asked(423));
    EXPECT_FALSE(Asked(424));
    EXPECT_EQ(m_server->Requests(), requests);
  }
}

TEST_F(COnlineURLDialogsTest, SilentAddressEndsAtTheLimitWhileTheWindowKeepsRunning) {
  CDBItemFile item;
  CDlgOnlineURL dialog(item, nullptr);
  dialog.SetProbeLimits(m_limits);
  dialog.show();
  dialog.URLBox()->setText(QUrl("/endless"));
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  // Ticks only while the event loop runs, so the count shows whether the window stayed responsive
  // during the probe.
  ticker.start(50);
  QElapsedTimer clock;
  clock.start();
  dialog.OnTestURL();
  const qint64 elapsed = clock.elapsed();
  EXPECT_TRUE(Asked(723));
  EXPECT_TRUE(Asked(424));
  EXPECT_GE(elapsed, m_limits.limitMs);
  // With a limit of 1500 ms this allows up to 8000 ms, leaving room for more than one attempt and
  // a slow machine.
  EXPECT_LT(elapsed, 4 * m_limits.limitMs + 2000);
  // 1500 ms at 50 ms a tick gives 30 ticks; half of them, 15, are enough.
  EXPECT_GE(ticks, m_limits.limitMs / 50 / 2);
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
}

TEST_F(COnlineURLDialogsTest, CancelledProbeEndsAtOnceWithItsWorker) {
  CDBItemFile item;
  CDlgOnlineURL dialog(item, nullptr);
  // Both limits lie far above the 10 s allowed below, so only the cancel can end the probe in
  // time.
  m_limits.limitMs = 20000;
  m_limits.ioTimeoutMs = 20000;
  dialog.SetProbeLimits(m_limits);
  dialog.show();
  dialog.URLBox()->setText(QUrl("/endless"));
  // The progress dialog shows after a moment; its Cancel ends the wait.
  QTimer canceller;
  // Looks again every 100 ms, since the progress dialog does not exist yet when OnTestURL()
  // starts.
  QObject::connect(&canceller, &QTimer::timeout, [&dialog] {
    for (auto* progress : dialog.findChildren<QProgressDialog*>())
      if (progress->isVisible())
        for (auto* button : progress->findChildren<QPushButton*>()) button->click();
  });
  canceller.start(100);
  QElapsedTimer clock;
  clock.start();
  dialog.OnTestURL();
  EXPECT_LT(clock.elapsed(), 10000);
  // Text 723 belongs to a probe that ran into its limit, as the silent address test shows; a
  // cancel must not raise it.
  EXPECT_FALSE(Asked(723));
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
}

TEST_F(COnlineURLDialogsTest, EditingWithoutChangesLeavesTheFlagClear) {
  CDBItemFile item;
  // An item with an ID, type 50 and an address opens for editing: OK is enabled without a probe,
  // and the window has its own title.
  item.ID = 7;
  item.Type = 50;
  item.Path = Url("/tone.mp3");
  item.Title = "Radio";
  item.Parental = 2;
  CDlgOnlineURL dialog(item, nullptr);
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
  EXPECT_EQ(dialog.windowTitle(), CMsg(417).Text());
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.Changed());
}

// Needs neither server nor database, as the readers work on files written to the temporary folder.
TEST(COnlineURLReferencesTest, ReadersFindOnlyNetworkAddresses) {
  const std::string folder = testing::TempDir();
  const struct {
    const char* name;
    const char* text;
    std::vector<std::string> urls;
  } cases[] = {
      {"a.m3u", "\xEF\xBB\xBFhttp://h/1\n#http://h/c\n\n  https://h/2  \nfile:///etc/hostname\nrel/x.mp3\n",
       {"http://h/1", "https://h/2"}},
      {"b.asx",
       "<asx><repeat><entry><ref href='mms://h/1'/><ref href='/local'/></entry></repeat>"
       "<entry><ref href='http://h/2'/></entry></asx>",
       {"mms://h/1", "http://h/2"}},
      {"c.wpl",
       "<smil><body><seq><media src='http://h/1'/><media src='http://h/x'/><media src='http://h/y'/></seq>"
       "<seq><media src='http://h/2'/><media src='http://h/z'/><media src='http://h/w'/></seq></body></smil>",
       {"http://h/1", "http://h/2"}},
  };
  for (const auto& c : cases) {
    const std::string path = folder + c.name;
    // The temporary stream closes at the end of this statement, so the reader finds the complete
    // file.
    std::ofstream(path, std::ios::binary) << c.text;
    COnlineURLReferences::URLList urls;
    std::string title, description;
    const std::string name = c.name;
    if (name.back() == 'u') COnlineURLReferences::ParseM3U(path, urls);
    if (name.back() == 'x') COnlineURLReferences::ParseASX(path, urls, title, description);
    if (name.back() == 'l') COnlineURLReferences::ParseWPL(path, urls, title);
    EXPECT_EQ(urls, c.urls) << c.name;
  }
  const std::string ini = folder + "d.pls";
  std::ofstream(ini) << "[Reference]\nRef1=HTTP://H/SELF\nRef2=http://h/other\n[playlist]\nFile1=http://h/p\n";
  COnlineURLReferences::URLList urls;
  // The second argument is the address the file came from. Ref1 equals it apart from letter case
  // and is left out, and the playlist entry is listed before Ref2 although it stands later in the
  // file.
  COnlineURLReferences::ParseINI(ini, "http://h/self", urls);
  EXPECT_EQ(urls, (COnlineURLReferences::URLList{"http://h/p", "http://h/other"}));
}

}  // namespace
