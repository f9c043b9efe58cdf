// The picture control on real pictures: fitting on paint, the empty state,
// adding a picture file through the core's thumbnail helper, removing.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QTimer>

#include <memory>

#include "core/library/ThumbnailHash.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/Msg.h"
#include "manager/ManagerTestEnv.h"

namespace {

// Drives the picture control with generated PNGs and compares what it paints, stores and hashes.
// Each control gets this window colour, so a pixel of any other colour in a grabbed image counts
// as drawn by the control; test pictures must therefore not use it. Grabbing paints the control,
// and painting can replace the stored picture by a smaller one, so checks of the full size have to
// come before the first grab. Failed adds are read from the prompts the test environment records,
// and the context menu is read by a timer while it is open.
const QColor kBackground(0x20, 0x40, 0x80);

QByteArray Png(int width, int height, const QColor& color) {
  // RGB32 has no alpha, so the picture covers the background completely and Drawn sees its full
  // rectangle.
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

uint64_t Hash(const QByteArray& bytes) {
  return vxm::Fnv1a64(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

std::unique_ptr<CAlphaPic> Control(int side) {
  auto control = std::make_unique<CAlphaPic>();
  QPalette palette = control->palette();
  palette.setColor(QPalette::Window, kBackground);
  control->setPalette(palette);
  control->resize(side, side);
  return control;
}

// The bounds of the pixels that are not the background.
QRect Drawn(const QImage& picture) {
  // Starts null, and uniting a null rectangle with a pixel gives just that pixel; a picture of
  // pure background returns the null rectangle.
  QRect bounds;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixelColor(x, y) != kBackground) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

// The enabled state of each item of the menu a right click opens ("" when
// no menu opened); the menu is closed again.
QString MenuOf(CAlphaPic& control) {
  QString items;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  // The items must be collected while sendEvent is still running, since they are returned right
  // after it. The timer fires in the open menu's event loop, reads the actions and closes the menu
  // so that sendEvent can return.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu && menu->isVisible()) {
      // Joins text and state without a separator: an enabled "Add Image..." and a disabled "Remove
      // Image" give "Add Image...+Remove Image-".
      for (QAction* action : menu->actions())
        items += action->text() + (action->isEnabled() ? QStringLiteral("+") : QStringLiteral("-"));
      menu->close();
    } else if (clock.elapsed() > 20000) {
      poll.stop();
    }
  });
  poll.start(10);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), control.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&control, &event);
  return items;
}

class AlphaPicTest : public CManagerTestEnv {};

}  // namespace

TEST_F(AlphaPicTest, PictureIsCentredAndShrunkOnceToFit) {
  struct Case {
    QSize picture;
    QSize stored;
    QRect drawn;
  };
  // A side of 48 gives 200x100 the scale 48/200, so 48x24 with (48 - 24) / 2 = 12 rows free above.
  // 20x20 already fits, is not enlarged and starts at (48 - 20) / 2 = 14. 30x90 is bound by its
  // height: 16x48, 16 columns in from the left.
  const Case cases[] = {
      {{200, 100}, {48, 24}, {0, 12, 48, 24}},
      {{20, 20}, {20, 20}, {14, 14, 20, 20}},
      {{30, 90}, {16, 48}, {16, 0, 16, 48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture.width());
    auto control = Control(48);
    const QByteArray bytes = Png(c.picture.width(), c.picture.height(), Qt::red);
    control->SetPicture(bytes);
    EXPECT_EQ(control->Hash(), Hash(bytes));
    EXPECT_FALSE(control->IsDefaultPicture());
    // Not painted yet, so the decoded picture still has its full size.
    EXPECT_EQ(control->Picture().size(), c.picture);
    EXPECT_EQ(Drawn(control->grab().toImage()), c.drawn);
    // The grab above painted the control, which replaced the stored picture by the fitted one.
    EXPECT_EQ(control->Picture().size(), c.stored);
    // The second paint starts from the shrunk picture and must land on the same rectangle, without
    // shrinking it again.
    EXPECT_EQ(Drawn(control->grab().toImage()), c.drawn);
    // Only the decoded picture shrinks; the encoded bytes stay as given, so they still match the
    // hash.
    EXPECT_EQ(control->Bytes(), bytes);
  }
}

TEST_F(AlphaPicTest, BytesThatDoNotDecodeKeepPictureAndHash) {
  auto control = Control(48);
  const QByteArray bytes = Png(10, 10, Qt::green);
  control->SetPicture(bytes);
  control->SetPicture(QByteArray("not a picture"));
  EXPECT_EQ(control->Hash(), Hash(bytes));
  EXPECT_EQ(control->Picture().size(), QSize(10, 10));
  // The new bytes are kept although picture and hash stay with the old ones, so after a failed
  // decode Bytes() and Hash() no longer belong together.
  EXPECT_EQ(control->Bytes(), QByteArray("not a picture"));
  EXPECT_EQ(LogCount("Unable to load image!"), 1);
}

TEST_F(AlphaPicTest, AddedFileBecomesAPngThumbnailAndCanBeRemoved) {
  const std::string path = Root() + "cover.png";
  const QByteArray file = Png(400, 200, Qt::blue);
  ASSERT_TRUE(vxmtest::WriteFile(path, file.toStdString()));
  auto control = Control(48);
  control->SetReadOnly(false);
  control->SetPicture(900, 48);
  // A default picture does not count as the control's own, hence nothing to remove below.
  EXPECT_TRUE(control->IsDefaultPicture());
  EXPECT_FALSE(control->CanRemove());

  ASSERT_TRUE(control->AddImageFile(QString::fromStdString(path)));
  EXPECT_TRUE(Prompt.Requests.empty());
  EXPECT_FALSE(control->IsDefaultPicture());
  EXPECT_TRUE(control->CanRemove());
  EXPECT_TRUE(control->Bytes().startsWith("\x89PNG"));
  // The hash covers the PNG made for the thumbnail, not the bytes of the file that was added.
  EXPECT_EQ(control->Hash(), Hash(control->Bytes()));
  // 400x200 is scaled by 128/400 to 128x64. It is not yet cut down to the control's 48 pixels,
  // because nothing has painted it.
  EXPECT_EQ(control->Picture().size(), QSize(128, 64));

  control->RemoveImage();
  EXPECT_EQ(control->Hash(), 0u);
  EXPECT_TRUE(control->Bytes().isEmpty());
  EXPECT_TRUE(control->Picture().isNull());
  EXPECT_FALSE(control->CanRemove());
}

TEST_F(AlphaPicTest, FailedAddKeepsTheOldPicture) {
  const std::string broken = Root() + "broken.jpg";
  ASSERT_TRUE(vxmtest::WriteFile(broken, "no picture in here"));
  // One file exists but holds no picture, the other does not exist; both must end in the same
  // error prompt.
  for (const std::string& path : {broken, Root() + "missing.png"}) {
    SCOPED_TRACE(path);
    // The recorded prompts outlast a round of the loop, so the count of 1 below needs an empty
    // list.
    Prompt.Requests.clear();
    auto control = Control(48);
    control->SetReadOnly(false);
    const QByteArray bytes = Png(30, 30, Qt::yellow);
    control->SetPicture(bytes);
    EXPECT_FALSE(control->AddImageFile(QString::fromStdString(path)));
    ASSERT_EQ(Prompt.Requests.size(), 1u);
    EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(281).Text());
    EXPECT_EQ(Prompt.Requests[0].content, QString::fromStdString(path));
    EXPECT_EQ(Prompt.Requests[0].mainIcon, vxm::prompt::kIconError);
    // Unlike SetPicture with bytes that do not decode, a failed add leaves the old bytes in place
    // too.
    EXPECT_EQ(control->Bytes(), bytes);
    EXPECT_EQ(control->Hash(), Hash(bytes));
    EXPECT_EQ(control->Picture().size(), QSize(30, 30));
  }
}

TEST_F(AlphaPicTest, EmptyControlShowsThePlaceholderAndOnlyEditableTheHint) {
  // The hint is drawn in RGB (24, 24, 24); the placeholder is pale.
  const auto darkPixels = [](const QImage& picture) {
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        // All three channels must be below 90. The background passes on red (32) and green (64)
        // but not on blue (128), so it is never counted as hint text.
        dark += c.red() < 90 && c.green() < 90 && c.blue() < 90;
      }
    return dark;
  };
  auto readOnly = Control(48);
  auto editable = Control(48);
  editable->SetReadOnly(false);
  const QImage still = readOnly->grab().toImage();
  EXPECT_NE(still.pixelColor(24, 24), kBackground);  // the placeholder covers the control
  EXPECT_EQ(darkPixels(still), 0);
  EXPECT_GT(darkPixels(editable->grab().toImage()), 20);
  EXPECT_FALSE(editable->CanRemove());
}

TEST_F(AlphaPicTest, FileDialogOffersTheLibrarysPictureExtensions) {
  const QString filter = CAlphaPic::ImageFilter();
  EXPECT_TRUE(filter.startsWith(QStringLiteral("Image Files (*.3fr *.arw *.bay "))) << filter.toStdString();
  EXPECT_TRUE(filter.endsWith(QStringLiteral(" *.wbmp *.x3f)"))) << filter.toStdString();
  // Qt separates the patterns of one filter by spaces and whole filters by ";;", so a single
  // filter needs no semicolon.
  EXPECT_FALSE(filter.contains(u';'));
  EXPECT_FALSE(filter.contains(u'|'));
}

TEST_F(AlphaPicTest, MenuOffersRemoveOnlyForAPictureOfItsOwn) {
  auto control = Control(48);
  control->SetPicture(900, 48);
  control->show();
  EXPECT_EQ(MenuOf(*control), QString());  // read-only: no menu
  control->SetReadOnly(false);
  EXPECT_EQ(MenuOf(*control), QStringLiteral("Add Image...+Remove Image-"));
  control->SetPicture(Png(10, 10, Qt::red));
  EXPECT_EQ(MenuOf(*control), QStringLiteral("Add Image...+Remove Image+"));
  // After removal the menu must match that of the default picture again: adding stays possible,
  // removing does not.
  control->RemoveImage();
  EXPECT_EQ(MenuOf(*control), QStringLiteral("Add Image...+Remove Image-"));
}
