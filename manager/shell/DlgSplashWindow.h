#pragma once
// The splash picture: a 500 x 265 picture drawn for this program, three lines
// of text over it (the last one the status line) and the bottom line with the
// web address, the ownership notice and the version. GUI thread.
#include <QPixmap>
#include <QSplashScreen>
#include <QString>

class CDlgSplashWindow : public QSplashScreen {
public:
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 265;

  CDlgSplashWindow();

  void SetTexts(const QString& line1, const QString& line2, const QString& line3);
  void SetStatusText(const QString& text);
  const QString& Line(int index) const { return m_lines[index]; }
  const QString& BottomLine() const { return m_bottomLine; }

  // The picture behind the texts.
  static QPixmap Picture();

protected:
  void drawContents(QPainter* painter) override;

private:
  void RepaintNow();

  QString m_lines[3];
  QString m_bottomLine;
};
