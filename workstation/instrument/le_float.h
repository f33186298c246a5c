// SPDX-License-Identifier: GPL-3.0-or-later
// Floating values inside the instrument's blocks and records (the user
// sensor block, the archive record): IEEE 754 single precision, four bytes,
// least significant byte first, whatever the computer's own byte order.
#pragma once

// The value stored in the four bytes at `bytes`.
float ReadLeFloat(const void* bytes);
// Stores `value` into the four bytes at `bytes`.
void WriteLeFloat(void* bytes, float value);
