// SPDX-License-Identifier: GPL-3.0-or-later
// The number fields of the configuration, calibration and adjustment pages:
// an edit field with step buttons, in integer or floating-point mode, with an
// optional caption label that is the field's buddy. Unlike QSpinBox, the
// text is the truth and is never rewritten behind the program's back:
//  - text()/setText() read and write it exactly as shown, so the program can
//    show a factor with 15 digits in a 6-decimal field, and an emptied
//    field stays empty until the program's own exit rule fills it;
//  - Value()/FloatValue() read the text; empty or unreadable text reads 0;
//  - SetValue()/SetFloatValue() write the text, clamped to the range, in
//    float mode with Precision() decimals ("99.500000");
//  - "." is the decimal separator whatever the locale, in display and in
//    typing (a typed "," becomes "."); typing admits only what can become a
//    number (digits, a sign, in float mode one point);
//  - when the user leaves the field (not when another window or a menu
//    takes the focus for a while), a number outside the range is set to the
//    nearer limit (empty or partial text is left alone), then Exited fires;
//  - Up/Down keys, the wheel (with focus) and the two step buttons move the
//    value by Increment() within the range; read-only fields do not step.
// The range applies only when Minimum() < Maximum() (0..0 means no limits).
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <functional>

class QBoxLayout;

enum class TSpinMode { Integer, Float };
enum class TLabelPosition { Left, Above };

class TSpinEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TSpinEdit(TSpinMode mode = TSpinMode::Integer, QWidget* parent = nullptr);
  ~TSpinEdit() override;

  TSpinMode Mode() const { return mode_; }

  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  void SetRange(double minimum, double maximum);
  void SetMinimum(double minimum) { SetRange(minimum, maximum_); }
  void SetMaximum(double maximum) { SetRange(minimum_, maximum); }
  double Increment() const { return increment_; }
  void SetIncrement(double increment) { increment_ = increment; }
  // Decimals shown by SetFloatValue in float mode.
  int Precision() const { return precision_; }
  void SetPrecision(int precision) { precision_ = precision < 0 ? 0 : precision; }

  int Value() const;  // float mode: rounded
  void SetValue(int value);
  double FloatValue() const;
  void SetFloatValue(double value);
  // Whether the text is a whole number of the field's mode.
  bool HasNumber() const;
  // Moves the value by steps * Increment(), within the range.
  void StepBy(int steps);

  // The caption label: made on first call, a sibling of the field (same
  // parent), its buddy, named after the field (objectName + "Label"); it is
  // hidden, shown, enabled and disabled with the field.
  QLabel* SetLabel(const QString& caption, TLabelPosition position = TLabelPosition::Left);
  QLabel* Label() const { return label_; }
  TLabelPosition LabelPosition() const { return labelPosition_; }
  // A new layout holding the label (left of or above the field) and the
  // field, for the caller to put into its own layout.
  QBoxLayout* MakeLabeledLayout();

  // Sees every typed character first (control codes too: 8 is Backspace);
  // setting it to a null QChar drops the key, another character replaces it.
  void SetKeyPress(std::function<void(QChar&)> handler) { keyPress_ = std::move(handler); }

  void setVisible(bool visible) override;

 signals:
  void Changed();  // the text changed, typed or set by the program
  void Entered();  // the focus came in
  void Exited();   // the focus left (after the range was applied)

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool Limited() const { return minimum_ < maximum_; }
  double Clamp(double value) const;
  bool ParseText(double* value) const;

  TSpinMode mode_;
  double minimum_ = 0;
  double maximum_ = 0;
  double increment_ = 1;
  int precision_ = 2;
  QPointer<QLabel> label_;
  TLabelPosition labelPosition_ = TLabelPosition::Left;
  std::function<void(QChar&)> keyPress_;
};
