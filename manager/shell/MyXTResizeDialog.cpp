/*
 * Saves and restores a dialog's geometry through the profile, under one key in a section per
 * dialog. AutoLoadPlacement sets the section that done() later saves to; LoadPlacement alone reads
 * without arranging any saving.
 */
#include "manager/shell/MyXTResizeDialog.h"

#include <QLayout>

#include "manager/shell/CommandIcons.h"
#include "manager/shell/Profile.h"
#include "manager/shell/SettingsKeys.h"

namespace {

QString PlacementKey() { return QString::fromLatin1(vxm::settings::kWindowPlacement); }

}  // namespace

CMyXTResizeDialog::CMyXTResizeDialog(QWidget* parent, bool sizable) : QDialog(parent), m_sizable(sizable) {
  setWindowIcon(CCommandIcons::AppIcon());
  setSizeGripEnabled(sizable);
}

CMyXTResizeDialog::~CMyXTResizeDialog() = default;

void CMyXTResizeDialog::ApplySizing() {
  // Runs on loading rather than in the constructor, because a derived dialog's layout does not
  // exist until its own constructor has built it.
  if (!m_sizable && layout()) layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool CMyXTResizeDialog::LoadPlacement(const QString& section) {
  ApplySizing();
  const QByteArray placement = CProfile::GetBinary(section, PlacementKey());
  return !placement.isEmpty() && restoreGeometry(placement);
}

bool CMyXTResizeDialog::AutoLoadPlacement(const QString& section) {
  m_section = section;
  return LoadPlacement(section);
}

bool CMyXTResizeDialog::SavePlacement(const QString& section) {
  const QByteArray placement = saveGeometry();
  if (placement.isEmpty()) return false;
  CProfile::WriteBinary(section, PlacementKey(), placement);
  return true;
}

void CMyXTResizeDialog::done(int result) {
  // The geometry is taken before QDialog::done hides the dialog.
  if (!m_section.isEmpty()) SavePlacement(m_section);
  QDialog::done(result);
}
