// The file properties' Online Metadata page in the running manager, against
// a mock TheMovieDB on 127.0.0.1 whose film belongs to a collection: the
// page lists the collection under Album, Apply gives it to the General page,
// and OK links it to the film as its album.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "core/db/DBConfig.h"
#include "core/info/OnlineSettings.h"
#include "core/library/DBMetadata.h"
#include "kit/LoopbackHttpServer.h"
#include "manager/RunningManagerEnv.h"
#include "manager/dialogs/DlgFile.h"
#include "manager/dialogs/DlgFilePPGeneral.h"
#include "manager/dialogs/DlgFilePPOnlineMetadata.h"
#include "manager/dialogs/DlgFilePS.h"

namespace {

// Points the running manager at the mock before each test: SetUp starts the server, then writes
// the engine, key and address into the database's settings, where the page's search picks them up.
class COnlineMetadataPageTest : public CRunningManagerEnv {
protected:
  void SetUp() override {
    CRunningManagerEnv::SetUp();
    m_server = std::make_unique<vxmtest::CLoopbackHttpServer>([](const std::string& target, const std::string&) {
      // Cuts off the query, so the answer depends on the path alone. Without a '?' find() gives
      // npos and substr() keeps the whole target.
      const std::string path = target.substr(0, target.find('?'));
      if (path == "/3/search/movie") return Answer(R"({"page": 1, "total_results": 1, "results": [{"id": 77}]})");
      // The single search hit has id 77, which leads the search on to this path; the collection's
      // name here is the text expected as the album.
      if (path == "/3/movie/77")
        return Answer(R"({"title": "The Long Film", "release_date": "1999-07-31",
          "belongs_to_collection": {"id": 9, "name": "The Long Films", "poster_path": null},
          "genres": [{"name": "Drama"}], "casts": {"cast": [{"name": "New Star"}], "crew": []}})");
      return vxmtest::CLoopbackHttpServer::Answer(404, "none");
    });
    CDBConfig& config = *CDBConfig::GetDB(false, true);
    ASSERT_TRUE(config.SetDefaultOnlineVideoEngine(2));  // TheMovieDB
    ASSERT_TRUE(config.SetOnlineSetting(COnlineSettings::kTheMovieDBKey, "0123456789abcdef0123456789abcdef"));
    // The port is known only once the server exists, so this has to come after its construction.
    ASSERT_TRUE(config.SetOnlineSetting(COnlineSettings::kTheMovieDBAddress,
                                        "http://127.0.0.1:" + std::to_string(m_server->Port())));
  }
  // Static, so the server's handler can call it without capturing the fixture.
  static std::string Answer(const std::string& body) { return vxmtest::CLoopbackHttpServer::Answer(200, body); }

  std::unique_ptr<vxmtest::CLoopbackHttpServer> m_server;
};

TEST_F(COnlineMetadataPageTest, TheFilmsCollectionIsListedAsItsAlbumAndStored) {
  const int64_t films = Folder(30, 1, "Films");
  const int64_t film = File("Long Film", films, 11, Root() + "long.mkv");
  Start();
  ClickFolder(films);
  ClickRow(0);

  QStringList listed, general;
  // Has to be armed before F3 is pressed: the dialog is modal, so PressKey returns only after this
  // callback has closed it. The callback fills both lists by reference for the checks below.
  OnNextDialog<CDlgFile>([&](CDlgFile& dialog) {
    dialog.Sheet()->ActivatePage(CDlgFilePS::EPage::kOnline);
    CDlgFilePPOnlineMetadata& page = *dialog.Sheet()->Online();
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("searchButton")), Qt::LeftButton);
    page.Kinds()->setCurrentIndex(page.Kinds()->findData(kMetadataAlbum));
    for (int row = 0; row < page.Values()->count(); ++row) listed << page.Values()->item(row)->text();
    page.Check(CDlgFilePPOnlineMetadata::kMetadata)->setChecked(true);
    QTest::mouseClick(page.findChild<QAbstractButton*>(QStringLiteral("apply")), Qt::LeftButton);
    // Read between Apply and OK: the value must already be on the General page while the dialog is
    // still open.
    for (const auto& value : dialog.Sheet()->General()->List(kMetadataAlbum))
      general << QString::fromStdString(value->Data);
    ClickOk(dialog);
  });
  PressKey(List().Report(), Qt::Key_F3);
  EXPECT_EQ(listed, QStringList{QStringLiteral("The Long Films")});
  EXPECT_EQ(general, QStringList{QStringLiteral("The Long Films")});
  // The join yields the text only if the value has a row of its own and a link row ties it to this
  // film.
  EXPECT_EQ(Text("SELECT m.Data FROM MetadataToFiles l JOIN Metadata m ON m.ID=l.DataID WHERE m.DataType=6 AND "
                 "l.FileID=" + std::to_string(film)),
            "The Long Films");
  EXPECT_TRUE(Prompt.Requests.empty()) << Prompt.Texts();
}

}  // namespace
