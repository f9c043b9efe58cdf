// The web pages under /html fetched with curl: the root, a folder with its
// navigation rows, escaped titles, an item id, and pictures only from the
// server itself.
#include <cstdio>

#include "common/StringUtils.h"

#include "kit/Result.h"
#include "kit/UpnpTestDevice.h"
#include "server/DBMediaServer.h"
#include "server/ServerTestEnv.h"
#include "support/NetNs.h"

namespace {

class HtmlPagesTest : public CServerTest {
protected:
  void SetUp() override {
    CServerTest::SetUp();
    if (HasFatalFailure())
      return;
    VXM_REQUIRE_NETNS();
  }
  void TearDown() override {
    server.reset();
    CServerTest::TearDown();
  }
  void StartServer() {
    server = std::make_unique<CDBMediaServer>(upnptest::FastOptions(vxmtest::kAddrA), *devices, "Test", CUuid::Generate());
    ASSERT_EQ(server->Start(), KIT_SUCCESS);
    host = std::string(vxmtest::kAddrA) + ":" + std::to_string(server->Port());
  }
  // The page body; `type` gets the Content-Type.
  std::string Get(const std::string& path, std::string* type = nullptr) {
    const std::string out = Root() + "page.html";
    const std::string command = "curl -s --max-time 20 --interface " + std::string(vxmtest::kAddrB) +
                                " -A Family/generic -o '" + out + "' -w '%{content_type}' 'http://" + host + path + "'";
    std::string contentType;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256] = {0};
      if (fgets(buffer, sizeof buffer, pipe)) contentType = buffer;
      pclose(pipe);
    }
    if (type) *type = contentType;
    return vxmtest::ReadFile(out);
  }

  std::unique_ptr<CDBMediaServer> server;
  std::string host;
};

TEST_F(HtmlPagesTest, RootAndFolderPages) {
  const int64_t folder = AddFolder(1, "Tom & <Jerry>");
  AddMusic(folder, "Song 100%");
  AddMusic(folder, "Other");
  const int64_t sub = AddFolder(folder, "Sub");
  StartServer();

  std::string type;
  const std::string root = Get("/html/", &type);
  EXPECT_EQ(type, "text/html; charset=UTF-8");
  EXPECT_NE(root.find("Tom &amp; &lt;Jerry&gt; (3)"), std::string::npos) << root;
  EXPECT_EQ(root.find("Up One Level"), std::string::npos);
  EXPECT_EQ(Get("/HTML/%20"), root);

  const std::string id = "0I" + std::to_string(folder) + "I30";
  const std::string page = Get("/html/" + id + "/");
  EXPECT_NE(page.find("<title>Vexmira Media Web Interface</title>"), std::string::npos);
  EXPECT_NE(page.find("Song 100%</a>"), std::string::npos) << page;
  EXPECT_NE(page.find("<td>0:03:00</td>"), std::string::npos);
  EXPECT_NE(page.find("href=\"http://" + host + "/html/" + id + "I" + std::to_string(sub) + "I30\">Sub</a>"),
            std::string::npos);
  size_t up = page.find(">Up One Level</a>");
  ASSERT_NE(up, std::string::npos);
  EXPECT_NE(page.find(">Up One Level</a>", up + 1), std::string::npos);  // above and below the list
  EXPECT_NE(page.find("href=\"http://" + host + "/html/0\">Home</a>"), std::string::npos);
  // Rows alternate shading from an unshaded first row.
  const size_t first = page.find("<tr><td width=\"48\">"), second = page.find("<tr bgcolor=\"F5F5F5\">");
  EXPECT_NE(first, std::string::npos);
  EXPECT_LT(first, second);

  const std::string item = Get("/html/" + id + "I1I10");
  EXPECT_EQ(item.find("<table cellpadding=\"3\""), std::string::npos);
  EXPECT_NE(item.find("Vexmira Media Home"), std::string::npos);
}

// A folder picture shows on the page; every picture a page names (read by
// Python's HTML parser) is answered by this server as an image.
class HtmlPicturesTest : public HtmlPagesTest {
protected:
  std::string ExtraAdvanced() const override { return "folderthumbs=\"1\""; }
  // The src of every img element of the page in `file`, one a line.
  std::string PictureSources(const std::string& file) {
    const std::string script =
        "import sys, html.parser\n"
        "class P(html.parser.HTMLParser):\n"
        "  def handle_starttag(self, tag, attrs):\n"
        "    if tag == 'img': print(dict(attrs).get('src', ''))\n"
        "P().feed(open(sys.argv[1], encoding='utf-8').read())\n";
    vxmtest::WriteFile(Root() + "sources.py", script);
    return vxmtest::CommandOutput("python3 '" + Root() + "sources.py' '" + file + "'");
  }
};

TEST_F(HtmlPicturesTest, PicturesComeFromTheServerItself) {
  const int64_t pictured = AddFolder(1, "Pictured");
  AddFolder(1, "Plain");
  AddMusic(pictured, "Song");
  Exec("INSERT INTO Thumbnails VALUES(77, X'FFD8FFE0ABCD', 0, 0)");
  Exec("UPDATE Folders SET ThumbnailID=77 WHERE ID=" + std::to_string(pictured));
  StartServer();
  for (const std::string& path : std::vector<std::string>{"/html/", "/html/0I" + std::to_string(pictured) + "I30"}) {
    SCOPED_TRACE(path);
    Get(path);
    const std::vector<std::string> sources = vxm::Split(PictureSources(Root() + "page.html"), '\n');
    if (path == "/html/") {
      ASSERT_EQ(sources.size(), 1u);  // the folder with a picture; the others have none
    }
    for (const std::string& source : sources) {
      ASSERT_EQ(source.rfind("http://" + host + "/", 0), 0u) << source;
      std::string type;
      const std::string body = Get(source.substr(7 + host.size()), &type);
      EXPECT_EQ(type.rfind("image/", 0), 0u) << source;
      EXPECT_FALSE(body.empty()) << source;
    }
  }
}

}  // namespace
