/*
 * Loads one device record, lets a sheet of pages edit it in memory and writes it back on OK. The
 * constructor reads the record first, since the header's picture and the sheet are both built from
 * it. The pages hold a reference to that same record, so SaveValues fills it in place and accept
 * passes it on to UpdateDevice. Cancel drops the record with the dialog.
 */
#include "manager/dialogs/DlgDevice.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DlgDevicePS.h"
#include "manager/dialogs/PictureHeader.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/CommandIcons.h"
#include "manager/shell/Msg.h"
#include "manager/shell/PngResources.h"
#include "manager/shell/WindowHelpers.h"

namespace {
constexpr int kTitle = 287;
constexpr int kExplanation = 288;
constexpr int kDevicePicture = 175;
constexpr int kPictureSide = 48;
}  // namespace

CDlgDevice::CDlgDevice(int64_t deviceId, const CDevices* definitions, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DlgDevice"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  if (CDBConfig* config = CDBConfig::GetDB(false, false); config && config->IsOpen())
    config->GetDevice(deviceId, m_device);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgDevice::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDlgDevice::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this, [] { ShowHelp(kHelpContext); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildHeader());
  if (m_device) {
    if (definitions) {
      // An identifier that the definitions lack binds null, which the General page shows as no
      // selection.
      const auto found = definitions->DevicesById.find(m_device->DeviceDefinition);
      m_device->Definition = found != definitions->DevicesById.end() ? found->second : nullptr;
    }
    // The definition is bound before the sheet is built, because the General page picks its list
    // entry from Definition in its constructor.
    m_sheet = new CDlgDevicePS(*m_device, definitions, this);
    layout->addWidget(m_sheet, 1);
  } else {
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
  }
  layout->addWidget(buttons);
  resize(560, 520);
}

// Defined here, where CDBDevice is a complete type; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
CDlgDevice::~CDlgDevice() = default;

QWidget* CDlgDevice::BuildHeader() {
  auto* header = new QWidget(this);
  auto* picture = new CAlphaPic(header);
  picture->setObjectName(QStringLiteral("picture"));
  picture->SetReadOnly(true);
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  CDB* db = CDB::GetDB(false);
  // Each condition guards the next: the record, a thumbnail number, an open library connection,
  // then the read. If one fails, the built-in picture is used.
  if (m_device && m_device->ThumbnailID >= 1 && db && db->IsOpen() &&
      CDBFuncs::GetThumbnailImage(db, m_device->ThumbnailID, data, size) && size > 0)
    picture->SetPicture(QByteArray(reinterpret_cast<const char*>(data.get()), static_cast<qsizetype>(size)));
  else
    picture->SetPicture(kDevicePicture, kPictureSide);
  if (picture->Bytes().isEmpty()) {  // no built-in device picture: the program's icon
    QByteArray png;
    // The icon is encoded as PNG in memory because SetPicture is given encoded image bytes here,
    // not a pixmap.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    CCommandIcons::AppIcon().pixmap(kPictureSide, kPictureSide).toImage().save(&buffer, "PNG");
    picture->SetPicture(png);
  }
  picture->setFixedSize(kPictureSide, kPictureSide);
  return CPictureHeader::Arrange(header, picture, CMsg(kTitle), CMsg(kExplanation));
}

void CDlgDevice::accept() {
  // The OK button is disabled without a record, but accept can also be called directly, and
  // m_sheet is null then.
  if (!m_device || !m_sheet->SaveValues()) return;
  if (CDBConfig* config = CDBConfig::GetDB(false, false); config && config->IsOpen()) config->UpdateDevice(*m_device);
  QDialog::accept();
}

void CDlgDevice::keyPressEvent(QKeyEvent* event) {
  if (!CDialogButtons::HelpKey(event, kHelpContext)) QDialog::keyPressEvent(event);
}
