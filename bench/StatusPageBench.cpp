// The manager's status page with 1,000 work-queue rows (600 queued files of
// which 100 failed and 20 in processing, 350 transcoding jobs, 30 streams,
// 20 folders being added): one refresh, split into the reads, the four
// bodies and the view's update, and the whole. Prints the median of repeated
// runs. The databases live in a private temporary folder.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTempHome.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "kit/LogManager.h"
#include "manager/shell/ServiceStatus.h"
#include "manager/views/StatusFigures.h"
#include "manager/views/StatusJobsMarkup.h"
#include "manager/views/StatusMarkup.h"
#include "manager/views/VexmiraMediaStatusView.h"

namespace {

// Fills the helper database with made-up jobs, shows a real status view on them and times the
// stages of a refresh one by one and then together. CStatusFigures::Read turns the databases into
// figures, which go either to the markup functions or to the view's UpdateStatus. The environment
// must be set before QApplication and the databases are created. The view's own timer is kept
// stopped, so a refresh happens when a measurement asks for it. This limit applies to the complete
// refresh without painting.
constexpr double kTarget = 20.0;

// Tells the view that the service is running, so no real one is needed.
class CRunning : public IServiceStatus {
 public:
  uint32_t GetServiceStatus() override { return vxm::service::kRunning; }
};

// Runs the call and returns the middle time in milliseconds, so a single slow run does not matter.
// For 15 runs it is index 7, the eighth smallest; for an even number it is the upper of the two
// middle ones. At least one run is required.
double Median(int runs, const std::function<void()>& call) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    call();
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[runs / 2];
}

// A target of 0 means no verdict is printed. The 20 ms in the text is fixed and has to be changed
// together with kTarget.
void Print(const char* name, double value, double target) {
  std::printf("%-52s %8.2f ms%s\n", name, value,
              target > 0 ? (value < target ? "   (target < 20 ms)" : "   (target < 20 ms)   MISSED") : "");
  // Shows each figure as soon as it is measured, even when the output is a pipe.
  std::fflush(stdout);
}

void Exec(CDBHelper& helper, const std::string& sql) { CDBFuncs::SQLExecute(helper.Handle(), sql.c_str()); }

void AddRows(CDBHelper& helper) {
  // A single transaction keeps the thousand inserts from being committed one by one.
  Exec(helper, "BEGIN IMMEDIATE TRANSACTION");
  for (int i = 1; i <= 600; ++i) {
    // Items 1 to 100 get status 6, items 101 to 120 get 2, 3 or 4 in turn (101 % 3 = 2, so it
    // starts with 4), and the other 480 get 0.
    const int status = i <= 100 ? 6 : i <= 120 ? 2 + i % 3 : 0;
    Exec(helper, "INSERT INTO ItemsToProcess (ItemID,ItemType,Path,Status) VALUES (" + std::to_string(i) +
                     ",10,'/home/ana/Music/Album " + std::to_string(i / 12) + "/Track " + std::to_string(i) +
                     ".flac'," + std::to_string(status) + ")");
  }
  // Odd jobs get file type 11 and even ones 10, and the status runs through 1 to 9, so the rows
  // are not all alike.
  for (int i = 1; i <= 350; ++i)
    Exec(helper,
         "INSERT INTO Transcoding (ID,FileTitle,FileType,Status,StartTime,FileDuration,CurrentDuration,"
         "CurrentFps,ContainerName,VideoCodecName,AudioCodecName) VALUES (" +
             std::to_string(i) + ",'Clip " + std::to_string(i) + "'," + (i % 2 ? "11" : "10") + "," +
             std::to_string(1 + i % 9) + "," + std::to_string(45000 + i) +
             ",600000000,120,30,'MPEG-TS','H.264','AAC')");
  for (int i = 1; i <= 30; ++i)
    Exec(helper, "INSERT INTO Streaming (ID,FileTitle,FileType,Visible,CurrentByte,TotalBytes,StartTime) VALUES (" +
                     std::to_string(i) + ",'Song " + std::to_string(i) + "',10,1,300000,900000,45000)");
  for (int i = 1; i <= 20; ++i)
    Exec(helper, "INSERT INTO ProcessingFolders VALUES (" + std::to_string(1000 + i) + ",'/home/ana/Folder " +
                     std::to_string(i) + "/',400,120,2,0,1)");
  Exec(helper, "COMMIT");
}

}  // namespace

int main(int argc, char** argv) {
  // A platform chosen by the caller is kept; otherwise no display is needed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  CLogManager::Instance().Configure("plist:.level=OFF;.handlers=ConsoleHandler;");
  CTempHome home;
  const std::string config = home.Root() + "config";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  QApplication qt(argc, argv);
  // Each database is opened only if the step before succeeded, so one check below covers the whole
  // chain.
  CDB* db = home.Ok() ? CDB::GetDB(false) : nullptr;
  CDBHelper* helper = db ? CDBHelper::GetDB(false) : nullptr;
  CDBConfig* configDb = helper ? CDBConfig::GetDB(false, true) : nullptr;
  if (!db || !helper || !configDb || !db->IsOpen() || !helper->IsOpen()) {
    std::fprintf(stderr, "cannot open the databases\n");
    return 1;
  }
  AddRows(*helper);
  CRunning service;
  CVexmiraMediaStatusView view(nullptr, &service);
  view.RefreshTimer()->stop();
  view.resize(1200, 800);
  view.show();
  // Handles the events of showing the window now, so that they do not fall into the first measured
  // run.
  QApplication::processEvents();
  constexpr int kRuns = 15;
  Print("read the figures (1,000 rows)", Median(kRuns, [&] { CStatusFigures::Read(*db, *helper, configDb); }), 0);
  // Read once outside the timing, so the next figure covers the building of the bodies alone.
  auto figures = CStatusFigures::Read(*db, *helper, configDb);
  Print("build the four bodies",
        Median(kRuns,
               [&] {
                 CStatusMarkup::FormatSystemStatus(*figures);
                 CStatusMarkup::FormatFilesStatus(*figures);
                 CStatusJobsMarkup::FormatStreamingStatus(*figures);
                 CStatusJobsMarkup::FormatTranscodingStatus(*figures);
               }),
        0);
  // Shared by both measurements below and never reset: the first sets durations 1 to 15, the
  // second 16 to 30, so no refresh repeats the value before it.
  int turn = 0;
  Print("one status refresh (read, bodies, view update)",
        Median(kRuns,
               [&] {
                 auto fresh = CStatusFigures::Read(*db, *helper, configDb);
                 // Every refresh changes a job, so the view updates its rows.
                 fresh->jobs.front()->CurrentDuration = 1 + turn++;
                 view.UpdateStatus(*fresh);
                 // Leaves no timer running between runs, whatever the update did to it.
                 view.RefreshTimer()->stop();
               }),
        kTarget);
  Print("  the same with its paint",
        Median(kRuns,
               [&] {
                 auto fresh = CStatusFigures::Read(*db, *helper, configDb);
                 fresh->jobs.front()->CurrentDuration = 1 + turn++;
                 view.UpdateStatus(*fresh);
                 view.RefreshTimer()->stop();
                 // Renders the view into a pixmap at once, so the painting falls within the
                 // measured time instead of waiting for the event loop.
                 view.grab();
               }),
        0);
  return 0;
}
