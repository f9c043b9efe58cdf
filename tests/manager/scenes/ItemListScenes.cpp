/*
 * Puts a fixture folder with seven items into the library, shows it in a CVexmiraMediaView and
 * saves four pictures: the plain list, the list with descriptions, one with a stream list open,
 * and one sorted and scrolled to the right. MakeLibrary returns the folder's ID, which CSceneTree
 * reports to the view as the selected folder. The same view goes through all four states, so each
 * step starts from what the last one left. Thumbnails come in only after a paint has asked for
 * them, so WaitForPictures runs before each grab.
 */
#include "manager/scenes/ItemListScenes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QPixmap>
#include <QScrollBar>

#include <memory>
#include <string>

#include "common/TimeUtils.h"
#include "core/db/DB.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ReportRecord.h"
#include "manager/views/ItemTreeLink.h"
#include "manager/views/ReportSortProxy.h"
#include "manager/views/ThumbnailCache.h"
#include "manager/views/VexmiraMediaView.h"
#include "support/MediaFixtures.h"
#include "manager/scenes/SceneSupport.h"

namespace {

// Limit for one wait in milliseconds; with four waits a run can spend about 40 seconds on them.
constexpr int kPictureWaitMs = 10000;

// Links the view to a tree that has no window: it names the selected folder and refills the view,
// while the other calls do nothing or answer false or 0. Selected has to be set before the view is
// filled, and View once the view exists.
class CSceneTree : public IItemTreeLink {
public:
  void RefreshView() override {
    // The folder record is owned here and freed on return, so PopulateView has it for the length
    // of the call. With no View or no such folder the list is left alone.
    std::unique_ptr<CDBItemFolder> folder;
    if (View && CDB::GetDB(false)->GetItemFolder(Selected, folder, true, nullptr) && folder)
      View->PopulateView(folder.get());
  }
  int64_t SelectedFolderId() const override { return Selected; }
  void SetFolderCounts(int64_t, int32_t, int32_t) override {}
  void SetFolderParental(int64_t, int) override {}
  void SelectFolder(int64_t) override {}
  bool DeleteFolder(int64_t, bool, bool, bool) override { return false; }
  void RemoveEmptyGeneratedFolders() override {}
  void StartFolderUpdate(const CDBItemFolder&, const CDBUpdateFolderSettings&) override {}
  void StartDragTimer() override {}
  void StopDragTimer() override {}
  void UpdateFolderItem(const CDBItemFolder&) override {}
  int64_t MetadataTreeRootId(const CDBItemFolder&) const override { return 0; }
  CVexmiraMediaView* View = nullptr;
  int64_t Selected = 0;
};

std::unique_ptr<CDBStream> Stream(int type, const char* codec) {
  auto stream = std::make_unique<CDBStream>();
  stream->Type = type;
  stream->Codec = codec;
  return stream;
}

void Values(CDBItemFile::MetadataList& list, std::initializer_list<const char*> values) {
  for (const char* value : values) {
    auto entry = std::make_unique<CDBMetadata>();
    entry->Data = value;
    list.push_back(std::move(entry));
  }
}

int64_t Picture(CDB& db, const std::string& media, const std::string& source, const std::string& name) {
  // ffmpeg draws one frame from a generated source, so no input file is needed. The bytes are read
  // back and stored as a thumbnail; 0 means that no picture was made or read, which MakeLibrary
  // tests for.
  const std::string path = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", source, "-frames:v", "1"}, media, name);
  QFile file(QString::fromStdString(path));
  if (path.empty() || !file.open(QIODevice::ReadOnly)) return 0;
  const QByteArray bytes = file.readAll();
  return db.AddThumbnail(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<uint32_t>(bytes.size()), 1);
}

// Derives duration, size, rating and plays from track, so that the rows differ. Track 3 gives
// 231000000, 5130000, rating 8 and one play; track 2 gives 214000000, 4820000, rating 0 and no
// plays. media has to end with a slash, since the title is appended to it directly.
void Music(CDBItemFile& file, const std::string& media, const std::string& title, const std::string& album, int track) {
  file.Type = 10;
  file.Path = media + title + ".mp3";
  file.Title = file.SortTitle = title;
  file.FileName = title + ".mp3";
  file.ContainerName = "mp3";
  file.ExtensionName = "mp3";
  file.AlbumName = album;
  file.Duration = (180 + track * 17) * 1000000LL;
  file.FileSize = 4200000 + track * 310000;
  file.Bitrate = 320000;
  file.TrackOrder = track;
  file.Year = 2019;
  file.Month = 5;
  file.Rating = track % 3 == 0 ? 8 : 0;
  file.PlayCount = track % 2;
  file.DateLastPlayed.Value = file.PlayCount ? vxm::OleNow() - 2 : 0;
  file.DateCreated.Value = vxm::OleNow() - 400;
  file.DateModified.Value = vxm::OleNow() - 30;
  auto audio = Stream(10, "mp3");
  audio->Channels = 2;
  audio->Samplerate = 44100;
  file.AudioStreams.push_back(std::move(audio));
}

// The fixture folder's ID; 0 with `error` set.
int64_t MakeLibrary(const std::string& media, QString& error) {
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen()) {
    error = QStringLiteral("the library database did not open");
    return 0;
  }
  const int64_t root =
      db->InsertFolder(32, db->GetFolderIDBySubtype(3), 0, 0, true, "Concert Recordings", "", 4, 0, 0, media);
  const int64_t live = db->InsertFolder(32, root, 1, 0, true, "Live & Loud", "", 5, 0, 0, media + "live/");
  db->InsertFolder(32, live, 1, 0, true, "Night one", "", 5, 0, 0, media + "live/one/");
  db->InsertFolder(32, live, 2, 0, true, "Night two", "", 5, 0, 0, media + "live/two/");
  db->InsertFolder(30, root, 2, 0, true, "Favourites", "", 0, 0, 0, "");
  db->InsertFolder(31, root, 3, 0, true, "Recently added", "", 6, 0, 0, "");

  // The sources differ in shape, 1:1, 16:9 and 3:2. They are made before the items because
  // SetItemThumbnail needs their IDs.
  const int64_t cover = Picture(*db, media, "testsrc=size=200x200:rate=1", "cover.jpg");
  const int64_t poster = Picture(*db, media, "smptebars=size=320x180:rate=1", "poster.jpg");
  const int64_t photo = Picture(*db, media, "mandelbrot=size=240x160:rate=1", "photo.jpg");
  if (!cover || !poster || !photo) {
    error = QStringLiteral("ffmpeg made no picture");
    return 0;
  }

  CDBItemFile first;
  // The title holds an ampersand, an apostrophe and angle brackets, which would come out wrong if
  // the view read its text as markup or as a shortcut key.
  Music(first, media, "Rock & Roll's <Best>", "Greatest Hits", 1);
  Values(first.Artists, {"The Examples"});
  Values(first.Genres, {"Rock", "Live"});
  first.Description = "Recorded live at the town hall.\r\nMixed in the studio.";
  auto art = Stream(11, "mjpeg");
  art->Width = 600;
  art->Height = 600;
  art->BitsPerPixel = 24;
  first.VideoStreams.push_back(std::move(art));
  const int64_t firstId = db->AddFile(first, root);
  // The second argument equals the item's Type in each of these calls: 10 for music, 11 for the
  // film, 12 for the picture. The ID comes from AddFile, so the item goes in first.
  db->SetItemThumbnail(firstId, 10, cover);

  CDBItemFile second;
  Music(second, media, "Quiet Song", "Greatest Hits", 2);
  Values(second.Artists, {"Ann Example", "Bo Sample", "Cy Fixture", "Di Stub", "Ed Mock"});
  Values(second.Creators, {"Writer One", "Writer Two"});
  second.Parental = 2;
  db->SetItemThumbnail(db->AddFile(second, root), 10, cover);

  CDBItemFile movie;
  movie.Type = 11;
  movie.Path = media + "Documentary.mkv";
  movie.Title = movie.SortTitle = "Documentary (Director's Cut)";
  movie.FileName = "Documentary.mkv";
  movie.ContainerName = "matroska";
  movie.Duration = 5423000000LL;
  movie.FileSize = 1800000000LL;
  movie.Bitrate = 2600000;
  movie.Year = 2021;
  movie.Description = "A film about recording a concert.";
  movie.DateCreated.Value = vxm::OleNow() - 90;
  movie.DateModified.Value = vxm::OleNow() - 3;
  Values(movie.Creators, {"R. Director"});
  Values(movie.Genres, {"Documentary"});
  auto video = Stream(11, "h264");
  video->Width = 1920;
  video->Height = 1080;
  video->AspectRatioNum = 16;
  video->AspectRatioDen = 9;
  video->Framerate = 23976;
  movie.VideoStreams.push_back(std::move(video));
  auto sound = Stream(10, "ac3");
  sound->Channels = 6;
  sound->Samplerate = 48000;
  sound->StreamLanguage = "eng";
  sound->Description = "Commentary";
  movie.AudioStreams.push_back(std::move(sound));
  auto subtitles = Stream(14, "subrip");
  subtitles->StreamLanguage = "ger";
  movie.SubtitleStreams.push_back(std::move(subtitles));
  db->SetItemThumbnail(db->AddFile(movie, root), 11, poster);

  CDBItemFile picture;
  picture.Type = 12;
  picture.Path = media + "Stage.jpg";
  picture.Title = picture.SortTitle = "Stage at night";
  picture.FileName = "Stage.jpg";
  picture.ContainerName = "jpeg";
  picture.FileSize = 350000;
  auto image = Stream(12, "jpeg");
  image->Width = 4000;
  image->Height = 3000;
  picture.VideoStreams.push_back(std::move(image));
  db->SetItemThumbnail(db->AddFile(picture, root), 12, photo);

  CDBItemFile radio;
  radio.Type = 50;
  // The invalid top-level domain is reserved and never resolves, so this item can't reach a real
  // station.
  radio.Path = "http://radio.invalid/stream";
  radio.Title = radio.SortTitle = "Concert radio";
  radio.ContainerName = "mp3";
  radio.Rating = 6;
  db->AddFile(radio, root);

  CDBItemFile plain;
  // Encore 10 and Encore 2 show which sort rule applies: plain text order puts 10 first, number
  // order puts 2 first. Both have an empty album and get no thumbnail.
  Music(plain, media, "Encore 10", "", 10);
  db->AddFile(plain, root);
  CDBItemFile plain2;
  Music(plain2, media, "Encore 2", "", 3);
  db->AddFile(plain2, root);
  return root;
}

// Paints once so the rows ask for their pictures, then waits (bounded) until they came.
void WaitForPictures(CVexmiraMediaView& view) {
  view.grab();
  QElapsedTimer waited;
  waited.start();
  // Running out of time is no error: the grab is then made with the pictures that have come. Each
  // turn handles events for about 50 ms at most, so the clock is checked often.
  while (view.Pictures()->Pending() > 0 && waited.elapsed() < kPictureWaitMs)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  QApplication::processEvents();
}

}  // namespace

bool SaveItemListScenes(const QString& folder, QStringList& written, QString& error) {
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("could not make ") + folder;
    return false;
  }
  const QString media = QDir::tempPath() + QStringLiteral("/item-list-library/");
  QDir().mkpath(media);
  CSceneTree tree;
  tree.Selected = MakeLibrary(media.toStdString(), error);
  if (!tree.Selected) return false;

  // The two point at each other: the view gets the tree's address here, and tree.View is set
  // afterwards. tree is declared first, so it is destroyed after the view.
  CVexmiraMediaView view(nullptr, &tree);
  tree.View = &view;
  view.resize(1400, 640);
  view.show();
  view.PopulateView();
  WaitForPictures(view);
  if (!SaveSceneGrab(view, folder, QStringLiteral("item-list.png"), written, error)) return false;

  view.SetShowDescriptions(true);
  QApplication::processEvents();
  WaitForPictures(view);
  if (!SaveSceneGrab(view, folder, QStringLiteral("item-list-descriptions.png"), written, error)) return false;
  view.SetShowDescriptions(false);

  // The video's stream list opened, its row selected.
  for (int row = 0; row < view.RowCount(); ++row) {
    CReportRecord* record = view.RowRecord(row);
    // Matched by its beginning, because the full title is Documentary (Director's Cut). The size
    // test comes first, since a row with fewer than two cells has no Cells[1].
    if (record && record->Cells.size() > 1 && record->Cells[1].text.startsWith(QStringLiteral("Documentary"))) {
      record->ShowCollapsed = true;
      view.SelectRow(row);
    }
  }
  // ShowCollapsed was changed directly on the record, so the report is told to lay out its rows
  // anew.
  view.Report()->Relayout();
  QApplication::processEvents();
  WaitForPictures(view);
  if (!SaveSceneGrab(view, folder, QStringLiteral("item-list-streams.png"), written, error)) return false;

  view.SortBy(1, CVexmiraMediaView::ESort::kAscending);
  // The scroll bar's maximum is the far right end, so this picture shows the last columns.
  view.Report()->horizontalScrollBar()->setValue(view.Report()->horizontalScrollBar()->maximum());
  QApplication::processEvents();
  WaitForPictures(view);
  return SaveSceneGrab(view, folder, QStringLiteral("item-list-sorted-right.png"), written, error);
}
