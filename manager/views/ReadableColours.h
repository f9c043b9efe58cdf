#pragma once
// Text colours that stay readable on the palette in use: the designed colours
// of the report markup are kept where they already stand out enough from
// every row background (plain, shaded odd row, selected), and otherwise made
// darker on light palettes or lighter on dark ones, keeping their hue, until
// they do (WCAG contrast ratio, 4.5:1 for body text). GUI thread.
#include <QColor>
#include <QPalette>
#include <QString>

#include <vector>

class CReadableColours {
public:
  static constexpr double kMinimumContrast = 4.5;

  // The WCAG contrast ratio of two colours (1 to 21).
  static double Contrast(const QColor& a, const QColor& b);
  // The row backgrounds of a report on `palette`: plain, shaded, selected
  // with and without the focus.
  static std::vector<QColor> RowBackgrounds(const QPalette& palette);
  // The selected row's background (the designed light blues on a light
  // palette; the palette's highlight mixed into its base on a dark one).
  static QColor Selection(const QPalette& palette, bool focused);
  // `designed` itself, or the nearest colour of its hue that reads on every one of `backgrounds`.
  static QColor Readable(const QColor& designed, const std::vector<QColor>& backgrounds);
  // Every "color:#RRGGBB" of Qt rich text made readable on `backgrounds`.
  static QString AdjustHtml(const QString& html, const std::vector<QColor>& backgrounds);
  // True when the palette's base is dark.
  static bool IsDark(const QPalette& palette);
};
