/*
 * Fills the General page from the device record, keeps its dependent controls in step and writes
 * the record back in SaveValues. The chosen definition drives the rest: OnDefinitionChange shows
 * its description and decides whether a region can be set at all, then SetUpRegionRadios enables
 * the radios for its video systems. The constructor runs the same two methods once by hand, after
 * the definition list has been filled and an entry selected. SaveValues checks all input before
 * its first write, so a refusal leaves the record untouched.
 */
#include "manager/dialogs/DlgDevicePPGeneral.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <algorithm>

#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "manager/dialogs/OptionsRange.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"

namespace {

constexpr int kAnyAvailable = 289;
constexpr int kEmptyName = 291;
constexpr int kNoRegion = 295;
constexpr int kMsPerSecond = 1000;
constexpr int kIdRole = Qt::UserRole;
// The values are those of DeviceRegion and of a definition's Systems; RadioOf maps both to the
// radios, and kNone has no radio.
enum ERegion { kNone = 0, kPal = 1, kNtsc = 2, kJapan = 3, kKorea = 4 };

// Hands the list to freeifaddrs when the unique_ptr goes out of scope, after the entries have been
// walked.
struct SIfAddrsFree {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

}  // namespace

CDlgDevicePPGeneral::CDlgDevicePPGeneral(CDBDevice& device, const CDevices* definitions, QWidget* parent)
    : CDlgDevicePage(device, parent), m_definitions(definitions) {
  Name = new QLineEdit(QString::fromStdString(device.DeviceFriendlyName), this);
  Address = new QLineEdit(QString::fromStdString(device.IPAddress), this);
  Address->setEnabled(false);
  Mac = new QLineEdit(QString::fromStdString(device.MACAddress), this);
  Mac->setReadOnly(true);
  StaticDevice = new QCheckBox(CMsg(48303), this);
  Definition = new QComboBox(this);
  Description = new QPlainTextEdit(this);
  Description->setReadOnly(true);
  Description->setMaximumHeight(80);
  AllowAccess = new QCheckBox(CMsg(48304), this);
  AccessAddress = new QComboBox(this);
  Region = new QCheckBox(CMsg(48305), this);
  Ntsc = new QRadioButton(CMsg(48306), this);
  Pal = new QRadioButton(CMsg(48307), this);
  Japan = new QRadioButton(CMsg(48308), this);
  Korea = new QRadioButton(CMsg(48309), this);
  m_radios = new QButtonGroup(this);
  // The group makes the four radios exclude one another, and SetUpRegionRadios switches that off
  // for a moment to clear them.
  for (QRadioButton* radio : {Ntsc, Pal, Japan, Korea}) m_radios->addButton(radio);
  Interval = new QLineEdit(this);
  Interval->setMaximumWidth(60);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(CMsg(48300), this), 0, 0);
  grid->addWidget(Name, 0, 1, 1, 4);
  grid->addWidget(new QLabel(CMsg(48301), this), 1, 0);
  grid->addWidget(Address, 1, 1, 1, 4);
  grid->addWidget(new QLabel(CMsg(48302), this), 2, 0);
  grid->addWidget(Mac, 2, 1, 1, 4);
  grid->addWidget(StaticDevice, 3, 0);
  grid->addWidget(Definition, 3, 1, 1, 4);
  grid->addWidget(Description, 4, 1, 1, 4);
  grid->addWidget(AllowAccess, 5, 0);
  grid->addWidget(AccessAddress, 5, 1, 1, 4);
  grid->addWidget(Region, 6, 0);
  int column = 1;
  for (QRadioButton* radio : {Ntsc, Pal, Japan, Korea}) grid->addWidget(radio, 6, column++);
  grid->addWidget(new QLabel(CMsg(48310), this), 7, 0);
  grid->addWidget(Interval, 7, 1);
  grid->setColumnStretch(4, 1);
  grid->setRowStretch(8, 1);

  // Set before OnDefinitionChange runs below, because that method may untick the box and
  // SetUpRegionRadios reads it.
  Region->setChecked(device.DeviceRegion != kNone);
  if (QRadioButton* radio = RadioOf(device.DeviceRegion)) radio->setChecked(true);
  if (m_definitions) {
    std::vector<const CDevice*> sorted;
    for (const auto& definition : m_definitions->Devices) sorted.push_back(definition.get());
    // Names are compared without regard to case, and a stable sort leaves definitions of equal
    // name in the order of the Devices list.
    std::stable_sort(sorted.begin(), sorted.end(), [](const CDevice* a, const CDevice* b) {
      return QString::fromStdString(a->Name).compare(QString::fromStdString(b->Name), Qt::CaseInsensitive) < 0;
    });
    for (const CDevice* definition : sorted)
      Definition->addItem(QString::fromStdString(definition->Name), QString::fromStdString(definition->Id));
  }
  // The entry of the bound definition (none when the record has none).
  int selected = -1;
  if (device.Definition) {
    const QString name = QString::fromStdString(device.Definition->Name);
    // The list's own select-by-prefix: from the second entry on, then the first.
    for (int step = 1; step <= Definition->count() && selected < 0; ++step) {
      // With four entries the steps 1 to 4 visit the indexes 1, 2, 3 and 0. An empty list never
      // enters the loop, so there is no division by zero.
      const int i = step % Definition->count();
      if (Definition->itemText(i).startsWith(name, Qt::CaseInsensitive)) selected = i;
    }
  }
  Definition->setCurrentIndex(selected);
  // Needs the selection made just above; with no entry selected it unticks and disables Region.
  OnDefinitionChange();
  PopulateNICs();
  AllowAccess->setChecked(device.DeviceAccess);
  // Stored in milliseconds, shown in whole seconds within the limits: 45000 shows as 45, 1500
  // becomes 1 and is raised to 3, and 600000 becomes 600 and is cut to 180.
  Interval->setText(QString::number(std::clamp(device.ImagePlaybackInterval / kMsPerSecond, kMinInterval, kMaxInterval)));
  StaticDevice->setChecked(device.StaticDevice);
  Definition->setEnabled(StaticDevice->isChecked());
  SetUpRegionRadios();
  AccessAddress->setEnabled(AllowAccess->isChecked());

  // clicked and activated fire for the user's actions, not for setChecked or setCurrentIndex. So
  // code that changes a control has to update the dependent ones itself, as the lines above and
  // OnDefinitionChange do.
  connect(StaticDevice, &QCheckBox::clicked, Definition, &QWidget::setEnabled);
  connect(AllowAccess, &QCheckBox::clicked, AccessAddress, &QWidget::setEnabled);
  connect(Region, &QCheckBox::clicked, this, &CDlgDevicePPGeneral::SetUpRegionRadios);
  connect(Definition, &QComboBox::activated, this, &CDlgDevicePPGeneral::OnDefinitionChange);
}

QRadioButton* CDlgDevicePPGeneral::RadioOf(int region) const {
  switch (region) {
    case kPal: return Pal;
    case kNtsc: return Ntsc;
    case kJapan: return Japan;
    case kKorea: return Korea;
    default: return nullptr;
  }
}

QStringList CDlgDevicePPGeneral::LocalAddresses() {
  QStringList addresses;
  ifaddrs* raw = nullptr;
  // On failure the list stays empty, and PopulateNICs then offers just its first entry.
  if (getifaddrs(&raw) != 0) return addresses;
  std::unique_ptr<ifaddrs, SIfAddrsFree> list(raw);
  for (const ifaddrs* entry = raw; entry; entry = entry->ifa_next) {
    // An interface may carry no address, so the pointer is tested before its family is read.
    // Entries of other families are skipped because the cast below holds for IPv4 alone.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) || std::string_view(text) == "127.0.0.1") continue;
    addresses << QStringLiteral("%1: %2").arg(QLatin1String(text), QString::fromLocal8Bit(entry->ifa_name));
  }
  return addresses;
}

void CDlgDevicePPGeneral::PopulateNICs() {
  AccessAddress->clear();
  // Entry 0 stands for no particular address; SaveValues stores it as an empty string.
  AccessAddress->addItem(CMsg(kAnyAvailable));
  const QString wanted = QString::fromStdString(Device().DeviceAccessIP);
  int selected = 0;
  for (const QString& entry : LocalAddresses()) {
    AccessAddress->addItem(entry);
    if (!wanted.isEmpty() && entry.section(u':', 0, 0).compare(wanted, Qt::CaseInsensitive) == 0)
      selected = AccessAddress->count() - 1;
  }
  AccessAddress->setCurrentIndex(selected);
}

void CDlgDevicePPGeneral::OnDefinitionChange() {
  Description->clear();
  const CDevice* definition = nullptr;
  if (m_definitions && Definition->currentIndex() >= 0) {
    const auto found = m_definitions->DevicesById.find(Definition->currentData(kIdRole).toString().toStdString());
    if (found != m_definitions->DevicesById.end()) definition = found->second;
  }
  if (!definition) {
    Region->setChecked(false);
    Region->setEnabled(false);
    SetUpRegionRadios();
    return;
  }
  QString unbound;
  if (m_definitions) {
    // The definition with the identifier "0" serves as the unbound one, and its name marks a
    // device name that has not been personalised.
    const auto none = m_definitions->DevicesById.find("0");
    if (none != m_definitions->DevicesById.end()) unbound = QString::fromStdString(none->second->Name);
  }
  const QString name = Name->text();
  // The definition's name replaces an empty name or that of the unbound definition; a name the
  // user gave survives a change of definition.
  if (name.isEmpty() || (!unbound.isEmpty() && name.compare(unbound, Qt::CaseInsensitive) == 0))
    Name->setText(QString::fromStdString(definition->Name));
  Description->setPlainText(QString::fromStdString(definition->Details));
  // A Systems list that is empty or holds only zeros offers no region, so the box is unticked and
  // disabled.
  const bool hasSystems =
      std::any_of(definition->Systems.begin(), definition->Systems.end(), [](int system) { return system != 0; });
  if (!hasSystems) Region->setChecked(false);
  Region->setEnabled(hasSystems);
  SetUpRegionRadios();
}

void CDlgDevicePPGeneral::SetUpRegionRadios() {
  // An exclusive group does not let its checked radio be unchecked, so exclusion is lifted while
  // all four are cleared and restored before one is checked again.
  m_radios->setExclusive(false);
  for (QRadioButton* radio : {Ntsc, Pal, Japan, Korea}) {
    radio->setChecked(false);
    radio->setEnabled(false);
  }
  m_radios->setExclusive(true);
  const CDevice* definition = nullptr;
  if (m_definitions && Definition->currentIndex() >= 0) {
    const std::string id = Definition->currentData(kIdRole).toString().toStdString();
    const auto found = m_definitions->DevicesById.find(id);
    // The unbound definition counts as none here, so its radios stay cleared and disabled even
    // with Region ticked.
    if (found != m_definitions->DevicesById.end() && QString::fromStdString(id).compare(QLatin1String("0")) != 0)
      definition = found->second;
  }
  if (!Region->isChecked() || !definition) return;
  for (const int system : definition->Systems)
    if (QRadioButton* radio = RadioOf(system)) radio->setEnabled(true);
  // The record's region is preselected, not the radio last clicked, so unticking and ticking
  // Region returns to the stored choice. With a stored region of 0 no radio is checked, and
  // SaveValues asks for one.
  if (QRadioButton* radio = RadioOf(Device().DeviceRegion)) radio->setChecked(true);
}

bool CDlgDevicePPGeneral::SaveValues() {
  if (!CheckWholeNumber(this, Interval, kMinInterval, kMaxInterval)) return false;
  if (Name->text().isEmpty()) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kEmptyName), QString(), true));
    return false;
  }
  CDBDevice& device = Device();
  int region = kNone;
  if (Region->isChecked()) {
    const std::pair<QRadioButton*, int> order[] = {{Pal, kPal}, {Ntsc, kNtsc}, {Korea, kKorea}, {Japan, kJapan}};
    for (const auto& [radio, value] : order)
      if (region == kNone && radio->isChecked()) region = value;
    // Region ticked without a radio is refused; Region unticked skips this block and stores 0.
    if (region == kNone) {
      ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kNoRegion), QString(), true));
      return false;
    }
  }
  device.DeviceFriendlyName = Name->text().toStdString();
  // With nothing selected the index is -1 and the record keeps the definition identifier it had.
  if (Definition->currentIndex() >= 0) device.DeviceDefinition = Definition->currentData(kIdRole).toString().toStdString();
  device.DeviceAccess = AllowAccess->isChecked();
  // Takes the address back out of the "address: interface name" entry, the reverse of what
  // PopulateNICs compares.
  device.DeviceAccessIP =
      AccessAddress->currentIndex() <= 0 ? std::string() : AccessAddress->currentText().section(u':', 0, 0).toStdString();
  device.DeviceRegion = region;
  // Back to milliseconds: 30 is stored as 30000. The range was checked at the top, so the product
  // is at most 180000.
  device.ImagePlaybackInterval = Interval->text().trimmed().toInt() * kMsPerSecond;
  device.StaticDevice = StaticDevice->isChecked();
  return true;
}
