/*
 * Builds the About box: logo, version text, licence notice and a button for each licence text. The
 * texts are put together as HTML before the labels that show them are made, and the constructor
 * then lays everything out at a fixed size. A licence button goes through OpenLicense, which takes
 * the path from LicenseFile and leaves showing the file to the desktop.
 */
#include "manager/shell/AboutDlg.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

#include "common/Version.h"
#include "kit/LogManager.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/CommandIcons.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/shell/WebAddresses.h"

namespace {

constexpr int kLogoId = 156;
constexpr int kLogoSide = 290;
constexpr int kNoticeWidth = 520;

QString Text(const char* text) { return QCoreApplication::translate("AboutDlg", text); }

QFrame* Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QString AboutText() {
  // Each text is escaped after translation, so a "<" or "&" in it appears as written. All three go
  // in with one arg() call, which does not search inserted text for further place markers.
  QString text = QStringLiteral("<p><b><span style=\"font-size:large\">%1</span></b><br>%2</p><p>%3</p>")
                     .arg(Text("Vexmira Media").toHtmlEscaped(),
                          Text("Version %1").arg(QStringLiteral(VXM_FILE_VERSION)).toHtmlEscaped(),
                          Text("Copyright \u00a9 Oskavel").toHtmlEscaped());
  const QString site = CWebAddresses::FromBuild().site;
  // A build without a site address simply has no link paragraph.
  if (!site.isEmpty())
    text += QStringLiteral("<p><a href=\"%1\">%2</a></p>").arg(site.toHtmlEscaped(), site.toHtmlEscaped());
  return text;
}

QString NoticeText() {
  return QStringLiteral("<p>%1</p><p>%2</p>")
      .arg(Text("Vexmira Media is made of parts under the GNU General Public License version 3 (GPL), "
                "the GNU Lesser General Public License version 2.1 (LGPL) and the FreeImage Public "
                "License (FIPL); the buttons below show their texts.")
               .toHtmlEscaped(),
           Text("It uses the FFmpeg libraries, FreeImage, TagLib, SQLite, libmicrohttpd, libcurl, pugixml "
                "and Qt, each under its own licence.")
               .toHtmlEscaped());
}

QLabel* Markup(const QString& name, const QString& html, QWidget* parent) {
  auto* label = new QLabel(html, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  // The label opens links itself instead of signalling a click; the interaction flags below are
  // what make them clickable by mouse and keyboard.
  label->setOpenExternalLinks(true);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent),
      m_picture(new CAlphaPic(this)),
      m_text(Markup(QStringLiteral("aboutText"), AboutText(), this)),
      m_notice(Markup(QStringLiteral("aboutNotice"), NoticeText(), this)) {
  setObjectName(QStringLiteral("AboutDlg"));
  setWindowTitle(Text("About Vexmira Media"));
  setWindowIcon(CCommandIcons::AppIcon());
  m_picture->setObjectName(QStringLiteral("aboutPicture"));
  m_picture->SetPicture(kLogoId, kLogoSide);
  // Without a picture an empty area of 290 by 96 (290 / 3 in whole numbers) keeps the text in its
  // place.
  const QSize logo = m_picture->Picture().isNull() ? QSize(kLogoSide, kLogoSide / 3) : m_picture->Picture().size();
  m_picture->setFixedSize(logo);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A word-wrapped label has no firm width of its own; this one keeps the notice from becoming a
  // tall, narrow column.
  m_notice->setMinimumWidth(kNoticeWidth);

  auto* top = new QHBoxLayout;
  top->addWidget(m_picture, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addWidget(m_text, 1);
  auto* buttons = new QHBoxLayout;
  for (const auto& [caption, file] : {std::pair{"GPL", "LICENSE.GPLv3.txt"}, std::pair{"LGPL", "LICENSE.LGPLv2.1.txt"},
                                      std::pair{"FIPL", "LICENSE.FIPL.txt"}}) {
    auto* button = new QPushButton(Text(caption), this);
    // Taken from the untranslated caption, so the name is "gpl" in every language.
    button->setObjectName(QString::fromLatin1(caption).toLower());
    // Buttons in a dialog otherwise take over Enter when focused; this leaves it to OK.
    button->setAutoDefault(false);
    // The names from the loop's pair are copied by an explicit capture; the pointer stays valid
    // because it refers to a string literal.
    connect(button, &QPushButton::clicked, this, [this, file = file] { OpenLicense(file); });
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  auto* ok = new QPushButton(Text("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(ok);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Separator(this));
  layout->addWidget(m_notice);
  layout->addWidget(Separator(this));
  layout->addLayout(buttons);
  // Ties the dialog to its layout's preferred size, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

CAboutDlg::~CAboutDlg() = default;

QString CAboutDlg::LicenseFile(const char* name) {
  const CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  // The file name is appended directly, so the folder must end with a slash; applicationDirPath()
  // has none and gets one here.
  const QString folder = app ? app->ProgramFolder() : QCoreApplication::applicationDirPath() + QLatin1Char('/');
  return folder + QString::fromLatin1(name);
}

void CAboutDlg::OpenLicense(const char* name) {
  // A missing file is the desktop's to report.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(LicenseFile(name))))
    LOG_VXMM(LOG_SEVERE, "Execution error: %ld", 0L);
}
