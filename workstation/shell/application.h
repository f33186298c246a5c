// SPDX-License-Identifier: GPL-3.0-or-later
// What the program sets on its application object before it makes the first
// window; the window tests that look at what the window system shows set the
// same.
#pragma once

class QApplication;

// The name "VKS4250ARM" (the window class the desktop sees), the desktop
// entry "vks4250arm" (the application's id where the desktop asks for one),
// the program's title "АРМ ВКС-4250" for the platform's own boxes, and Qt's
// texts in Russian. No display name: Qt would append it to the title of
// every window ("ОШИБКА — АРМ ВКС-4250"), while each window's title is
// exactly its own.
void SetUpApplication(QApplication& app);
