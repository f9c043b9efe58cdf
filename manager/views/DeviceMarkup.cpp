/*
 * Builds a device's markup from small string pieces. FirstLine and SecondLine start with fixed
 * fields and then append optional fragments. Each fragment brings its own leading ", ", so a value
 * that is left out leaves no stray separator. Captions are looked up by number through Text, and
 * free text stored for the device goes through EscapedText before it is placed between tags.
 * FormatDeviceText puts the two lines into one panel.
 */
#include "manager/views/DeviceMarkup.h"

#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/devices/Device.h"
#include "manager/views/ItemMarkup.h"
#include "manager/views/StatusMarkup.h"

namespace {

QString Text(int id) { return CStatusMarkup::Text(id); }

// Gives an empty string for an empty value, so FirstLine can append the result without testing it
// first.
QString Labelled(int label, const std::string& value) {
  if (value.empty()) return QString();
  return QStringLiteral(", %1: <Bold>%2</Bold>").arg(Text(label), EscapedText(value));
}

QString Green(const QString& text) { return QStringLiteral("<Run Foreground='#00AA00'>%1</Run>").arg(text); }

// ", label: <Bold><Run green>value</Run></Bold>"; the value may be empty.
QString GreenSetting(int label, const QString& value) {
  return QStringLiteral(", %1: <Bold>%2</Bold>").arg(Text(label), Green(value));
}

// Compares the device's UUID with each renderer's UDN after dropping a leading "uuid:" from the
// UDN, so "uuid:ABC-1" matches a stored "abc-1". DeviceUUID is compared as stored and must not
// carry the prefix itself.
bool IsRenderer(const CDBDevice& device, const std::vector<CRendererEntry>* renderers) {
  if (!renderers || device.DeviceUUID.empty()) return false;
  const QString uuid = QString::fromStdString(device.DeviceUUID);
  for (const CRendererEntry& entry : *renderers) {
    QString udn = QString::fromStdString(entry.udn);
    if (udn.startsWith(QLatin1String("uuid:"), Qt::CaseInsensitive)) udn = udn.mid(5);
    if (udn.compare(uuid, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Any other number gives an empty name; SecondLine then still shows the caption, with nothing
// after it.
QString RegionName(int region) {
  switch (region) {
    case 1:
      return QStringLiteral("PAL");
    case 2:
      return QStringLiteral("NTSC");
    case 3:
      return Text(491);
    case 4:
      return Text(490);
    default:
      return QString();
  }
}

QString AspectName(int aspect) {
  static const char* const kNames[] = {"16:9 (1.78:1)", "Wide (2.39:1)", "Wide US (1.85:1)", "Wide EU (1.66:1)",
                                       "4:3 (1.33:1)"};
  // Aspect numbers start at 1 and the array at 0: 1 gives "16:9 (1.78:1)" and 5 gives "4:3
  // (1.33:1)". The range test comes first so that 0 or 6 never indexes the array.
  return aspect >= 1 && aspect <= 5 ? QString::fromLatin1(kNames[aspect - 1]) : QString();
}

QString FirstLine(const CDBDevice& d, const std::vector<CRendererEntry>* renderers) {
  // Text 484 stands in for a device without a friendly name.
  const QString name = d.DeviceFriendlyName.empty() ? Text(484) : EscapedText(d.DeviceFriendlyName);
  QString line = QStringLiteral("<Bold>%1</Bold>, IP: <Bold>%2</Bold>").arg(name, EscapedText(d.IPAddress));
  // An unknown MAC (a device on this machine, or not in the neighbour table) is left out.
  if (!d.MACAddress.empty()) line += QStringLiteral(", MAC: <Bold>%1</Bold>").arg(EscapedText(d.MACAddress));
  line += Labelled(487, d.DeviceManufacturer) + Labelled(488, d.DeviceModel);
  if (IsRenderer(d, renderers)) line += GreenSetting(494, Text(495));
  if (!d.DeviceAccess) line += QStringLiteral(", <Bold><Run Foreground='#AA0000'>%1</Run></Bold>").arg(Text(792));
  return line;
}

QString SecondLine(const CDBDevice& d) {
  // A device may have no definition; its bold field is then empty, but the caption stays.
  const QString definition = d.Definition ? EscapedText(d.Definition->Name) : QString();
  const QString transcoding =
      d.DeviceTranscoding ? Green(Text(485)) : QStringLiteral("<Run Foreground='#AA0000'>%1</Run>").arg(Text(486));
  QString line =
      QStringLiteral("%1: <Bold>%2</Bold>, %3: <Bold>%4</Bold>").arg(Text(497), definition, Text(498), transcoding);
  // Zero means "not set" for the rating, region and aspect ratio, so those fragments appear only
  // for other values.
  if (d.DeviceRating != 0) line += GreenSetting(359, EscapedText(CDBFuncs::GetParentalRatingName(d.DeviceRating)));
  if (d.DeviceRegion != 0) line += GreenSetting(489, RegionName(d.DeviceRegion));
  if (d.TranscodingAspectRatio != 0) line += GreenSetting(492, AspectName(d.TranscodingAspectRatio));
  if (d.TranscodingUpscale) line += QStringLiteral(", <Bold>%1</Bold>").arg(Green(Text(493)));
  if (d.SubtitlesBurn) line += GreenSetting(788, Text(485));
  if (d.AutoTranscode) line += GreenSetting(802, Text(485));
  return line;
}

}  // namespace

QString CDeviceMarkup::FormatDeviceText(const CDBDevice& device, const std::vector<CRendererEntry>* renderers) {
  // Both lines go into a single arg call, which replaces the markers in one pass. With chained
  // calls, a device name containing "%2" would be taken for a marker and swallow the second line.
  return QStringLiteral(
             "<StackPanel Margin='2,0,0,0' MinHeight='36' VerticalAlignment='Top' HorizontalAlignment='Left'>"
             "<TextBlock Padding='2,0,2,0'>%1</TextBlock><TextBlock Padding='2,0,2,0'>%2</TextBlock></StackPanel>")
      .arg(FirstLine(device, renderers), SecondLine(device));
}
