/*
 * Saves pictures of the about box, the edit dialog, a gallery of the program's own controls and an
 * open combo box list. Each window is shown without a modal loop, given time to lay out and paint,
 * then grabbed and written to the folder. The gallery is put together from small builders, one per
 * group of controls, whose parents own what they create. The first picture that fails ends the run
 * with the error text set.
 */
#include "manager/scenes/ControlsScenes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>

#include "manager/dialogs/DlgEdit.h"
#include "manager/shell/AboutDlg.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/BitmapSlider.h"
#include "manager/shell/MyBrowseEdit.h"
#include "manager/shell/MyComboBox.h"
#include "manager/shell/MyXTPEditListBox.h"
#include "manager/scenes/SceneSupport.h"

namespace {

// Shows the window and lets it lay out and paint (up to 5 s) before it is grabbed.
void Settle(QWidget& window) {
  // The wait ends as soon as the window is visible; the 5000 ms are only the upper limit, and a
  // window still hidden by then is grabbed anyway.
  QElapsedTimer waited;
  waited.start();
  while (!window.isVisible() && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  // One more round, since layout and paint events may still be queued when the window first counts
  // as visible.
  QApplication::processEvents();
}

// The grab is returned as a copy of the pixels, so the caller may close or destroy the window
// afterwards.
QPixmap Shown(QWidget& window) {
  window.show();
  Settle(window);
  return window.grab();
}

// Builds a slider for positions 0 to 11. The position is set last, after the bitmaps, range and
// margins it is drawn with.
CBitmapSlider* RatingSlider(int position, QWidget* parent) {
  auto* slider = new CBitmapSlider(parent);
  slider->LoadBitmaps();
  slider->SetRangeMax(11);
  slider->SetPageSize(14);
  slider->SetMargin(5, 5);
  slider->DrawFocusRect(false);
  slider->SetPos(position);
  return slider;
}

QGroupBox* Sliders(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("Star rating"), parent);
  auto* form = new QFormLayout(box);
  // Both ends of the range, the first step and one near the middle.
  for (int position : {0, 1, 6, 11})
    form->addRow(QStringLiteral("Position %1:").arg(position), RatingSlider(position, box));
  return box;
}

QGroupBox* Pictures(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("Pictures"), parent);
  auto* row = new QHBoxLayout(box);
  // Gets no picture, so it shows how an editable control looks while empty.
  auto* empty = new CAlphaPic(box);
  empty->SetReadOnly(false);
  empty->setFixedSize(48, 48);
  auto* logo = new CAlphaPic(box);
  logo->SetPicture(156, 290);
  // The fixed 96x48 area is what makes the picture shrink.
  logo->setFixedSize(96, 48);
  row->addWidget(empty);
  row->addWidget(new QLabel(QStringLiteral("Empty, editable"), box));
  row->addSpacing(16);
  row->addWidget(logo);
  row->addWidget(new QLabel(QStringLiteral("Read-only, shrunk to fit"), box));
  row->addStretch(1);
  return box;
}

// Shared by the gallery and the open list picture. The box is held to 160 pixels while its last
// entry is much longer, so the closed box is too narrow for it.
CMyComboBox* Combo(QWidget* parent) {
  auto* combo = new CMyComboBox(parent);
  combo->addItems({QStringLiteral("<select device>"), QStringLiteral("Living room television"),
                   QStringLiteral("A media player with a very long name (192.168.1.20)")});
  combo->setFixedWidth(160);
  combo->setCurrentIndex(1);
  return combo;
}

QGroupBox* Edits(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("Edits and lists"), parent);
  auto* form = new QFormLayout(box);
  auto* browse = new CMyBrowseEdit(box);
  browse->setText(QStringLiteral("The Beatles"));
  form->addRow(QStringLiteral("Title:"), browse);
  form->addRow(QStringLiteral("Device:"), Combo(box));
  auto* list = new CMyXTPEditListBox(box);
  list->SetCaption(QStringLiteral("Files to be transcoded:"));
  list->List()->addItems({QStringLiteral("Abbey Road"), QStringLiteral("Let It Be"), QStringLiteral("Help!")});
  // Rows count from 0, so "Let It Be" is the selected one.
  list->List()->setCurrentRow(1);
  list->setFixedHeight(120);
  form->addRow(list);
  return box;
}

bool SaveGallery(const QString& folder, QStringList& written, QString& error) {
  QWidget gallery;
  gallery.setWindowTitle(QStringLiteral("Controls"));
  auto* layout = new QVBoxLayout(&gallery);
  layout->addWidget(Sliders(&gallery));
  layout->addWidget(Pictures(&gallery));
  layout->addWidget(Edits(&gallery));
  // Only the width is chosen; the height comes from the layout's hint, so the groups must be added
  // before this.
  gallery.resize(460, gallery.sizeHint().height());
  return SaveScenePicture(Shown(gallery), folder, QStringLiteral("controls.png"), written, error);
}

// The open list of a combo box, wider than the box.
bool SaveOpenCombo(const QString& folder, QStringList& written, QString& error) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  CMyComboBox* combo = Combo(&window);
  layout->addWidget(combo);
  layout->addStretch(1);
  window.resize(420, 140);
  // Called for showing the window, not for its picture: the box must be on screen before its list
  // can open beside it.
  Shown(window);
  combo->showPopup();
  // The open list is a top-level window of its own, so a grab of the outer window would miss it.
  // The view's window() gives the frame around the list, which needs its own wait before the grab.
  QWidget* popup = combo->view()->window();
  Settle(*popup);
  const bool saved = SaveScenePicture(popup->grab(), folder, QStringLiteral("combo-open.png"), written, error);
  combo->hidePopup();
  return saved;
}

}  // namespace

// Makes the folder first, then takes the dialogs one at a time, closing each before the next is
// shown.
bool SaveControlsScenes(const QString& folder, QStringList& written, QString& error) {
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("could not make ") + folder;
    return false;
  }
  CAboutDlg about;
  if (!SaveScenePicture(Shown(about), folder, QStringLiteral("about.png"), written, error)) return false;
  about.close();
  CDlgEdit edit(nullptr, QStringLiteral("Beatles, The"));
  edit.SetPlacementSection(QString());  // a picture run keeps no placement
  if (!SaveScenePicture(Shown(edit), folder, QStringLiteral("edit-dialog.png"), written, error)) return false;
  edit.close();
  return SaveGallery(folder, written, error) && SaveOpenCombo(folder, written, error);
}
