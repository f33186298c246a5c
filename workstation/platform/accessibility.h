// SPDX-License-Identifier: GPL-3.0-or-later
// What screen readers and test robots see of the platform's number fields
// and of the date and time pickers, through Qt's accessibility tree (and over
// AT-SPI on Linux):
//  - a TSpinEdit is a spin box, as a standard one is: its value, minimum,
//    maximum and step through the value interface, the value settable
//    (clamped to the range, as SetFloatValue does; not on a read-only or
//    disabled field), the text of its field through the text interfaces
//    (an edit its validator or length limit would not admit is refused), the
//    actions "increase" and "decrease" in place of the two step buttons
//    inside the field, which are not separate objects in the tree. An empty
//    or unreadable field has no value (not 0); a field without limits has no
//    minimum or maximum.
//  - a QDateTimeEdit (QDateEdit, QTimeEdit) is a spin box whose value is the
//    text it shows ("12 мая 2024 г.", "14:07:30"). Qt's own interface reads a
//    numeric "value" property these pickers do not have and reports 0; a
//    date is no number, so they have no numeric value interface here, and
//    their text, the accessible value text and the text interfaces, carry
//    what they show.
//  - the button a toolbar shows when its buttons do not fit (Qt's toolbar
//    extension) is a named button that opens the rest, not an unnamed
//    check box.
#pragma once

// Installs the interfaces above; idempotent. The widgets call it when they
// are built, before anything asks for their interfaces.
void InstallAccessibility();
