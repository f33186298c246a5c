// SPDX-License-Identifier: GPL-3.0-or-later
#include "spin_edit.h"

#include <QAccessible>
#include <QAction>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QValidator>
#include <QWheelEvent>
#include <charconv>
#include <cmath>
#include <limits>

#include "accessibility.h"

namespace {

// Admits what can become a number of the mode; turns "," into ".".
class TNumberValidator : public QValidator {
 public:
  TNumberValidator(TSpinMode mode, QObject* parent) : QValidator(parent), mode_(mode) {}

  // The "," replacement edits the input in place, so the field shows ".". One leading sign is
  // allowed, then digits and, in float mode, one point; anything else rejects the edit. Text with
  // no digit yet ("", "-", ".") is Intermediate, so it can still be typed; in integer mode "1.5"
  // is rejected at the point.
  State validate(QString& input, int&) const override {
    if (mode_ == TSpinMode::Float) input.replace(QLatin1Char(','), QLatin1Char('.'));
    qsizetype i = 0;
    if (i < input.size() && (input[i] == QLatin1Char('-') || input[i] == QLatin1Char('+'))) ++i;
    bool digits = false;
    bool point = false;
    for (; i < input.size(); ++i) {
      const QChar c = input[i];
      if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
        digits = true;
      } else if (c == QLatin1Char('.') && mode_ == TSpinMode::Float && !point) {
        point = true;
      } else {
        return Invalid;
      }
    }
    return digits ? Acceptable : Intermediate;
  }

 private:
  TSpinMode mode_;
};

}  // namespace

TSpinEdit::TSpinEdit(TSpinMode mode, QWidget* parent) : QLineEdit(parent), mode_(mode) {
  // A spin box to screen readers, with its value and range (accessibility.h).
  InstallAccessibility();
  setValidator(new TNumberValidator(mode, this));
  // Changed is relayed from textChanged, so it fires for typed and program-set text alike.
  connect(this, &QLineEdit::textChanged, this, &TSpinEdit::Changed);
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (!QAccessible::isActive()) return;
    // Screen readers get the parsed number, or an empty value when the text is not one.
    QAccessibleValueChangeEvent event(this, HasNumber() ? QVariant(FloatValue()) : QVariant());
    QAccessible::updateAccessibility(&event);
  });
  connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
    if (label_ && !name.isEmpty()) label_->setObjectName(name + QLatin1String("Label"));
  });
  // The step buttons inside the field; their texts are their accessible names.
  QAction* down = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  down->setText(QStringLiteral("Уменьшить"));
  down->setToolTip(down->text());
  connect(down, &QAction::triggered, this, [this] { StepBy(-1); });
  QAction* up = addAction(style()->standardIcon(QStyle::SP_ArrowUp), QLineEdit::TrailingPosition);
  up->setText(QStringLiteral("Увеличить"));
  up->setToolTip(up->text());
  connect(up, &QAction::triggered, this, [this] { StepBy(1); });
  // The starting text is set after the connections, so it passes through the same signals.
  setText(QStringLiteral("0"));
}

// The label is a sibling, not a child, so the field's own deletion would leave it; if its parent
// already deleted it, the QPointer is null and deleting null does nothing.
TSpinEdit::~TSpinEdit() { delete label_.data(); }

void TSpinEdit::SetRange(double minimum, double maximum) {
  minimum_ = minimum;
  // A maximum below the minimum is raised to it: SetRange(5, 2) gives 5..5, and since Limited
  // needs minimum < maximum, no clamping then applies.
  maximum_ = maximum < minimum ? minimum : maximum;
}

double TSpinEdit::Clamp(double value) const {
  if (!Limited()) return value;
  return value < minimum_ ? minimum_ : value > maximum_ ? maximum_ : value;
}

// A leading "+" is skipped by hand because from_chars does not take one; "-" is left to
// from_chars. The whole trimmed text must be consumed. Integer mode reads a long long, so an
// out-of-range number fails. Float mode admits fixed notation only, so "1e5" fails, as does a
// non-finite result.
bool TSpinEdit::ParseText(double* value) const {
  const QByteArray latin = text().trimmed().toLatin1();
  const char* first = latin.constData();
  const char* last = first + latin.size();
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  if (mode_ == TSpinMode::Integer) {
    long long whole = 0;
    const auto [ptr, ec] = std::from_chars(first, last, whole);
    if (ec != std::errc() || ptr != last) return false;
    *value = static_cast<double>(whole);
    return true;
  }
  double number = 0;
  const auto [ptr, ec] = std::from_chars(first, last, number, std::chars_format::fixed);
  if (ec != std::errc() || ptr != last || !std::isfinite(number)) return false;
  *value = number;
  return true;
}

bool TSpinEdit::HasNumber() const {
  double value = 0;
  return ParseText(&value);
}

double TSpinEdit::FloatValue() const {
  double value = 0;
  return ParseText(&value) ? value : 0.0;
}

// Rounds the read value, then saturates: "2.5" gives 3, "3000000000" gives the largest int.
int TSpinEdit::Value() const {
  const double value = std::round(FloatValue());
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

void TSpinEdit::SetValue(int value) { SetFloatValue(value); }

// A non-finite value leaves the text as it is. Integer mode rounds half away from zero (2.5 shows
// "3"); float mode shows precision_ decimals, e.g. 99.5 at 6 is "99.500000".
void TSpinEdit::SetFloatValue(double value) {
  if (!std::isfinite(value)) return;
  const double clamped = Clamp(value);
  if (mode_ == TSpinMode::Integer)
    setText(QString::number(static_cast<long long>(std::llround(clamped))));
  else
    setText(QString::number(clamped, 'f', precision_));  // QString::number ignores the locale
}

void TSpinEdit::StepBy(int steps) {
  if (isReadOnly() || !isEnabled() || steps == 0) return;
  // Steps from the read value, where unreadable text counts as 0: "-" then Up shows "1" when there
  // are no limits.
  SetFloatValue(FloatValue() + steps * increment_);
}

QLabel* TSpinEdit::SetLabel(const QString& caption, TLabelPosition position) {
  labelPosition_ = position;
  if (!label_) {
    // The label takes the field's current parent; a field without one yet gets a parentless label
    // until a layout places it.
    label_ = new QLabel(parentWidget());
    label_->setBuddy(this);
    label_->setHidden(isHidden());
    label_->setEnabled(isEnabled());
    if (!objectName().isEmpty()) label_->setObjectName(objectName() + QLatin1String("Label"));
  }
  label_->setText(caption);
  return label_;
}

QBoxLayout* TSpinEdit::MakeLabeledLayout() {
  auto* layout =
      new QBoxLayout(labelPosition_ == TLabelPosition::Above ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  layout->setContentsMargins(0, 0, 0, 0);
  if (label_) layout->addWidget(label_);
  layout->addWidget(this);
  return layout;
}

void TSpinEdit::setVisible(bool visible) {
  QLineEdit::setVisible(visible);
  // A label not yet placed has no parent and would show as a window.
  if (label_ && (!visible || label_->parentWidget() != nullptr)) label_->setVisible(visible);
}

void TSpinEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && label_) label_->setEnabled(isEnabled());
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
    StepBy(event->key() == Qt::Key_Up ? 1 : -1);
    event->accept();
    return;
  }
  // The handler sees the first character of the key's text. A null result drops the key. A changed
  // one goes to QLineEdit as a new event with key code 0 carrying that character, so the validator
  // still judges it. An unchanged one falls through with the original event.
  if (keyPress_ && !event->text().isEmpty()) {
    QChar key = event->text().front();
    const QChar typed = key;
    keyPress_(key);
    if (key.isNull()) {
      event->accept();
      return;
    }
    if (key != typed) {
      QKeyEvent replaced(event->type(), 0, event->modifiers(), QString(key));
      QLineEdit::keyPressEvent(&replaced);
      event->setAccepted(replaced.isAccepted());
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TSpinEdit::wheelEvent(QWheelEvent* event) {
  // Only with focus, so scrolling the page past the field changes nothing.
  if (!hasFocus()) {
    QLineEdit::wheelEvent(event);
    return;
  }
  // One wheel notch is 120 units, so 240 steps twice; a smaller delta such as 60 gives 0 and steps
  // nothing, yet the event is still accepted so the page does not scroll.
  const int notches = event->angleDelta().y() / 120;
  if (notches != 0) StepBy(notches);
  event->accept();
}

namespace {
// Switching windows or opening a menu moves the focus away and back without
// the user entering or leaving the field.
bool Passing(const QFocusEvent* event) {
  return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}
}  // namespace

void TSpinEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (!Passing(event)) emit Entered();
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (Passing(event)) return;
  double value = 0;
  // Only a readable number outside the range is rewritten, to the nearer limit: with 0..10, "15"
  // becomes 10 in the field's format. Text inside the range keeps every digit it shows, and Exited
  // fires after the rewrite.
  if (Limited() && ParseText(&value) && Clamp(value) != value) SetFloatValue(value);
  emit Exited();
}
