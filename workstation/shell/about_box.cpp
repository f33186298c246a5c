// SPDX-License-Identifier: GPL-3.0-or-later
#include "about_box.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include "exchange/icons.h"
#include "platform/open_seam.h"

namespace {

// Places a label at a fixed pixel rectangle, not in a layout. The style sheet names its colour and
// keeps the dialog's white showing through behind it. The label is returned so the caller can name
// it or change it further.
QLabel* Text(QWidget* parent, const QString& text, const QRect& geometry, const QFont& font,
             const char* colour, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setFont(font);
  label->setAlignment(align);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
  return label;
}

}  // namespace

// Builds the whole box at fixed positions in a frameless 450 × 586 dialog. The 450 × 400 picture
// fills the top, the texts and the three links stand below it, and OK sits at the bottom. The X
// button and OK both accept the dialog.
TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
  setObjectName("AboutBox");
  setWindowTitle(QStringLiteral("АРМ ВКС-4250"));  // borderless: only where the desktop names windows
  setFixedSize(450, 586);
  setStyleSheet(QStringLiteral("TAboutBox { background: white; }"));
  // autoFillBackground paints the palette's Window colour, so that colour is set to white as well
  // as the style sheet's background.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);

  auto* picture = new QLabel(this);
  picture->setObjectName("Picture");
  picture->setGeometry(0, 0, 450, 400);
  picture->setPixmap(LogoPicture(QSize(450, 400)));
  picture->setAccessibleName(QStringLiteral("Логотип ВКС-4250"));

  CloseWindow = new QPushButton(QStringLiteral("X"), this);
  CloseWindow->setObjectName("CloseWindow");
  CloseWindow->setAccessibleName(QStringLiteral("Закрыть"));
  CloseWindow->setGeometry(416, 8, 25, 25);
  CloseWindow->setFlat(true);
  CloseWindow->setCursor(Qt::PointingHandCursor);
  CloseWindow->setFont(QFont(QStringLiteral("Arial Black"), 12, QFont::Bold));

  // A 230-pixel box starting at x = 200 ends at x = 430. Right-aligned, the version therefore ends
  // 20 pixels from the right edge, where the lines below also end.
  Label1 = Text(this, QStringLiteral("Версия 1.0"), QRect(200, 40, 230, 30),
                QFont(QStringLiteral("Arial"), 18, QFont::Bold), "red", Qt::AlignRight | Qt::AlignVCenter);
  Label1->setObjectName("Label1");

  const QFont bold(QStringLiteral("Arial"), 10, QFont::Bold);
  Text(this, QStringLiteral("© 2026 Лаборатория термометрии"), QRect(20, 405, 410, 18), bold, "black")
      ->setObjectName("Ownership");
  Text(this, QStringLiteral("Создатель:"), QRect(20, 425, 90, 18), bold, "black")
      ->setObjectName("AuthorCaption");
  Text(this, QStringLiteral("группа разработки АРМ"), QRect(110, 425, 320, 18), bold, "black")
      ->setObjectName("Author");

  QFont link = bold;
  link.setUnderline(true);
  // One table drives the three link labels. Each label is stored into its member through the
  // pointer and placed at x = 20 with a height of 18, stacked by y.
  const struct {
    QLabel** label;
    const char* name;
    QString text;
    int y;
  } links[] = {
      {&Label5, "Label5", QStringLiteral("www.thermo-lab.example"), 447},
      {&Label6, "Label6", QStringLiteral("info@thermo-lab.example"), 465},
      {&Label7, "Label7", QStringLiteral("support@thermo-lab.example"), 483},
  };
  for (const auto& l : links) {
    *l.label = Text(this, l.text, QRect(20, l.y, 410, 18), link, "blue");
    (*l.label)->setObjectName(l.name);
    (*l.label)->setCursor(Qt::PointingHandCursor);
    (*l.label)->setContextMenuPolicy(Qt::CustomContextMenu);
    (*l.label)->installEventFilter(this);
    // Each link sends its mouse events through this dialog's eventFilter, and a right click opens
    // the shared LinkMenu at the click point. The menu's actions work on PressedLink, which the
    // mouse press of that click has set.
    connect(*l.label, &QLabel::customContextMenuRequested, this, [this, label = *l.label](const QPoint& at) {
      LinkMenu->popup(label->mapToGlobal(at));
    });
  }

  // Two lines at 8 points in a 32-pixel box. The text wraps and is aligned to the top, so a short
  // text still starts on the first line.
  QLabel* licence = Text(this,
                         QStringLiteral("Распространяется на условиях GNU GPL версии 3 или более поздней; "
                                        "библиотека linkwire — на условиях MIT."),
                         QRect(20, 503, 410, 32), QFont(QStringLiteral("Arial"), 8), "black",
                         Qt::AlignLeft | Qt::AlignTop);
  licence->setObjectName("Licence");
  licence->setWordWrap(true);

  OkBtn = new QPushButton(QStringLiteral("OK"), this);
  OkBtn->setObjectName("OkBtn");
  // (450 − 146) / 2 = 152, which centres the 146-pixel button in the 450-pixel width.
  OkBtn->setGeometry((450 - 146) / 2, 539, 146, 41);
  OkBtn->setFlat(true);
  OkBtn->setCursor(Qt::PointingHandCursor);
  OkBtn->setFont(QFont(QStringLiteral("Arial Black"), 20, QFont::Bold));

  LinkMenu = new QMenu(this);
  LinkMenu->setObjectName("LinkMenu");
  QAction* run = LinkMenu->addAction(QStringLiteral("Выполнить"));
  run->setObjectName("N1");
  LinkMenu->addSeparator();
  QAction* copy = LinkMenu->addAction(QStringLiteral("Скопировать адрес в буфер обмена"));
  copy->setObjectName("N3");
  // Copying is the menu's default action; "Выполнить" opens the address through RunLink instead.
  LinkMenu->setDefaultAction(copy);
  connect(run, &QAction::triggered, this, [this] { N1Click(); });
  connect(copy, &QAction::triggered, this, [this] { N3Click(); });
  connect(CloseWindow, &QPushButton::clicked, this, &QDialog::accept);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);

  // Centred on the primary screen's full geometry. Without a primary screen the box stays where
  // the system places it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

QString TAboutBox::LinkAddress(const QLabel* label) {
  if (!label) return {};
  const QString text = label->text();
  return text.contains('@') ? QStringLiteral("mailto:") + text : QStringLiteral("http://") + text;
}

void TAboutBox::RunLink(const QLabel* label) {
  // Only the three link labels open anything; any other label, or a null one, does nothing.
  if (label == Label5 || label == Label6 || label == Label7) OpenDocument(LinkAddress(label));
}

// Acts on the label last pressed, which for the context menu is the one that was right-clicked.
void TAboutBox::N1Click() { RunLink(PressedLink); }

void TAboutBox::N3Click() {
  // Copies the label's text as shown, without the prefix that LinkAddress adds.
  if (PressedLink) QGuiApplication::clipboard()->setText(PressedLink->text());
}

// Only the three links install this filter. A press of any mouse button records the label for the
// menu, and a release of the left button opens the link.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  auto* label = qobject_cast<QLabel*>(watched);
  if (label && event->type() == QEvent::MouseButtonPress) {
    PressedLink = label;  // any mouse button
  } else if (label && event->type() == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    RunLink(label);
  }
  return QDialog::eventFilter(watched, event);
}
