/*
 * Turns XML markup into html for a QTextDocument in a single pass. Each start element writes its
 * opening html and stacks the text that closes it; each end element takes one entry off, so even
 * elements without html push an empty one. Attribute values enter the html only as numbers, fixed
 * words or strings checked by the helpers, and text is escaped. The toggle paragraph, the tooltip
 * and the scroll height are gathered on the way for the delegate.
 */
#include "manager/views/ReportMarkup.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <vector>

namespace {

// The left and right padding of "l,t,r,b" (or one number for all four).
void Padding(const QString& value, int& left, int& right) {
  // "8,2,4,2" gives left 8 and right 4, while "6" gives 6 for both. With two numbers the first
  // serves both sides, and a missing or unreadable number counts as 0.
  const QStringList parts = value.split(u',');
  left = parts.value(0).trimmed().toInt();
  right = parts.size() >= 3 ? parts.value(2).trimmed().toInt() : left;
}

// Colours are kept only in the forms the markup uses: "#RRGGBB".
QString Colour(const QString& value) {
  static const QString kHex = QStringLiteral("0123456789abcdefABCDEF");
  // Another form, such as eight digits, gives an empty string, and SpanOpen() then leaves the
  // colour out.
  if (value.size() != 7 || value[0] != u'#') return QString();
  for (int i = 1; i < 7; ++i)
    if (!kHex.contains(value[i])) return QString();
  return value;
}

QString ParagraphOpen(const QXmlStreamAttributes& attributes) {
  int left = 0;
  int right = 0;
  Padding(attributes.value(QLatin1String("Padding")).toString(), left, right);
  // The general margin stands first, since it would reset the left and right ones if it followed
  // them.
  QString style = QStringLiteral("margin:0px; margin-left:%1px; margin-right:%2px;").arg(left).arg(right);
  // Without wrapping the paragraph stays on one line, the case that ElideLongLines() shortens.
  if (attributes.value(QLatin1String("TextWrapping")) != u"Wrap") style += QStringLiteral(" white-space:nowrap;");
  const auto alignment = attributes.value(QLatin1String("HorizontalAlignment"));
  QString align;
  if (alignment == u"Right") align = QStringLiteral(" align=\"right\"");
  if (alignment == u"Center") align = QStringLiteral(" align=\"center\"");
  return QStringLiteral("<p style=\"%1\"%2>").arg(style, align);
}

QString SpanOpen(const QXmlStreamAttributes& attributes) {
  QString style;
  const QString colour = Colour(attributes.value(QLatin1String("Foreground")).toString());
  if (!colour.isEmpty()) style += QStringLiteral("color:%1;").arg(colour);
  // A missing or unreadable size reads as 0 and is dropped with everything outside 1 to 99.
  const int size = attributes.value(QLatin1String("FontSize")).toInt();
  if (size > 0 && size < 100) style += QStringLiteral("font-size:%1px;").arg(size);
  if (attributes.value(QLatin1String("FontWeight")) == u"Bold") style += QStringLiteral("font-weight:bold;");
  return style.isEmpty() ? QStringLiteral("<span>") : QStringLiteral("<span style=\"%1\">").arg(style);
}

// An image source kept only as "res://" followed by letters, digits and '_'.
QString ImageTag(const QXmlStreamAttributes& attributes) {
  // A source that is turned down yields an empty string, so the element adds nothing to the html.
  const QString source = attributes.value(QLatin1String("Source")).toString();
  if (!source.startsWith(QStringLiteral("res://"))) return QString();
  for (QChar c : source.mid(6))
    if (!c.isLetterOrNumber() && c != u'_') return QString();
  return QStringLiteral("<img src=\"%1\" style=\"vertical-align:middle\"/>").arg(source);
}

// A link target kept only of letters, digits and '-'; empty otherwise.
QString LinkTag(const QXmlStreamAttributes& attributes) {
  // An empty result makes Start() write a plain span, so the text stays but is no link.
  const QString tag = attributes.value(QLatin1String("Tag")).toString();
  for (QChar c : tag)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-') return QString();
  return tag;
}

// Holds the state of one conversion. Nothing is reset, so each markup needs a new object. The
// stack has one entry for each element still open.
class CConverter {
public:
  explicit CConverter(bool showCollapsed) : m_showCollapsed(showCollapsed) {}

  CRichText Run(const QString& markup) {
    QXmlStreamReader reader(markup);
    while (!reader.atEnd()) {
      switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: Start(reader); break;
        case QXmlStreamReader::EndElement: End(); break;
        case QXmlStreamReader::Characters:
          if (m_skipDepth == 0) Text(reader.text().toString());
          break;
        default: break;
      }
    }
    // After malformed XML the html built so far is kept and only the flag tells; the elements
    // still open are then closed so that the html balances.
    if (reader.hasError()) m_result.ok = false;
    while (!m_closers.empty()) End();
    m_result.html = m_html;
    return m_result;
  }

private:
  void Start(const QXmlStreamReader& reader) {
    const QStringView name = reader.name();
    const QXmlStreamAttributes attributes = reader.attributes();
    if (m_skipDepth > 0) {
      // Inside a hidden part only the depth is tracked. A hidden element with one child goes 1, 2,
      // 1, 0, and at 0 output resumes; the empty entry keeps the stack in step with End().
      ++m_skipDepth;
      m_closers.emplace_back();
      return;
    }
    const bool collapsed = attributes.value(QLatin1String("Visibility")) == u"Collapsed";
    // Set whether or not the part is shown, so it tells that there is something to open or close.
    if (collapsed) m_result.hasCollapsed = true;
    if (collapsed && !m_showCollapsed) {
      m_skipDepth = 1;
      m_closers.emplace_back();
      return;
    }
    if (name == u"TextBlock") {
      OpenParagraph(attributes);
    } else if (name == u"Run") {
      Push(SpanOpen(attributes), QStringLiteral("</span>"));
    } else if (name == u"Bold") {
      Push(QStringLiteral("<b>"), QStringLiteral("</b>"));
    } else if (name == u"Italic") {
      Push(QStringLiteral("<i>"), QStringLiteral("</i>"));
    } else if (name == u"LineBreak") {
      Push(QStringLiteral("<br/>"), QString());
    } else if (name == u"Hyperlink") {
      const QString tag = LinkTag(attributes);
      if (tag.isEmpty())
        Push(QStringLiteral("<span>"), QStringLiteral("</span>"));
      else
        Push(QStringLiteral("<a href=\"%1\" style=\"text-decoration:none\">").arg(tag), QStringLiteral("</a>"));
    } else if (name == u"Image") {
      Push(ImageTag(attributes), QString());
    } else {
      // An element not handled above leaves no html of its own, but its children are still
      // converted.
      if (name == u"ScrollViewer") m_result.maxHeight = attributes.value(QLatin1String("Height")).toInt();
      Push(QString(), QString());
    }
  }

  void OpenParagraph(const QXmlStreamAttributes& attributes) {
    // The first tooltip that is not empty wins.
    if (m_result.toolTip.isEmpty()) m_result.toolTip = attributes.value(QLatin1String("ToolTip")).toString();
    // Taken before the count goes up, so it is zero-based: a toggle in the third paragraph gives
    // 2. With several toggles the last one counts.
    if (attributes.value(QLatin1String("MouseLeftButtonDown")) == u"ToggleNextControl") m_result.toggleBlock = m_blocks;
    ++m_blocks;
    ++m_paragraphDepth;
    Push(ParagraphOpen(attributes), QStringLiteral("</p>"));
  }

  void Push(const QString& open, const QString& close) {
    m_html += open;
    m_closers.push_back(close);
  }

  void End() {
    if (m_closers.empty()) return;
    if (m_skipDepth > 0) --m_skipDepth;
    const QString close = m_closers.back();
    m_closers.pop_back();
    // The closing text itself marks the entry as a paragraph, so it must match what
    // OpenParagraph() pushes.
    if (close == QStringLiteral("</p>")) --m_paragraphDepth;
    m_html += close;
  }

  void Text(const QString& text) {
    // Text outside any paragraph (a bare caption) gets one of its own.
    if (m_paragraphDepth == 0 && !text.trimmed().isEmpty()) {
      // This paragraph is counted like a written one, which keeps later paragraph numbers right.
      // Run() passes no text from hidden parts, so End() closes just this paragraph.
      OpenParagraph({});
      m_html += text.toHtmlEscaped();
      End();
      return;
    }
    m_html += text.toHtmlEscaped();
  }

  bool m_showCollapsed;
  CRichText m_result;
  QString m_html;
  std::vector<QString> m_closers;
  int m_skipDepth = 0;
  int m_paragraphDepth = 0;
  int m_blocks = 0;
};

}  // namespace

// The first character that is not blank decides: "1 < 2" is escaped and shown as text, while a
// caption beginning with '<' is read as markup.
CRichText ConvertMarkup(const QString& markup, bool showCollapsed) {
  if (!markup.trimmed().startsWith(u'<')) {
    // A plain caption: one paragraph of its text.
    CRichText plain;
    plain.html = QStringLiteral("<p style=\"margin:0px; white-space:nowrap;\">%1</p>").arg(markup.toHtmlEscaped());
    return plain;
  }
  return CConverter(showCollapsed).Run(markup);
}
