// The online services' keys in the running manager: a search of the file
// properties' Online Metadata page without a key says which one is missing
// and asks nothing; the key and address entered on the options' Advanced page
// (masked there) are stored in OnlineSettings and the next search reaches the
// service (a mock on 127.0.0.1). No log line holds the key.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/db/DBConfig.h"
#include "core/info/OnlineSettings.h"
#include "kit/LoopbackHttpServer.h"
#include "manager/RunningManagerEnv.h"
#include "manager/dialogs/DlgFile.h"
#include "manager/dialogs/DlgFilePPOnlineMetadata.h"
#include "manager/dialogs/DlgFilePS.h"
#include "manager/dialogs/PPOptionsAdvanced.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/Msg.h"

namespace {

using namespace vxm::cmd;

constexpr const char* kKey = "k3y-0f-the-test-9f2c";

class COnlineKeysTest : public CRunningManagerEnv {
protected:
  void SetUp() override {
    CRunningManagerEnv::SetUp();
    m_server = std::make_unique<vxmtest::CLoopbackHttpServer>([this](const std::string& target, const std::string&) {
      Targets.push_back(target);
      const std::string path = target.substr(0, target.find('?'));
      if (path == "/3/search/movie") return Answer(R"({"page": 1, "total_results": 1, "results": [{"id": 77}]})");
      if (path == "/3/movie/77") return Answer(R"({"title": "The Long Film", "release_date": "1999-07-31"})");
      return vxmtest::CLoopbackHttpServer::Answer(404, "none");
    });
    ASSERT_TRUE(CDBConfig::GetDB(false, true)->SetDefaultOnlineVideoEngine(2));  // TheMovieDB
  }
  static std::string Answer(const std::string& body) { return vxmtest::CLoopbackHttpServer::Answer(200, body); }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_server->Port()); }

  // F3 on the film's row; the Online Metadata page's Search clicked; the dialog closed.
  void SearchFromProperties(QString* result) {
    OnNextDialog<CDlgFile>([result](CDlgFile& dialog) {
      dialog.Sheet()->ActivatePage(CDlgFilePS::EPage::kOnline);
      CDlgFilePPOnlineMetadata& page = *dialog.Sheet()->Online();
      QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("searchButton")), Qt::LeftButton);
      *result = page.ResultTitle()->text();
      dialog.reject();
    });
    PressKey(List().Report(), Qt::Key_F3);
  }

  std::vector<std::string> Targets;
  std::unique_ptr<vxmtest::CLoopbackHttpServer> m_server;
};

TEST_F(COnlineKeysTest, AMissingKeyIsNamedAndTheKeyFromTheAdvancedPageTurnsTheSourceOn) {
  const int64_t films = Folder(30, 1, "Films");
  File("Long Film", films, 11, Root() + "long.mkv");
  Start();
  ClickFolder(films);
  ClickRow(0);

  QString found = QStringLiteral("<not searched>");
  SearchFromProperties(&found);
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(45711).Text());
  EXPECT_TRUE(Prompt.Requests[0].content.contains(QStringLiteral("TheMovieDB key"))) << Prompt.Requests[0].content.toStdString();
  EXPECT_TRUE(Targets.empty());

  // Tools > Options > Advanced: the key (masked) and the service's address.
  bool shown = false;
  OnNextDialog<CPSOptions>([&](CPSOptions& sheet) {
    shown = true;
    int advanced = -1;
    for (int i = 0; i < sheet.PageCount(); ++i)
      if (sheet.PageCaption(i) == CPSOptions::PageCaptionOf(CPSOptions::kAdvanced)) advanced = i;
    ASSERT_TRUE(sheet.SetActivePage(advanced));
    auto* key = sheet.findChild<QLineEdit*>(QString::fromLatin1(COnlineSettings::kTheMovieDBKey));
    auto* address = sheet.findChild<QLineEdit*>(QString::fromLatin1(COnlineSettings::kTheMovieDBAddress));
    ASSERT_TRUE(key && address);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(address->echoMode(), QLineEdit::Normal);
    QTest::keyClicks(key, QString::fromLatin1(kKey));
    address->setText(QString::fromStdString(Base()));
    QTest::mouseClick(sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseFromMenuBar(kOptions));
  ASSERT_TRUE(shown);
  CDBConfig& config = *CDBConfig::GetDB(false, false);
  EXPECT_EQ(config.GetOnlineSetting(COnlineSettings::kTheMovieDBKey), kKey);
  EXPECT_EQ(config.GetOnlineSetting(COnlineSettings::kTheMovieDBAddress), Base());

  // The same search now asks the service, with the key.
  ClickRow(0);
  SearchFromProperties(&found);
  EXPECT_EQ(found, QStringLiteral("The Long Film"));
  EXPECT_EQ(Prompt.Requests.size(), 1u);
  ASSERT_FALSE(Targets.empty());
  EXPECT_NE(Targets.front().find(std::string("api_key=") + kKey), std::string::npos);
  EXPECT_EQ(LogCount(kKey), 0);
}

}  // namespace
