#include "manager/dialogs/DialogHeading.h"

#include <QHBoxLayout>
#include <QLabel>

#include "manager/shell/AlphaPic.h"
#include "manager/shell/Msg.h"
#include "manager/views/ReportMarkup.h"

namespace {

QString Escaped(QString text) {
  return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
      .replace(QLatin1Char('<'), QLatin1String("&lt;"))
      .replace(QLatin1Char('>'), QLatin1String("&gt;"))
      .replace(QLatin1Char('\''), QLatin1String("&apos;"));
}

}  // namespace

CDialogHeading::CDialogHeading(QWidget* parent, int titleId, int textId)
    : QWidget(parent), m_picture(new CAlphaPic(this)), m_text(new QLabel(this)) {
  setObjectName(QStringLiteral("heading"));
  m_picture->setObjectName(QStringLiteral("picture"));
  m_picture->setFixedSize(48, 48);
  m_text->setObjectName(QStringLiteral("headingText"));
  m_text->setWordWrap(true);
  m_text->setTextFormat(Qt::RichText);
  m_text->setText(ConvertMarkup(Markup(CMsg(titleId), CMsg(textId)), false).html);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_picture, 0, Qt::AlignTop);
  layout->addWidget(m_text, 1);
}

QString CDialogHeading::Markup(const QString& title, const QString& text) {
  return QStringLiteral("<StackPanel><TextBlock FontWeight='Bold'>%1</TextBlock><TextBlock TextWrapping='Wrap'>%2"
                        "</TextBlock></StackPanel>")
      .arg(Escaped(title), Escaped(text));
}
