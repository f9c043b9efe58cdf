// The status page: its four bodies from fixture figures and rows, escaping,
// what each link does to the databases, and the refresh cadence.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <vector>

#include "core/db/DBTranscoding.h"
#include "core/scan/ThreadProcessFiles.h"
#include "manager/ManagerDBEnv.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ReportMarkup.h"
#include "manager/views/ReportModel.h"
#include "manager/views/StatusFigures.h"
#include "manager/views/StatusJobsMarkup.h"
#include "manager/views/StatusLinks.h"
#include "manager/views/StatusMarkup.h"
#include "manager/views/VexmiraMediaStatusView.h"

namespace {

using vxm::prompt::kIdCancel;
using vxm::prompt::kIdNo;
using vxm::prompt::kIdYes;

// Checks the status page in layers. Hand-filled figures go through the formatters to markup, which
// is compared either as it stands or as the plain text a reader would see. Further tests read the
// figures from database rows, and send link tags to the click handler and look at the rows and
// prompts afterwards. The last test joins these steps in a real view with its timer and a mouse
// click. Jobs, streams and files in progress live in the helper database and folders in the main
// one, so each test writes its rows before it reads or clicks.
const std::string kHostile = "&<a href='TR-1'>x</a>.mp3";

std::string Str(const QString& text) { return text.toStdString(); }

// The text a body shows, and whether its markup was well formed.
std::string Shown(const QString& markup) {
  // Goes through the same conversion to rich text that the page's markup needs, then lets
  // QTextDocument drop the tags and resolve the entities. Checks on the result are therefore about
  // visible text, not about how it is marked up.
  const CRichText rich = ConvertMarkup(markup, false);
  EXPECT_TRUE(rich.ok) << Str(markup);
  QTextDocument document;
  document.setHtml(rich.html);
  return Str(document.toPlainText());
}

// A job with a title made from its ID, such as "Clip 5" for 5; every field not set here keeps its
// constructed value.
std::unique_ptr<CDBTranscoding> Job(int64_t id, int status, int type = 11) {
  auto job = std::make_unique<CDBTranscoding>();
  job->ID = id;
  job->Status = status;
  job->FileType = type;
  job->FileTitle = "Clip " + std::to_string(id);
  return job;
}

class StatusPageTest : public CManagerDBEnv {
 protected:
  // An ASSERT leaves this function alone, not the test that called it: after a failed statement
  // the test is marked as failed but carries on.
  void Exec(CDBConnection& db, const std::string& sql) {
    ASSERT_EQ(CDBFuncs::SQLExecute(db.Handle(), sql.c_str()), SQLITE_DONE) << sql;
  }
  // Read afresh from the table, so a check sees what a link click really wrote.
  int64_t JobStatus(int64_t id) {
    return Number(Helper(), "SELECT Status FROM Transcoding WHERE ID=" + std::to_string(id));
  }
};

TEST_F(StatusPageTest, IdleBodiesShowOnlyTheGreenState) {
  CStatusFigures figures;
  const std::string idle = "Status: <Bold><Run Foreground='#00AA00'>Idle</Run></Bold>";
  for (const QString& body :
       {CStatusMarkup::FormatFilesStatus(figures), CStatusJobsMarkup::FormatStreamingStatus(figures),
        CStatusJobsMarkup::FormatTranscodingStatus(figures)}) {
    EXPECT_NE(Str(body).find(idle), std::string::npos) << Str(body);
    // Searches again from just after the first text block; an idle body must not have a second
    // one.
    EXPECT_EQ(Str(body).find("<TextBlock", Str(body).find("<TextBlock") + 1), std::string::npos) << Str(body);
  }
}

TEST_F(StatusPageTest, SystemLineColoursServiceAndLogging) {
  struct Case {
    uint32_t service;
    bool setting, now;
    const char* state;
    const char* logging;
  };
  // State 4 is green, 1 is red, and the two changing states 2 and 3 are blue. Logging that is set
  // to on is red, and "pending restart" appears whenever the setting and the present state differ,
  // in either direction.
  const Case cases[] = {
      {4, true, true, "<Run Foreground='#00AA00'>Running</Run>", "<Run Foreground='#AA0000'>Enabled</Run>"},
      {1, true, false, "<Run Foreground='#AA0000'>Stopped</Run>",
       "<Run Foreground='#AA0000'>Enabled (pending restart)</Run>"},
      // Logging off is the normal state: uncoloured.
      {2, false, true, "<Run Foreground='#0000AA'>Starting...</Run>", "Logging: <Bold>Disabled (pending restart)</Bold>"},
      {3, false, false, "<Run Foreground='#0000AA'>Stopping...</Run>", "Logging: <Bold>Disabled</Bold>"},
      // A service not installed is stopped; one that cannot be read is unknown.
      {0xFFFFFFFF, false, false, "<Run Foreground='#AA0000'>Stopped</Run>", "Disabled"},
      {0, false, false, "Media Server: <Bold>&lt;Unknown&gt;</Bold>", "Disabled"},
  };
  for (const Case& c : cases) {
    CStatusFigures figures;
    figures.serviceState = c.service;
    figures.loggingSetting = c.setting;
    figures.loggingNow = c.now;
    figures.videos = 1234;
    figures.folders = 3;
    const std::string body = Str(CStatusMarkup::FormatSystemStatus(figures));
    EXPECT_NE(body.find(c.state), std::string::npos) << body;
    EXPECT_NE(body.find(c.logging), std::string::npos) << body;
    // Looked up in the visible text, so markup between the label and its number does not matter.
    EXPECT_NE(Shown(QString::fromStdString(body)).find("Folders: 3"), std::string::npos);
  }
}

TEST_F(StatusPageTest, FilesBodyStatesFoldersAndFailures) {
  auto folder = [](int64_t id, int action, int files, int current) {
    auto f = std::make_unique<CDBProcessingFolder>();
    f->FolderID = id;
    f->Path = "/media/F" + std::to_string(id);
    f->ActionType = action;
    f->FileCount = files;
    f->CurrentCount = current;
    return f;
  };
  {  // only failed items: idle, with the clear link and the red lines
    // Two items are counted and both have failed, so nothing is left to work on and the state
    // stays Idle.
    CStatusFigures figures;
    figures.items = 2;
    for (const char* path : {"/a.mp3", "/b.mp3"}) {
      figures.failed.push_back(std::make_unique<CDBItemToProcess>());
      figures.failed.back()->Path = path;
    }
    const std::string body = Str(CStatusMarkup::FormatFilesStatus(figures));
    EXPECT_NE(body.find("<Run Foreground='#00AA00'>Idle</Run>"), std::string::npos);
    EXPECT_NE(body.find("Tag='ClearFailedFiles'"), std::string::npos);
    EXPECT_NE(body.find("<Run Foreground='#AA0000'>Failed:</Run> /b.mp3"), std::string::npos);
  }
  struct Case {
    int action, files, current;
    const char* shown;  // in the text shown
    bool link;
  };
  // With no files counted the path stands alone and has no stop link. A known total gives "3 out
  // of 10", a total of 0 with 4 files seen gives "counting...", and action 3 changes the wording
  // to files processed.
  const Case cases[] = {{1, 0, 0, "Adding: /media/F7", false},
                        {1, 10, 3, "Adding: /media/F7 (3 out of 10)", true},
                        {1, 0, 4, "Adding: /media/F7 (4, counting...)", true},
                        {3, 0, 5, "Updating: /media/F7 (processed 5 files)", true}};
  for (const Case& c : cases) {
    CStatusFigures figures;
    figures.processingFolders.push_back(folder(7, c.action, c.files, c.current));
    // The page totals are separate fields from the folder's own counts, so they are set to match
    // the single folder.
    figures.fileCount = c.files;
    figures.currentCount = c.current;
    const QString body = CStatusMarkup::FormatFilesStatus(figures);
    // The headline reads Adding in every case, including action 3, whose own line says Updating.
    EXPECT_NE(Str(body).find("<Run Foreground='#0000AA'>Adding</Run>"), std::string::npos);
    EXPECT_NE(Shown(body).find(c.shown), std::string::npos) << Shown(body);
    EXPECT_EQ(Str(body).find("Tag='FS-7'") != std::string::npos, c.link) << c.action << c.files << c.current;
  }
  // Items without a folder give the Processing headline with the number left, and files waiting
  // for online data get a line of their own.
  CStatusFigures busy;
  busy.items = 5;
  busy.online = 2;
  const std::string body = Str(CStatusMarkup::FormatFilesStatus(busy));
  EXPECT_NE(body.find("Processing</Run></Bold>  files (<Bold>5</Bold> left)"), std::string::npos) << body;
  EXPECT_NE(Shown(QString::fromStdString(body)).find("Loading online metadata and thumbnails: 2 files"),
            std::string::npos);
}

TEST_F(StatusPageTest, JobLinesByStatus) {
  struct Case {
    int status;
    const char* label;  // "" none
    std::vector<const char*> tags;
  };
  // The tags are the full set of links for a status: a prefix that is not listed must be missing
  // from the line. An unknown status such as 42 has no label and keeps just the TS link.
  const Case cases[] = {{1, "<Run BaselineAlignment='Center' Foreground='#0000AA'>Queued:</Run>", {"TR-", "TG-"}},
                        {2, "Foreground='#0000AA'>Preparing:", {}},
                        {3, "Foreground='#00AA00'>Converting:", {"TS-", "TP-"}},
                        {4, "Foreground='#0000AA'>Paused:", {"TS-", "TG-"}},
                        {5, "Foreground='#AA0000'>Failed:", {"TR-"}},
                        {6, "Foreground='#0000AA'>Deleting:", {}},
                        {7, "Foreground='#0000AA'>Done:", {}},
                        {8, "Foreground='#0000AA'>Resuming:", {"TS-", "TR-"}},
                        {9, "Foreground='#0000AA'>Paused:", {"TS-", "TG-"}},
                        {42, "", {"TS-"}}};
  for (const Case& c : cases) {
    const std::string line = Str(CStatusJobsMarkup::JobLine(*Job(5, c.status), true));
    if (*c.label)
      EXPECT_NE(line.find(c.label), std::string::npos) << line;
    else
      EXPECT_EQ(line.find("Foreground"), std::string::npos) << line;
    for (const char* prefix : {"TS-", "TR-", "TG-", "TP-"}) {
      const bool wanted = std::find_if(c.tags.begin(), c.tags.end(),
                                       [&](const char* t) { return std::string(t) == prefix; }) != c.tags.end();
      // The closing quote is part of the search, so the link must carry exactly job ID 5.
      EXPECT_EQ(line.find(std::string("Tag='") + prefix + "5'") != std::string::npos, wanted) << c.status << prefix;
    }
  }
  auto progress = Job(6, 3);
  progress->FileDuration = 100000000;  // 100 s
  // This is in seconds, unlike the file's duration: 25 s out of 100 s gives the 25.0% expected
  // below.
  progress->CurrentDuration = 25;
  progress->CurrentFps = 30;
  progress->ContainerName = "mpegts";
  progress->VideoCodecName = "h264";
  progress->AudioCodecName = "ac3";
  EXPECT_NE(
      Shown(CStatusJobsMarkup::JobLine(*progress, true)).find("to: mpegts (Video: h264, Audio: ac3) 30 fps (25.0%)"),
      std::string::npos)
      << Shown(CStatusJobsMarkup::JobLine(*progress, true));
  // Icons only below 100 jobs.
  for (size_t count : {99u, 100u}) {
    CStatusFigures figures;
    for (size_t i = 0; i < count; ++i) figures.jobs.push_back(Job(static_cast<int64_t>(i + 1), 1));
    const std::string body = Str(CStatusJobsMarkup::FormatTranscodingStatus(figures));
    EXPECT_EQ(body.find("IDB_PNG_VIDEO_16") != std::string::npos, count < 100) << count;
    EXPECT_NE(body.find("<Run Foreground='#0000AA'>Transcoding</Run>"), std::string::npos);
  }
}

TEST_F(StatusPageTest, StreamLinesWithRateShareAndDevice) {
  CStatusFigures figures;
  // Times are in days, so the start set below, 10/86400 of a day earlier, lies ten seconds back.
  figures.now = 45000.0;
  // The first stream has sent nothing and its device was not found, so it shows <Unknown> although
  // a name and address are filled in. The second has sent 512000 of 1024000 bytes in 10 s: 500.0
  // kB, 50.0%, and 51200 bytes a second, which is 50.0 kB/s.
  for (int64_t current : {0, 512000}) {
    CStatusStream stream;
    stream.record = std::make_unique<CDBStreaming>();
    stream.record->FileTitle = "Song & Dance";
    stream.record->FileType = current ? 41 : 10;
    stream.record->CurrentByte = current;
    stream.record->TotalBytes = 1024000;
    stream.record->StartTime = CDBDate(45000.0 - 10.0 / 86400.0);
    stream.deviceFound = current != 0;
    stream.deviceName = "TV <Living>";
    stream.deviceAddress = "10.0.0.5";
    figures.streams.push_back(std::move(stream));
  }
  const QString body = CStatusJobsMarkup::FormatStreamingStatus(figures);
  const std::string shown = Shown(body);
  EXPECT_NE(Str(body).find("<Run Foreground='#0000AA'>Streaming</Run>"), std::string::npos);
  EXPECT_NE(shown.find("Song & Dance <Unknown>, <Unknown> (0 bytes)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("TV <Living>, 10.0.0.5 (500.0 kBs, 50.0%) 50.0 kB/s"), std::string::npos) << shown;
  EXPECT_NE(shown.find("(transcoded)"), std::string::npos) << shown;
}

// The path and title contain an ampersand and a complete link tag. Unescaped, they would break the
// markup or add a working link to job 1, so the text must come out letter for letter and without
// that link.
TEST_F(StatusPageTest, HostileNamesShowLiterallyAndMakeNoLink) {
  CStatusFigures figures;
  figures.items = 1;
  figures.failed.push_back(std::make_unique<CDBItemToProcess>());
  figures.failed.back()->Path = kHostile;
  figures.processing.push_back(std::make_unique<CDBItemToProcess>());
  figures.processing.back()->Path = kHostile;
  // Status 7 offers no links and the ID is 9, so a link to TR-1 could come from nowhere but the
  // title.
  figures.jobs.push_back(Job(9, 7));
  figures.jobs.back()->FileTitle = kHostile;
  for (const QString& body :
       {CStatusMarkup::FormatFilesStatus(figures), CStatusJobsMarkup::FormatTranscodingStatus(figures)}) {
    const CRichText rich = ConvertMarkup(body, false);
    ASSERT_TRUE(rich.ok) << Str(body);
    EXPECT_EQ(rich.html.count(QStringLiteral("<a href=\"TR-1\"")), 0) << Str(rich.html);
    EXPECT_NE(Shown(body).find(kHostile), std::string::npos) << Shown(body);
  }
}

TEST_F(StatusPageTest, FiguresComeFromTheRows) {
  // Status 6 puts a row among the failed and 2 among those being processed; the row with status 0
  // appears in neither list but still counts towards the three items.
  Exec(Helper(),
       "INSERT INTO ItemsToProcess (ItemID,ItemType,Path,Status) VALUES (1,10,'/q/a.mp3',0),"
       "(2,10,'/q/b.mp3',6),(3,11,'/q/c.mkv',2)");
  // Inserted without column names, so the values depend on the table's column order; 9 and 2 come
  // back as the file count and the current count.
  Exec(Helper(), "INSERT INTO ProcessingFolders VALUES (4,'/q/',9,2,2,0,1)");
  Exec(Helper(),
       "INSERT INTO Transcoding (ID,FileTitle,FileType,Status,StartTime) VALUES (1,'Old',11,7,45000),"
       "(2,'New',10,1,45001)");
  Exec(Helper(),
       "INSERT INTO Streaming (ID,FileTitle,FileType,Visible,CurrentByte) VALUES (1,'Shown',10,1,0),"
       "(2,'Hidden',10,0,0)");
  auto figures = CStatusFigures::Read(Main(), Helper(), nullptr);
  EXPECT_EQ(figures->items, 3);
  ASSERT_EQ(figures->failed.size(), 1u);
  EXPECT_EQ(figures->failed[0]->Path, "/q/b.mp3");
  ASSERT_EQ(figures->processing.size(), 1u);
  ASSERT_EQ(figures->processingFolders.size(), 1u);
  EXPECT_EQ(figures->fileCount, 9);
  ASSERT_EQ(figures->jobs.size(), 2u);
  // The job that started later, 45001 against 45000, comes first although its ID is higher.
  EXPECT_EQ(figures->jobs[0]->FileTitle, "New");
  // The row with Visible 0 is left out.
  ASSERT_EQ(figures->streams.size(), 1u);
  // The remaining stream names no device, which leaves it marked as not found and does not drop
  // it.
  EXPECT_FALSE(figures->streams[0].deviceFound);
  const std::string files = Shown(CStatusMarkup::FormatFilesStatus(*figures));
  EXPECT_NE(files.find("Adding: /q/ (2 out of 9)"), std::string::npos) << files;
  EXPECT_NE(files.find("Processing: /q/c.mkv"), std::string::npos) << files;
}

TEST_F(StatusPageTest, LinksChangeTheDatabases) {
  Frame();
  Exec(Helper(),
       "INSERT INTO Transcoding (ID,FileTitle,FileType,Status) VALUES (1,'A',11,3),(2,'B',11,1),(3,'C',11,3)");
  Exec(Helper(), "INSERT INTO ItemsToProcess (ItemID,ItemType,Path,Status) VALUES (1,10,'/a',6),(2,10,'/b',0)");
  CStatusLinks links(nullptr, nullptr);
  struct Case {
    const char* tag;
    std::vector<int> answers;
    int64_t job;
    int64_t status;  // afterwards
    size_t questions;
  };
  // The cases share the rows and build on each other, so their order matters. Job 1 stays at 3
  // after No and Cancel and goes to 6 after Yes, even with a lower-case tag. TG and TP change job
  // 3 to 8 and then 9 without asking. A tag with no number, an unknown ID or an unknown prefix
  // asks nothing and leaves job 3 at 9.
  const Case cases[] = {{"TS-1", {kIdNo}, 1, 3, 1},    {"TS-1", {kIdCancel}, 1, 3, 1}, {"ts-1", {kIdYes}, 1, 6, 1},
                        {"TR-2", {kIdYes}, 2, 6, 1},   {"TG-3", {}, 3, 8, 0},          {"TP-3", {}, 3, 9, 0},
                        {"TS-abc", {kIdYes}, 3, 9, 0}, {"TS-99", {kIdYes}, 3, 9, 0},   {"XX-3", {}, 3, 9, 0}};
  for (const Case& c : cases) {
    // Emptied for each case so that the count covers this click alone; the answers are replaced
    // too, since some cases leave theirs unused.
    Prompt.Requests.clear();
    Prompt.Answers.assign(c.answers.begin(), c.answers.end());
    links.OnHyperlinkClick(QString::fromLatin1(c.tag));
    EXPECT_EQ(JobStatus(c.job), c.status) << c.tag;
    EXPECT_EQ(Prompt.Requests.size(), c.questions) << c.tag;
  }
  Prompt.Requests.clear();
  Prompt.Answers = {kIdYes};
  // Job 2 already has status 6 from the cases above; the click asks all the same, and the prompt
  // names the job by its title.
  links.OnHyperlinkClick(QStringLiteral("TS-2"));
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Str(Prompt.Requests[0].content), "B");
  EXPECT_EQ(Prompt.Requests[0].commonButtons,
            vxm::prompt::kButtonYes | vxm::prompt::kButtonNo | vxm::prompt::kButtonCancel);
  EXPECT_EQ(Str(Prompt.Requests[0].mainInstruction),
            "Please confirm that you would like to stop transcoding this file:");

  EXPECT_TRUE(links.OnHyperlinkClick(QStringLiteral("ClearFailedFiles")));
  // The failed row is deleted and the waiting one with status 0 stays.
  EXPECT_EQ(Number(Helper(), "SELECT COUNT(*) FROM ItemsToProcess"), 1);
}

TEST_F(StatusPageTest, FolderLinkStopsWalksAndDropsTheRow) {
  Frame();
  const int64_t music = Main().GetFolderIDBySubtype(3);
  const int64_t folder = Main().InsertFolder(32, music, 0, 0, true, "Adding", "", 4, 0, 0, Root() + "media/");
  ASSERT_GT(folder, 0);
  // The path here differs on purpose from the folder's own, so the prompt's text checked below
  // shows which of the two is used: the one from the main database.
  Exec(Helper(), "INSERT INTO ProcessingFolders VALUES (" + std::to_string(folder) + ",'/m/',0,0,2,0,1)");
  // The object is created but not started here; the click handler just needs it to pass the stop
  // request to.
  CThreadProcessFiles files(false, nullptr, nullptr);
  CStatusLinks links(nullptr, &files);
  const std::string tag = "FS-" + std::to_string(folder);
  Prompt.Answers = {kIdNo};
  links.OnHyperlinkClick(QString::fromStdString(tag));
  // Answering No must leave the folder's row in place.
  EXPECT_EQ(Number(Helper(), "SELECT COUNT(*) FROM ProcessingFolders"), 1);
  Prompt.Answers = {kIdYes};
  EXPECT_TRUE(links.OnHyperlinkClick(QString::fromStdString(tag)));
  EXPECT_EQ(Number(Helper(), "SELECT COUNT(*) FROM ProcessingFolders"), 0);
  EXPECT_EQ(Str(Prompt.Requests.back().content), Root() + "media/");
  // An ID of 0 and an ID with no folder are told apart in the log, each with its own message.
  links.OnHyperlinkClick(QStringLiteral("FS-0"));
  links.OnHyperlinkClick(QStringLiteral("FS-987654"));
  EXPECT_EQ(LogCount("Clicked on folder ID: 0"), 1);
  EXPECT_EQ(LogCount("Clicked on folder ID: 987654, not found in database!"), 1);
}

TEST_F(StatusPageTest, RefreshCadenceAndClickOnARenderedLink) {
  Frame();
  Exec(Helper(), "INSERT INTO Transcoding (ID,FileTitle,FileType,Status) VALUES (5,'Queued clip',11,1)");
  Service.State = vxm::service::kRunning;
  // Started before the view starts its timer, so no refresh comes sooner by this clock.
  QElapsedTimer clock;
  clock.start();
  CVexmiraMediaStatusView view(nullptr, &Service);
  // In Fatal mode a break of Qt's model rules during a refresh ends the test program at once
  // instead of being reported later.
  QAbstractItemModelTester tester(view.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  view.resize(900, 400);
  view.show();
  QSignalSpy refreshed(&view, &CVexmiraMediaStatusView::Refreshed);
  // When each refresh ended: the next one is timed from there, not from when the test looks.
  std::vector<qint64> ends;
  // Connected to the same signal as the spy, so the time is already recorded when the spy's wait
  // returns.
  QObject::connect(&view, &CVexmiraMediaStatusView::Refreshed, [&] { ends.push_back(clock.elapsed()); });
  EXPECT_TRUE(view.RefreshTimer()->isActive());
  // The first refresh has its own interval; once it has run, the timer is expected to hold the
  // regular one.
  EXPECT_EQ(view.RefreshTimer()->interval(), CVexmiraMediaStatusView::kFirstRefreshMs);
  ASSERT_TRUE(refreshed.wait(5000));
  EXPECT_GE(ends.at(0), CVexmiraMediaStatusView::kFirstRefreshMs - 50);
  EXPECT_EQ(view.Model()->rowCount(), 4);
  EXPECT_EQ(view.RefreshTimer()->interval(), CVexmiraMediaStatusView::kRefreshMs);
  EXPECT_TRUE(view.RefreshTimer()->isActive());
  // Bodies are indexed by row: 3 holds the transcoding jobs and 0 the system line.
  EXPECT_NE(Str(view.Body(3)).find("Queued clip"), std::string::npos);
  EXPECT_NE(Str(view.Body(0)).find("Running"), std::string::npos) << Str(view.Body(0));

  // The Start link as painted: found by its position and clicked.
  QCoreApplication::processEvents();
  const QRect row = view.Report()->visualRect(view.Report()->model()->index(3, 1));
  QPoint link(-1, -1);
  // Tries points in steps of 3 by 2 pixels until one lies on the link. A found point makes x
  // non-negative, which ends both loops; if none is found x stays at -1 and the assertion below
  // stops the test before it clicks.
  for (int y = row.top(); y < row.bottom() && link.x() < 0; y += 2)
    for (int x = row.left(); x < row.right() && link.x() < 0; x += 3)
      if (view.Report()->AnchorAt(QPoint(x, y)) == QLatin1String("TG-5")) link = QPoint(x, y);
  ASSERT_GE(link.x(), 0);
  QTest::mouseClick(view.Report()->viewport(), Qt::LeftButton, Qt::NoModifier, link);
  // The queued job went from 1 to 8, so the painted link reached the database through the view's
  // own click handling.
  EXPECT_EQ(JobStatus(5), 8);

  // The second refresh may already have arrived during the search and the click; waiting for
  // another one would then measure nothing useful.
  ASSERT_TRUE(ends.size() >= 2 || refreshed.wait(5000));
  // Qt's coarse timers may fire up to 5 % early.
  EXPECT_GE(ends[1] - ends[0], CVexmiraMediaStatusView::kRefreshMs * 95 / 100 - 20);
  // The page was not told of the change directly: the new status appears because the refresh read
  // the row again.
  EXPECT_NE(Str(view.Body(3)).find("Resuming"), std::string::npos);
}

}  // namespace
