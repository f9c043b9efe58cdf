/*
 * Measures text colours against a set of backgrounds and shifts those that stand out too little.
 * RowBackgrounds supplies the set for a palette, Readable tests one colour against all of it, and
 * AdjustHtml does so for the colours inside a markup string. A result fits only the backgrounds it
 * was made for, so a palette change calls for starting again from the designed colours.
 */
#include "manager/views/ReadableColours.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "manager/views/ReportRecord.h"

namespace {

constexpr QRgb kSelectedFocused = 0xCCE8FF;
constexpr QRgb kSelectedOther = 0xE0EEF9;
constexpr int kFocusedShare = 55;  // per cent of the highlight in a dark selection
constexpr int kOtherShare = 35;

// Turns an sRGB channel into linear light, with a straight line near black and a power curve
// above. 10 gives 0.0392 / 12.92 = 0.003, and 255 gives 1.
double Channel(int value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  return 0.2126 * Channel(colour.red()) + 0.7152 * Channel(colour.green()) + 0.0722 * Channel(colour.blue());
}

double LeastContrast(const QColor& colour, const std::vector<QColor>& backgrounds) {
  // 21 is the highest ratio there is, black on white, so any real background can only lower it.
  double least = 21.0;
  for (const QColor& background : backgrounds) least = std::min(least, CReadableColours::Contrast(colour, background));
  return least;
}

// Mixes each channel in whole numbers and rounds down: 55 per cent of 201 with 40 gives (11055 +
// 1800) / 100 = 128. Alpha is dropped.
QColor Mix(const QColor& a, const QColor& b, int shareOfA) {
  const auto mix = [shareOfA](int x, int y) { return (x * shareOfA + y * (100 - shareOfA)) / 100; };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

}  // namespace

double CReadableColours::Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05 keeps
  // black from dividing by zero: white on black is 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool CReadableColours::IsDark(const QPalette& palette) { return palette.color(QPalette::Base).lightness() < 128; }

QColor CReadableColours::Selection(const QPalette& palette, bool focused) {
  if (!IsDark(palette)) return QColor::fromRgb(focused ? kSelectedFocused : kSelectedOther);
  return Mix(palette.color(QPalette::Highlight), palette.color(QPalette::Base), focused ? kFocusedShare : kOtherShare);
}

std::vector<QColor> CReadableColours::RowBackgrounds(const QPalette& palette) {
  const QColor base = palette.color(QPalette::Base);
  const QColor shade = IsDark(palette) ? palette.color(QPalette::AlternateBase) : QColor::fromRgb(CReportRecord::kOddRowShade);
  // These have to match the colours the rows are painted with, otherwise Readable tests against
  // the wrong ones.
  return {base, shade, Selection(palette, true), Selection(palette, false)};
}

QColor CReadableColours::Readable(const QColor& designed, const std::vector<QColor>& backgrounds) {
  if (backgrounds.empty() || LeastContrast(designed, backgrounds) >= kMinimumContrast) return designed;
  double light = 0;
  for (const QColor& background : backgrounds) light += Luminance(background);
  // Black and white contrast equally with a luminance of about 0.179, so above this mean darkening
  // has more room, and below it lightening has.
  const bool darken = light / static_cast<double>(backgrounds.size()) > 0.18;
  float hue = 0, saturation = 0, lightness = 0, alpha = 0;
  // A grey has the hue -1, which fromHslF accepts, so greys stay grey.
  designed.getHslF(&hue, &saturation, &lightness, &alpha);
  // Stays the answer when no step reaches the minimum, as can happen when the backgrounds differ
  // widely in brightness.
  QColor best = darken ? QColor(Qt::black) : QColor(Qt::white);
  // Steps of 0.01 cover the whole lightness range, and the first that passes wins, so the change
  // stays small: from 0.60 it tries 0.59, 0.58 and so on when darkening.
  for (int step = 1; step <= 100; ++step) {
    const float l = darken ? std::max(0.0F, lightness - 0.01F * static_cast<float>(step))
                           : std::min(1.0F, lightness + 0.01F * static_cast<float>(step));
    const QColor candidate = QColor::fromHslF(hue, saturation, l, alpha).toRgb();
    if (LeastContrast(candidate, backgrounds) >= kMinimumContrast) {
      best = candidate;
      break;
    }
  }
  return best;
}

// Replaces only the captured colour and copies the text between matches unchanged. `at` counts in
// `html`, not in `out`, so the replacements cannot shift it.
QString CReadableColours::AdjustHtml(const QString& html, const std::vector<QColor>& backgrounds) {
  static const QRegularExpression kColour(QStringLiteral("color:(#[0-9A-Fa-f]{6})"));
  QString out;
  qsizetype at = 0;
  for (auto match = kColour.globalMatch(html); match.hasNext();) {
    const QRegularExpressionMatch found = match.next();
    out += html.mid(at, found.capturedStart(1) - at);
    out += Readable(QColor(found.captured(1)), backgrounds).name();
    at = found.capturedEnd(1);
  }
  // Adds the rest after the last match; without any match `at` is still 0 and the whole text comes
  // back.
  return out + html.mid(at);
}
