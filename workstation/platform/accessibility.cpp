// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QValidator>
#include <algorithm>
#include <cmath>
#include <limits>

#include "spin_edit.h"

namespace {

// The text interfaces of a line edit, over its public API (Qt's own
// interface of a line edit is not public to build upon).
class TLineEditText : public QAccessibleTextInterface, public QAccessibleEditableTextInterface {
 public:
  // --- Selection and cursor.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    // The offsets are zeroed first, so a missing field, a selection index other than 0, or no
    // selected text all report an empty 0..0 selection.
    const QLineEdit* edit = Edit();
    if (selectionIndex != 0 || !edit || !edit->hasSelectedText()) return;
    *startOffset = edit->selectionStart();
    *endOffset = edit->selectionEnd();
  }
  // A line edit holds at most one selection, so the count is 0 or 1.
  int selectionCount() const override { return Edit() && Edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0 && Edit()) Edit()->deselect();
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex != 0 || !Edit()) return;
    // Offsets are clamped into the text before selecting. With "12.5" (size 4), a request for 2..9
    // becomes 2..4, which is length 2. An end before the start gives a negative length, which
    // QLineEdit takes as a selection running backwards.
    const int size = static_cast<int>(Text().size());
    startOffset = std::clamp(startOffset, 0, size);
    endOffset = std::clamp(endOffset, 0, size);
    Edit()->setSelection(startOffset, endOffset - startOffset);
  }
  int cursorPosition() const override { return Edit() ? Edit()->cursorPosition() : 0; }
  void setCursorPosition(int position) override {
    if (Edit()) Edit()->setCursorPosition(position);
  }

  // --- Text.
  QString text(int startOffset, int endOffset) const override {
    const QString all = Text();
    startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
    // A negative end means the end of the text, so "abc" with 1..-1 gives "bc". An empty or
    // reversed range gives an empty string.
    endOffset = endOffset < 0 ? static_cast<int>(all.size()) : std::clamp(endOffset, 0, static_cast<int>(all.size()));
    return startOffset < endOffset ? all.mid(startOffset, endOffset - startOffset) : QString();
  }
  int characterCount() const override { return static_cast<int>(Text().size()); }
  // The rectangle is measured from the font rather than asked of the field. Its left edge is the
  // contents' left edge plus the advance of the characters before `offset`, and its width is that
  // character's advance. It is returned in global coordinates, and an offset outside the text
  // gives an empty rectangle.
  QRect characterRect(int offset) const override {
    const QLineEdit* edit = Edit();
    const QString all = Text();
    if (!edit || offset < 0 || offset >= all.size()) return {};
    // The text starts at the contents' left edge, past the text margins.
    const QFontMetrics metrics = edit->fontMetrics();
    const QRect contents = edit->contentsRect().marginsRemoved(edit->textMargins());
    const int x = contents.left() + metrics.horizontalAdvance(all.left(offset));
    const QRect local(x, contents.top(), metrics.horizontalAdvance(all.at(offset)), contents.height());
    return QRect(edit->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    // The point arrives in global coordinates and is mapped into the field before the cursor
    // position is looked up. Without a field the answer is -1.
    return Edit() ? Edit()->cursorPositionAt(Edit()->mapFromGlobal(point)) : -1;
  }
  // Moving the cursor to the end index makes the line edit scroll that part into view.
  void scrollToSubstring(int, int endIndex) override { setCursorPosition(endIndex); }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    // No text attributes are reported: an empty range at the offset.
    return {};
  }

  // --- Editing, through the field's own rules.
  void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  // A read-only or disabled field refuses every edit. The start is clamped into the text and the
  // end to no less than the start. For "12", inserting "3" at offset 5 becomes offset 2, giving
  // "123". A result longer than maxLength is refused, and the rest goes through SetText.
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    QLineEdit* edit = Edit();
    if (!edit || edit->isReadOnly() || !edit->isEnabled()) return;
    const QString all = Text();
    startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
    endOffset = std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
    QString changed = all;
    changed.replace(startOffset, endOffset - startOffset, text);
    if (edit->maxLength() < changed.size()) return;
    SetText(changed);
  }

 protected:
  // Subclasses supply the line edit; it may be null, which most members check.
  virtual QLineEdit* Edit() const = 0;
  virtual QString Text() const { return Edit() ? Edit()->text() : QString(); }
  // Sets a text edited through the interface, or refuses it.
  virtual void SetText(const QString& text) {
    QLineEdit* edit = Edit();
    // With a validator, only an Invalid verdict refuses the text. An Intermediate one is set as
    // is, and validate() may rewrite `checked` before it is set.
    if (const QValidator* validator = edit->validator()) {
      QString checked = text;
      int position = 0;
      if (validator->validate(checked, position) == QValidator::Invalid) return;
      edit->setText(checked);
    } else {
      edit->setText(text);
    }
  }
};

// A field with a text and step buttons, given as a spin box: its value is
// the text it shows, its steps are actions (the buttons inside are no
// children of their own).
class TSteppedFieldAccessible : public QAccessibleWidget, public TLineEditText {
 public:
  // Number fields and date or time pickers both take the spin box role.
  explicit TSteppedFieldAccessible(QWidget* field) : QAccessibleWidget(field, QAccessible::SpinBox) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    switch (type) {
      // The text interfaces resolve to the TLineEditText base; any other type goes to the widget's
      // default.
      case QAccessible::TextInterface: return static_cast<QAccessibleTextInterface*>(this);
      case QAccessible::EditableTextInterface: return static_cast<QAccessibleEditableTextInterface*>(this);
      default: return QAccessibleWidget::interface_cast(type);
    }
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return Text();
    return QAccessibleWidget::text(t);
  }
  // Editable and read-only follow only the field's read-only flag, not whether it is enabled.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = !ReadOnly();
    s.readOnly = ReadOnly();
    return s;
  }
  // No children are reported, so the step buttons and the inner line edit do not appear apart from
  // the field.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    // The step actions are offered only while the field is enabled and not read-only.
    if (Editable()) names << increaseAction() << decreaseAction();
    return names;
  }
  void doAction(const QString& name) override {
    if (name == increaseAction() || name == decreaseAction()) {
      // A step action on a field that cannot be edited is swallowed here, not passed to the base.
      if (Editable()) Step(name == increaseAction() ? 1 : -1);
      return;
    }
    QAccessibleWidget::doAction(name);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == increaseAction()) return {QStringLiteral("Up")};
    if (name == decreaseAction()) return {QStringLiteral("Down")};
    return QAccessibleWidget::keyBindingsForAction(name);
  }

 protected:
  virtual bool ReadOnly() const = 0;
  virtual void Step(int steps) = 0;
  bool Editable() const { return widget()->isEnabled() && !ReadOnly(); }
};

// A number field: a spin box with a value, a range and a step.
class TSpinEditAccessible : public TSteppedFieldAccessible, public QAccessibleValueInterface {
 public:
  explicit TSpinEditAccessible(TSpinEdit* field) : TSteppedFieldAccessible(field) {}

  // The static cast relies on Factory creating this interface only for a TSpinEdit.
  TSpinEdit* Field() const { return static_cast<TSpinEdit*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return TSteppedFieldAccessible::interface_cast(type);
  }

  // --- Value.
  QVariant currentValue() const override {
    const TSpinEdit* f = Field();
    // A field without a number reports no value. Integer mode gives an int, and any other mode
    // gives a double.
    if (!f->HasNumber()) return {};
    return f->Mode() == TSpinMode::Integer ? QVariant(f->Value()) : QVariant(f->FloatValue());
  }
  void setCurrentValue(const QVariant& value) override {
    TSpinEdit* f = Field();
    if (!Editable()) return;
    bool ok = false;
    double number = value.toDouble(&ok);
    // The value must convert to a finite double. In integer mode it is clamped to the int range
    // first, so 1e12 becomes 2147483647 before SetFloatValue.
    if (!ok || !std::isfinite(number)) return;
    if (f->Mode() == TSpinMode::Integer)
      number = std::clamp(number, static_cast<double>(std::numeric_limits<int>::min()),
                          static_cast<double>(std::numeric_limits<int>::max()));
    f->SetFloatValue(number);
  }
  QVariant maximumValue() const override { return Limit(Field()->Maximum()); }
  QVariant minimumValue() const override { return Limit(Field()->Minimum()); }
  QVariant minimumStepSize() const override { return Number(Field()->Increment()); }

 protected:
  QLineEdit* Edit() const override { return Field(); }
  bool ReadOnly() const override { return Field()->isReadOnly(); }
  void Step(int steps) override { Field()->StepBy(steps); }

 private:
  QVariant Number(double value) const {
    // Integer mode rounds, so an increment of 0.6 is reported as 1.
    return Field()->Mode() == TSpinMode::Integer ? QVariant(static_cast<int>(std::lround(value))) : QVariant(value);
  }
  // No limits (a range of 0..0) give no minimum or maximum.
  QVariant Limit(double value) const {
    // Unless Minimum is below Maximum, both limits are empty. This covers 0..0, and also 5..5.
    return Field()->Minimum() < Field()->Maximum() ? Number(value) : QVariant();
  }
};

// A date or time picker: its value is the text it shows; the calendar pops
// up apart.
class TDateTimeAccessible : public TSteppedFieldAccessible {
 public:
  explicit TDateTimeAccessible(QDateTimeEdit* picker) : TSteppedFieldAccessible(picker) {}

  QDateTimeEdit* Picker() const { return static_cast<QDateTimeEdit*>(widget()); }

 protected:
  QLineEdit* Edit() const override {
    // The picker's inner line edit is found by Qt's internal object name among its direct children
    // only. It is null if absent, which most TLineEditText members check.
    return Picker()->findChild<QLineEdit*>(QStringLiteral("qt_spinbox_lineedit"), Qt::FindDirectChildrenOnly);
  }
  QString Text() const override { return Picker()->text(); }
  bool ReadOnly() const override { return Picker()->isReadOnly(); }
  void Step(int steps) override { Picker()->stepBy(steps); }
  // A text the picker reads as a whole date or time is taken; any other is
  // refused, and the picker keeps what it showed.
  void SetText(const QString& text) override {
    QString checked = text;
    int position = 0;
    // validate() is public on the spin box, protected on the picker.
    const QAbstractSpinBox* spin = Picker();
    // Unlike the base, an Intermediate text is refused here as well. An accepted text goes into
    // the inner edit, then interpretText() makes the picker take it as its date or time.
    if (spin->validate(checked, position) != QValidator::Acceptable) return;
    if (QLineEdit* edit = Edit()) edit->setText(checked);
    Picker()->interpretText();
  }
};

// The button a toolbar shows when its buttons do not fit: Qt makes it a
// check box without a name (hidden while everything fits). Here it is a
// named button that opens the rest of the toolbar.
class TToolBarExtensionAccessible : public QAccessibleWidget {
 public:
  // Given the menu-button role instead of Qt's nameless check box.
  explicit TToolBarExtensionAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

  QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }

  QString text(QAccessible::Text t) const override {
    // The fixed name applies only while the button has no accessible name of its own.
    if (t == QAccessible::Name && Button()->accessibleName().isEmpty())
      return QStringLiteral("Другие кнопки панели инструментов");
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.hasPopup = true;
    // The expanded state follows the button's checked state, which holds while the rest of the
    // toolbar is open.
    s.expanded = Button()->isChecked();
    return s;
  }
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    // The show-menu action is listed only while the button is enabled.
    if (Button()->isEnabled()) names.prepend(showMenuAction());
    return names;
  }
  void doAction(const QString& name) override {
    if (name != showMenuAction()) return QAccessibleWidget::doAction(name);
    // It clicks only a button that is enabled and visible, since the button is hidden while
    // everything fits.
    if (Button()->isEnabled() && Button()->isVisible()) Button()->click();
  }
};

// Interfaces are chosen by class name: TSpinEdit, the three date and time classes, and a
// QToolBarExtension only when it is a QAbstractButton. Returning nullptr leaves every other object
// to Qt's own factories.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className == QLatin1String("TSpinEdit")) return new TSpinEditAccessible(static_cast<TSpinEdit*>(object));
  if (className == QLatin1String("QDateTimeEdit") || className == QLatin1String("QDateEdit") ||
      className == QLatin1String("QTimeEdit"))
    return new TDateTimeAccessible(static_cast<QDateTimeEdit*>(object));
  if (className == QLatin1String("QToolBarExtension") && qobject_cast<QAbstractButton*>(object))
    return new TToolBarExtensionAccessible(static_cast<QAbstractButton*>(object));
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  // The function-local static runs the installation once, on the first call. Later calls do not
  // install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}
