/*
 * Keeps one criteria row consistent: the chosen field decides the operators and listed values, and
 * field and operator together decide which value control is visible. A field change runs through
 * OnFieldChanged(), which refills the lists and then calls ShowValueControl(); an operator change
 * only does the latter. ToRow() and FromRow() convert between the controls and an SCriteriaRow by
 * the same field and operand tests, so a new kind of field has to be added to both as well as to
 * the fill and show methods. An empty operator list marks a row that holds no rule.
 */
#include "manager/dialogs/DynamicControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "core/db/DBFuncs.h"
#include "core/library/CriteriaCodes.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"

namespace {

// One list entry: the message number of its label and the number kept as the item's data, by which
// entries are later found and read.
struct SChoice {
  int text;
  int data;
};
constexpr SChoice kTypeOperators[] = {{367, vxm::kOperandIs}, {368, vxm::kOperandIsNot}};
constexpr SChoice kTextOperators[] = {{367, vxm::kOperandIsText},     {368, vxm::kOperandIsNotText},
                                      {369, vxm::kOperandContains},   {370, vxm::kOperandStartsWith},
                                      {810, vxm::kOperandNotStartsWith}};
constexpr SChoice kNumberOperators[] = {{367, vxm::kOperandIs},
                                        {368, vxm::kOperandIsNot},
                                        {371, vxm::kOperandLess},
                                        {372, vxm::kOperandMore}};
constexpr SChoice kTypeValues[] = {{373, 11}, {374, 10}, {375, 12}};
constexpr SChoice kRelations[] = {{348, vxm::kRelationAnd}, {349, vxm::kRelationOr}};
constexpr int kUnknown = 290;
constexpr int kMonths = 12;
// Durations are stored in microseconds but edited in whole seconds.
constexpr int64_t kMicroseconds = 1000000;

// Picks the text operators for a field in FillOperators(). A field missing here and in
// IsNumberField(), other than the type field, gets only the "unknown" entry.
bool IsTextField(int32_t field) {
  switch (field) {
    case vxm::kCriteriaExtension: case vxm::kCriteriaGenre: case vxm::kCriteriaArtist:
    case vxm::kCriteriaAlbumArtist: case vxm::kCriteriaAlbum: case vxm::kCriteriaCreator:
    case vxm::kCriteriaStudio: case vxm::kCriteriaPath: case vxm::kCriteriaTitle:
      return true;
    default:
      return false;
  }
}

bool IsNumberField(int32_t field) {
  switch (field) {
    case vxm::kCriteriaRanking: case vxm::kCriteriaParental: case vxm::kCriteriaYear: case vxm::kCriteriaMonth:
    case vxm::kCriteriaSize: case vxm::kCriteriaWidth: case vxm::kCriteriaHeight: case vxm::kCriteriaPlayCount:
    case vxm::kCriteriaDuration: case vxm::kCriteriaBitrate: case vxm::kCriteriaTrack:
      return true;
    default:
      return false;
  }
}

template <size_t N>
void Fill(QComboBox* combo, const SChoice (&choices)[N]) {
  for (const SChoice& choice : choices) combo->addItem(CMsg(choice.text), choice.data);
}

// Selects the entry whose data equals the value; a value not in the list leaves the selection
// alone. The cast to int matches the type Fill() stores.
void SelectData(QComboBox* combo, int64_t data) {
  const int index = combo->findData(QVariant::fromValue(static_cast<int>(data)));
  if (index >= 0) combo->setCurrentIndex(index);
}

// Reads the selected number, or 0 when nothing is selected, as in a cleared list.
int Data(const QComboBox* combo) { return combo->currentIndex() < 0 ? 0 : combo->currentData().toInt(); }

}  // namespace

CDynamicControls::CDynamicControls(QWidget* parent)
    : QWidget(parent),
      m_field(new QComboBox(this)),
      m_operator(new QComboBox(this)),
      m_values(new QComboBox(this)),
      m_text(new QLineEdit(this)),
      m_number(new QLineEdit(this)),
      m_duration(new QLineEdit(this)),
      m_relation(new QComboBox(this)),
      m_remove(new QPushButton(QStringLiteral("-"), this)),
      m_add(new QPushButton(QStringLiteral("+"), this)) {
  m_field->setFixedWidth(120);
  m_operator->setFixedWidth(110);
  for (QWidget* value : {static_cast<QWidget*>(m_values), static_cast<QWidget*>(m_text),
                         static_cast<QWidget*>(m_number), static_cast<QWidget*>(m_duration)})
    value->setFixedWidth(160);
  m_relation->setFixedWidth(60);
  m_remove->setFixedWidth(30);
  m_add->setFixedWidth(30);
  // The upper bound is the largest 32-bit int, so what the validator accepts fits the toInt() in
  // ToRow().
  m_number->setValidator(new QIntValidator(0, 2147483647, m_number));
  m_number->setAlignment(Qt::AlignCenter);
  m_duration->setInputMask(QStringLiteral("99:99:99"));
  m_duration->setText(QStringLiteral("00:00:00"));
  m_duration->setAlignment(Qt::AlignCenter);
  // The lists are filled before the signals are connected below, so building the row reports no
  // changes.
  CGUIFuncs::FillComboCriteriaFields(m_field, false);
  Fill(m_relation, kRelations);
  // The value controls share one place; hidden controls keep theirs, so the
  // buttons stay in one column.
  auto* value = new QWidget(this);
  value->setFixedWidth(160);
  auto* valueRow = new QHBoxLayout(value);
  valueRow->setContentsMargins(0, 0, 0, 0);
  for (QWidget* control : {static_cast<QWidget*>(m_values), static_cast<QWidget*>(m_text),
                           static_cast<QWidget*>(m_number), static_cast<QWidget*>(m_duration)}) {
    control->setParent(value);
    valueRow->addWidget(control);
  }
  for (QWidget* kept : {static_cast<QWidget*>(m_operator), static_cast<QWidget*>(m_relation)}) {
    QSizePolicy policy = kept->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    kept->setSizePolicy(policy);
  }
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  for (QWidget* control : {static_cast<QWidget*>(m_field), static_cast<QWidget*>(m_operator), value,
                           static_cast<QWidget*>(m_relation), static_cast<QWidget*>(m_remove),
                           static_cast<QWidget*>(m_add)})
    row->addWidget(control);
  // These controls start hidden until a field is set. Nothing in this class shows the relation
  // list again; the owner can reach it through RelationList().
  row->addStretch(1);
  for (QWidget* hidden : {static_cast<QWidget*>(m_operator), static_cast<QWidget*>(m_values),
                          static_cast<QWidget*>(m_text), static_cast<QWidget*>(m_number),
                          static_cast<QWidget*>(m_duration), static_cast<QWidget*>(m_relation)})
    hidden->setVisible(false);
  connect(m_field, &QComboBox::currentIndexChanged, this, &CDynamicControls::OnFieldChanged);
  // Another operator may need another kind of value, so the visible control is updated before
  // listeners hear of the change.
  connect(m_operator, &QComboBox::currentIndexChanged, this, [this] {
    ShowValueControl();
    Q_EMIT Changed();
  });
  for (QComboBox* list : {m_values, m_relation})
    connect(list, &QComboBox::currentIndexChanged, this, &CDynamicControls::Changed);
  for (QLineEdit* edit : {m_text, m_number, m_duration})
    connect(edit, &QLineEdit::textChanged, this, &CDynamicControls::Changed);
  // Sends the position for the new row: the "+" of row 2 sends 3, while its "-" sends 2. The index
  // is read at the click, so the owner must call SetIndex() whenever rows move.
  connect(m_add, &QPushButton::clicked, this, [this] { Q_EMIT AddBelow(m_index + 1); });
  connect(m_remove, &QPushButton::clicked, this, [this] { Q_EMIT Remove(m_index); });
}

int32_t CDynamicControls::Field() const { return Data(m_field); }
int32_t CDynamicControls::Operand() const { return Data(m_operator); }

// Resets the operators and values even if the field is already selected. A changed index reaches
// OnFieldChanged() through the signal; with an unchanged index no signal comes, so it is called
// directly. A field not in the list keeps the current one and still resets the row.
void CDynamicControls::SetField(int32_t field) {
  const int index = m_field->findData(field);
  if (index >= 0 && index != m_field->currentIndex())
    m_field->setCurrentIndex(index);
  else
    OnFieldChanged();
}

void CDynamicControls::OnFieldChanged() {
  const int32_t field = Field();
  // An unset row and the opening and closing rows have no operator or value.
  const bool none = field == SCriteriaRow::kNone || field == SCriteriaRow::kOpen || field == SCriteriaRow::kClose;
  {
    // Clearing and filling would otherwise fire the operator's handler on half-built lists.
    // Blocked, the whole field change ends in the single Changed() below.
    const QSignalBlocker blockOperators(m_operator);
    FillOperators(none ? -1 : field);
    FillValues(field);
  }
  m_operator->setVisible(!none);
  ShowValueControl();
  Q_EMIT Changed();
}

// Passing -1 leaves the list empty, which ShowValueControl() and ToRow() read as "no rule here".
// Any other field gets at least one entry.
void CDynamicControls::FillOperators(int32_t field) {
  m_operator->clear();
  if (field < 0) return;
  if (field == vxm::kCriteriaType)
    Fill(m_operator, kTypeOperators);
  else if (IsTextField(field))
    Fill(m_operator, kTextOperators);
  else if (IsNumberField(field))
    Fill(m_operator, kNumberOperators);
  else
    m_operator->addItem(CMsg(kUnknown), vxm::kOperandNone);
  m_operator->setCurrentIndex(0);
}

// Only the type, parental and month fields have listed values; for the others the list stays
// empty. Its signals are blocked because they lead straight to Changed().
void CDynamicControls::FillValues(int32_t field) {
  const QSignalBlocker block(m_values);
  m_values->clear();
  if (field == vxm::kCriteriaType) Fill(m_values, kTypeValues);
  if (field == vxm::kCriteriaParental) CGUIFuncs::FillComboParentalRatings(m_values);
  if (field == vxm::kCriteriaMonth)
    for (int month = 1; month <= kMonths; ++month)
      m_values->addItem(QString::fromStdString(CDBFuncs::GetMonthName(month)), month);
  if (m_values->count() > 0) m_values->setCurrentIndex(0);
}

// Shows at most one kind of value. The field is tested before the operand because operands are
// shared: kOperandIs serves both type and number fields, so by itself it cannot tell a value list
// from a number edit. Only fields without a list or duration control are decided by the operand.
void CDynamicControls::ShowValueControl() {
  const int32_t field = Field();
  const int32_t operand = Data(m_operator);
  const bool rule = m_operator->count() > 0;
  const bool list = rule && (field == vxm::kCriteriaType || field == vxm::kCriteriaParental ||
                             field == vxm::kCriteriaMonth);
  const bool duration = rule && field == vxm::kCriteriaDuration;
  const bool plain = rule && !list && !duration;
  m_values->setVisible(list);
  m_duration->setVisible(duration);
  m_number->setVisible(plain && vxm::IsNumericOperand(operand));
  m_text->setVisible(plain && vxm::IsTextOperand(operand));
}

SCriteriaRow CDynamicControls::ToRow() const {
  SCriteriaRow row;
  row.field = Field();
  row.relation = Data(m_relation);
  // A row without operators carries just its field and relation; the rest keeps the SCriteriaRow
  // defaults.
  if (m_operator->count() == 0) return row;
  row.operand = Data(m_operator);
  if (row.field == vxm::kCriteriaType || row.field == vxm::kCriteriaParental || row.field == vxm::kCriteriaMonth) {
    row.number = Data(m_values);
  } else if (row.field == vxm::kCriteriaDuration) {
    row.number = DurationValue(m_duration->text());
  } else if (vxm::IsNumericOperand(row.operand)) {
    row.number = m_number->text().toInt();
    // An empty edit also reads as 0, so filled tells a blank number from a typed 0. The list and
    // duration branches leave filled at its default.
    row.filled = !m_number->text().isEmpty();
  } else if (vxm::IsTextOperand(row.operand)) {
    row.text = m_text->text().toStdString();
    row.filled = !m_text->text().isEmpty();
  }
  return row;
}

void CDynamicControls::FromRow(const SCriteriaRow& row) {
  // Must come first: it refills the operators and values, which the selections below search, and
  // would undo them if it ran later. It also emits Changed(), so listeners hear of a row being
  // loaded.
  SetField(row.field);
  SelectData(m_operator, row.operand);
  SelectData(m_relation, row.relation);
  const int32_t field = row.field;
  if (field == vxm::kCriteriaType || field == vxm::kCriteriaParental || field == vxm::kCriteriaMonth)
    SelectData(m_values, row.number);
  else if (field == vxm::kCriteriaDuration)
    m_duration->setText(DurationText(row.number));
  else if (vxm::IsNumericOperand(row.operand))
    m_number->setText(QString::number(row.number));
  else if (vxm::IsTextOperand(row.operand))
    m_text->setText(QString::fromStdString(row.text));
  ShowValueControl();
}

// Drops fractions of a second. 5025000000 microseconds are 5025 seconds: 5025 / 3600 = 1, 5025 /
// 60 % 60 = 23 and 5025 % 60 = 45, giving "01:23:45". Hours do not wrap at 24, so 90000 seconds
// give "25:00:00".
QString CDynamicControls::DurationText(int64_t microseconds) {
  const int64_t seconds = microseconds / kMicroseconds;
  return QString::asprintf("%02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                           static_cast<int>(seconds % 60));
}

// Reverses DurationText(): "01:23:45" gives 3600 + 1380 + 45 = 5025 seconds, times 1000000. Blank
// parts count as 0, and text without exactly three parts gives 0. Minutes and seconds above 59 are
// accepted and carry over: "00:90:00" is 5400 seconds, shown again as "01:30:00".
int64_t CDynamicControls::DurationValue(const QString& text) {
  const QStringList parts = text.split(u':');
  if (parts.size() != 3) return 0;
  const int64_t seconds = parts[0].trimmed().toLongLong() * 3600 + parts[1].trimmed().toLongLong() * 60 +
                          parts[2].trimmed().toLongLong();
  return seconds * kMicroseconds;
}
