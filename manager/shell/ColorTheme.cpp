/*
 * Turns a theme number into an application palette and puts it in force. Each entry point
 * normalises the number first, then PaletteOf picks the kind, Palette builds its base colours and
 * ThemePalette lays the accent over them. Apply is the only method that changes the application.
 * It also saves the starting palette as a property of the application object, where Palette finds
 * it again for theme 0.
 */
#include "manager/shell/ColorTheme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "manager/shell/Profile.h"
#include "manager/shell/SettingsKeys.h"

namespace {

constexpr const char* kSystemPalette = "vxmSystemPalette";

QPalette DarkPalette() {
  QPalette p;
  const QColor window(53, 56, 60), base(36, 38, 41), text(225, 227, 230), disabled(128, 131, 135);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor(255, 90, 90));
  p.setColor(QPalette::Light, window.lighter(130));
  p.setColor(QPalette::Midlight, window.lighter(115));
  p.setColor(QPalette::Mid, window.darker(130));
  p.setColor(QPalette::Dark, window.darker(160));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Highlight, QColor(61, 123, 201));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(110, 170, 240));
  // setColor without a group writes all groups, so the greyed text of disabled controls has to be
  // set after the colours above or it would be overwritten.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

// The accent of themes 1..9: dark enough that white text reads on it.
constexpr QRgb kAccents[CColorTheme::kThemeCount] = {0,        0x2667B4, 0x247D3C, 0xB0560E, 0x7040AA,
                                                     0x2667B4, 0x247D3C, 0xB0560E, 0x7040AA, 0x5A5A60};

}  // namespace

int CColorTheme::Normalize(int value) {
  return value >= 0 && value < kThemeCount ? value : 0;
}

EThemePalette CColorTheme::PaletteOf(int value) {
  const int theme = Normalize(value);
  if (theme == 0) return EThemePalette::kSystem;
  // Theme 6 is dark, for example, while 2 and 9 are light.
  return theme >= 5 && theme <= 8 ? EThemePalette::kDark : EThemePalette::kLight;
}

int CColorTheme::Stored() {
  return Normalize(CProfile::GetInt(QString::fromLatin1(vxm::settings::kSection),
                                    QString::fromLatin1(vxm::settings::kColorTheme.key),
                                    vxm::settings::kColorTheme.defaultValue));
}

QPalette CColorTheme::Palette(EThemePalette kind) {
  switch (kind) {
    case EThemePalette::kDark: return DarkPalette();
    case EThemePalette::kLight: {
      // The caller owns a style made by the factory. It is used just for its palette, which is
      // copied out before the style is deleted.
      QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
      const QPalette light = fusion ? fusion->standardPalette() : QPalette();
      delete fusion;
      return light;
    }
    case EThemePalette::kSystem: break;
  }
  // The palette the application started with, kept the first time a theme is applied.
  if (!qApp) return QPalette();
  const QVariant kept = qApp->property(kSystemPalette);
  // Before the first Apply nothing has been saved, and the current palette is returned instead.
  return kept.isValid() ? kept.value<QPalette>() : QApplication::palette();
}

void CColorTheme::Apply(int value) {
  if (!qApp) return;
  // Has to run before the style and palette change below, and only once. A later call would
  // otherwise save a theme's colours as the system's.
  if (!qApp->property(kSystemPalette).isValid())
    qApp->setProperty(kSystemPalette, QVariant::fromValue(QApplication::palette()));
  const int theme = Normalize(value);
  // The style is replaced only when it is not Fusion yet. setStyle takes ownership of the new
  // style, so it is not deleted here. Theme 0 also runs on Fusion, with the saved palette.
  if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  // Set after the style, so that the theme's colours have the last word over any the style brings
  // along.
  QApplication::setPalette(ThemePalette(theme));
}

QPalette CColorTheme::ThemePalette(int value) {
  const int theme = Normalize(value);
  QPalette palette = Palette(PaletteOf(theme));
  if (theme == 0) return palette;
  // The theme is 1..9 here, because 0 returned above, so the first entry of the table is not used.
  const QColor accent = QColor::fromRgb(kAccents[theme]);
  // The disabled group is left out and keeps the highlight of the base palette.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight, accent);
    palette.setColor(group, QPalette::HighlightedText, Qt::white);
  }
  // Links are drawn as text on the background, so on a dark palette the accent is lightened.
  // Themes 2 and 6 share the same green, and only 6 gets the lighter link.
  palette.setColor(QPalette::Link, PaletteOf(theme) == EThemePalette::kDark ? accent.lighter(170) : accent);
  return palette;
}
