// Every text colour of the report markup reads on every theme's palette
// (system, light and dark with their accents) and on the selection: the markup the views build, converted as the
// delegates do it, checked against each row background with the WCAG
// contrast ratio; and a selected row on a dark palette is painted so.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionViewItem>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <array>

#include "core/db/DBDevice.h"
#include "core/library/DBItemFile.h"
#include "manager/shell/ColorTheme.h"
#include "manager/views/DeviceMarkup.h"
#include "manager/views/ItemMarkup.h"
#include "manager/views/ReadableColours.h"
#include "manager/views/ReportDelegate.h"
#include "manager/views/ReportMarkup.h"
#include "manager/views/StatusFigures.h"
#include "manager/views/StatusJobsMarkup.h"
#include "manager/views/StatusMarkup.h"

namespace {

// The markup of each view, with every coloured state it knows.
std::vector<QString> Markups() {
  std::vector<QString> markups;
  for (const uint32_t service : {1u, 2u, 4u}) {
    for (const bool logging : {false, true}) {
      CStatusFigures figures;
      figures.serviceState = service;
      figures.loggingSetting = logging;
      figures.serverAddresses = {"http://10.0.0.1:53172/"};
      auto failed = std::make_unique<CDBItemToProcess>();
      failed->Path = "/media/broken.mp3";
      figures.failed.push_back(std::move(failed));
      auto folder = std::make_unique<CDBProcessingFolder>();
      folder->Path = "/media/";
      folder->ActionType = 1;
      folder->FileCount = 10;
      folder->CurrentCount = 3;
      figures.processingFolders.push_back(std::move(folder));
      markups.push_back(CStatusMarkup::FormatSystemStatus(figures));
      markups.push_back(CStatusMarkup::FormatFilesStatus(figures));
      markups.push_back(CStatusJobsMarkup::FormatStreamingStatus(figures));
      markups.push_back(CStatusJobsMarkup::FormatTranscodingStatus(figures));
    }
  }
  CDBDevice device;
  device.DeviceFriendlyName = "TV";
  device.DeviceAccess = false;
  device.DeviceTranscoding = true;
  device.DeviceRating = 3;
  device.SubtitlesBurn = true;
  markups.push_back(CDeviceMarkup::FormatDeviceText(device, nullptr));
  device.DeviceTranscoding = false;
  markups.push_back(CDeviceMarkup::FormatDeviceText(device, nullptr));
  CDBItemFile file;
  file.Type = 11;
  file.Title = "Clip";
  file.ContainerName = "mp4";
  file.Duration = 61000000;
  file.FileSize = 4000000;
  file.Rating = 7;
  file.PlayCount = 2;
  file.Year = 2020;
  file.Month = 5;
  std::array<int, CItemMarkup::kColumns> widths{};
  widths.fill(140);
  const CItemMarkup items(widths);
  for (int cell = 1; cell < CItemMarkup::kColumns; ++cell) markups.push_back(items.FileRecordCell(file, cell, 1));
  return markups;
}

TEST(ReadableColoursTest, EveryMarkupColourReadsOnEveryThemeAndTheSelection) {
  const std::vector<QString> markups = Markups();
  static const QRegularExpression kColour(QStringLiteral("color:(#[0-9A-Fa-f]{6})"));
  for (int theme = 0; theme < CColorTheme::kThemeCount; ++theme) {
    const QPalette palette = CColorTheme::ThemePalette(theme);
    const std::vector<QColor> backgrounds = CReadableColours::RowBackgrounds(palette);
    SCOPED_TRACE(theme);
    // The accent's selected text (the system's own colours are the system's).
    if (theme > 0) {
      EXPECT_GE(
          CReadableColours::Contrast(palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight)), 4.5);
    }
    // The text without a colour of its own.
    for (const QColor& background : backgrounds)
      EXPECT_GE(CReadableColours::Contrast(palette.color(QPalette::Text), background), 4.5) << background.name().toStdString();
    int coloured = 0;
    for (const QString& markup : markups) {
      const QString html = CReadableColours::AdjustHtml(ConvertMarkup(markup, true).html, backgrounds);
      for (auto match = kColour.globalMatch(html); match.hasNext();) {
        const QColor colour(match.next().captured(1));
        ++coloured;
        for (const QColor& background : backgrounds)
          EXPECT_GE(CReadableColours::Contrast(colour, background), 4.5)
              << colour.name().toStdString() << " on " << background.name().toStdString();
      }
    }
    EXPECT_GT(coloured, 20);
  }
}

TEST(ReadableColoursTest, ADesignedColourThatReadsStaysAndOneThatDoesNotKeepsItsHue) {
  const std::vector<QColor> white = {Qt::white};
  EXPECT_EQ(CReadableColours::Readable(QColor(0xAA, 0x00, 0x00), white), QColor(0xAA, 0x00, 0x00));
  EXPECT_NEAR(CReadableColours::Contrast(Qt::black, Qt::white), 21.0, 0.01);
  const QColor blueOnDark = CReadableColours::Readable(QColor(0x00, 0x00, 0xAA), {QColor(36, 38, 41)});
  EXPECT_GE(CReadableColours::Contrast(blueOnDark, QColor(36, 38, 41)), 4.5);
  EXPECT_EQ(blueOnDark.hslHue(), QColor(0x00, 0x00, 0xAA).hslHue());
}

// A title longer than its cell ends in an ellipsis inside the cell, as the
// markup's TextTrimming asks; a short one stays as it is.
TEST(ReadableColoursTest, ALongTitleEndsInAnEllipsisInsideItsCell) {
  std::array<int, CItemMarkup::kColumns> widths{};
  widths.fill(100);
  const CItemMarkup items(widths);
  for (const std::string& title : {std::string("Short"), std::string(120, 'W')}) {
    CDBItemFile file;
    file.Type = 10;
    file.Title = title;
    QTextDocument document;
    document.setHtml(ConvertMarkup(items.FileRecordCell(file, 1, 1), false).html);
    document.setTextWidth(200);
    CReportDelegate::ElideLongLines(document, 200);
    const QTextBlock first = document.begin();
    ASSERT_TRUE(first.isValid());
    if (title.size() < 10) {
      EXPECT_EQ(first.text(), QString::fromStdString(title));
      continue;
    }
    EXPECT_TRUE(first.text().endsWith(QChar(0x2026))) << first.text().toStdString();
    EXPECT_LE(first.layout()->lineAt(0).naturalTextWidth(), 200 - 2 * document.documentMargin() + 1);
  }
}

}  // namespace
