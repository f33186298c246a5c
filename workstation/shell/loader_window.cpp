// SPDX-License-Identifier: GPL-3.0-or-later
#include "loader_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "exchange/icons.h"

// A frameless splash window that stays above other windows. Its fixed 450 × 400 size is the size
// of the logo picture, and the step text and the version are drawn over the picture's bottom
// strip.
TLoaderWindow::TLoaderWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("LoaderWindow");
  // Without a border it shows no title; where the desktop names the window,
  // it names the program.
  setWindowTitle(QStringLiteral("АРМ ВКС-4250"));
  setFixedSize(450, 400);
  Logo = new QLabel(this);
  Logo->setObjectName("Logo");
  Logo->setGeometry(0, 0, 450, 400);
  Logo->setAlignment(Qt::AlignCenter);
  Logo->setPixmap(LogoPicture(QSize(450, 400)));
  Logo->setAccessibleName(QStringLiteral("Логотип ВКС-4250"));

  CurrentAction = new QLabel(QStringLiteral("Инициализация..."), this);
  CurrentAction->setObjectName("CurrentAction");
  CurrentAction->setGeometry(16, 368, 377, 17);
  // The step text sits at y = 368 over the picture, and its transparent background lets the logo
  // show through.
  CurrentAction->setAttribute(Qt::WA_TranslucentBackground);
  QFont actionFont(QStringLiteral("Arial"), 10, QFont::Bold);
  CurrentAction->setFont(actionFont);
  CurrentAction->setStyleSheet(QStringLiteral("color: blue; background: transparent;"));

  Version = new QLabel(QStringLiteral("1.0 +"), this);
  Version->setObjectName("Version");
  // The version box runs from x = 376 to 441 and is aligned to the bottom right, so its text ends
  // 9 pixels from the right edge.
  Version->setGeometry(376, 368, 65, 25);
  Version->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  QFont versionFont(QStringLiteral("Arial Black"), 10);
  Version->setFont(versionFont);
  Version->setStyleSheet(QStringLiteral("color: red; background: transparent;"));

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void TLoaderWindow::ShowStep(const QString& text) {
  CurrentAction->setText(text);
  // repaint() draws the label at once instead of at the next paint event. The new step therefore
  // shows even if the caller does not return to the event loop before its next step.
  CurrentAction->repaint();
}

void TLoaderWindow::Finish() {
  // close() only hides the widget and keeps its native window; destroy() then frees that native
  // window as well.
  close();
  destroy();
}
