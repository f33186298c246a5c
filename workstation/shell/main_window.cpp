// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "archive/archive_page.h"
#include "config/configuration_page.h"
#include "exchange/boxes.h"
#include "exchange/connection_page.h"
#include "exchange/shell_state.h"
#include "exchange/icons.h"
#include "measure/adjustment_page.h"
#include "measure/calibration_page.h"
#include "measure/measurement_page.h"
#include "platform/worker.h"

namespace {

// The bare title; UpdateCaption appends the project file's name to it.
const QString kTitle = QStringLiteral("АРМ ВКС-4250");

// The object name and tab caption of one page. The spaces inside each caption widen its tab.
struct TPageCaption {
  const char* name;
  const char* caption;
};
// The order fixes the page index stored as "Page" in the settings file.
constexpr TPageCaption kPages[] = {
    {"Connection", "   Настройка связи   "}, {"Calibration", "   Градуировка   "},
    {"Adjustment", "   Подстройка   "},      {"Configuration", "   Конфигурирование   "},
    {"Measurement", "   Измерение   "},       {"Archive", "   Архив   "},
};

}  // namespace

// Registers this window as the owner of boxes first. It then builds the toolbar and menus, the
// pages, and the status bar in that order.
TMainWindow::TMainWindow(QWidget* parent) : QMainWindow(parent) {
  SetBoxOwner(this);
  setObjectName("MainWindow");
  setWindowTitle(kTitle);
  // Without a frame yet, the outer size is the inner one (see FitFrame).
  setMinimumSize(kMinimumOuterSize);
  resize(801, 600);
  BuildActions();
  BuildPages();
  BuildStatusBar();
}

TMainWindow::~TMainWindow() {
  // Clears the box owner only when it is still this window, so an owner set by another window in
  // the meantime is left as it is.
  if (BoxOwner() == this) SetBoxOwner(nullptr);
}

// Only stores the three pointers.
void TMainWindow::SetForms(TLoaderWindow* loader, TAboutBox* about, TPreferencesWindow* preferences) {
  loader_ = loader;
  about_ = about;
  preferences_ = preferences;
}

// The toolbar buttons and the menu items are separate QAction objects even where they call the
// same handler, as with TBNew and MMFileNew, so each has its own object name.
void TMainWindow::BuildActions() {
  namespace I = ToolBarImages;
  // A picture of −1 leaves the action without an icon. The std::function is copied into the
  // connected lambda, so the local button table may go out of scope afterwards.
  auto action = [this](const char* name, const QString& text, int picture,
                       std::function<void()> handler) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (picture >= 0) a->setIcon(I::Icon(picture));
    connect(a, &QAction::triggered, this, [handler] { handler(); });
    return a;
  };

  ToolBar = addToolBar(QStringLiteral("Панель инструментов"));
  ToolBar->setObjectName("ToolBar");
  ToolBar->setMovable(false);
  ToolBar->setIconSize(QSize(20, 20));
  struct Button {
    const char* name;
    QString hint;
    int picture;
    std::function<void()> handler;
  };
  // An entry with a null name stands for a separator. The separators split the toolbar into three
  // groups: project, preferences and help.
  const Button buttons[] = {
      {"TBNew", "Новый проект", I::NewProject, [this] { TBNewClick(); }},
      {"TBOpen", "Открыть проект", I::OpenProject, [this] { TBOpenClick(); }},
      {"TBSave", "Сохранить проект", I::SaveProject, [this] { TBSaveClick(); }},
      {"TBClose", "Закрыть проект", I::CloseProject, [this] { TBCloseClick(); }},
      {nullptr, {}, -1, {}},
      {"TBPreferences", "Настройки программы", I::Preferences, [this] { TBPreferencesClick(); }},
      {nullptr, {}, -1, {}},
      {"TBHelp", "Помощь", I::Help, [this] { MMHelpHelpClick(); }},
  };
  for (const auto& b : buttons) {
    if (!b.name) {
      ToolBar->addSeparator();
      continue;
    }
    QAction* a = action(b.name, b.hint, b.picture, b.handler);
    a->setToolTip(b.hint);
    ToolBar->addAction(a);
    // widgetForAction gives the tool button made for the action. The button takes the action's
    // object name and the hint as its accessible name, and it is fixed at 32 × 24 around the
    // 20-pixel icon.
    if (auto* w = ToolBar->widgetForAction(a)) {
      w->setObjectName(b.name);
      w->setAccessibleName(b.hint);
      w->setFixedSize(32, 24);
    }
  }

  QMenuBar* menu = menuBar();
  menu->setObjectName("MainMenu");
  auto submenu = [menu](const char* name, const QString& caption) {
    QMenu* m = menu->addMenu(caption);
    m->setObjectName(name);
    return m;
  };
  // The menu items call the same handlers as the toolbar. Save As, History, Limits, Report and
  // Exit pass −1 and have no picture.
  QMenu* file = submenu("MMFile", "Файл");
  file->addAction(action("MMFileNew", "Новый проект", I::NewProject, [this] { TBNewClick(); }));
  file->addAction(action("MMFileOpen", "Открыть проект", I::OpenProject, [this] { TBOpenClick(); }));
  file->addAction(action("MMFileSave", "Сохранить проект", I::SaveProject, [this] { TBSaveClick(); }));
  file->addAction(action("MMFileSaveAs", "Сохранить проект как ...", -1, [this] { MMFileSaveAsClick(); }));
  file->addAction(action("MMFileClose", "Закрыть проект", I::CloseProject, [this] { TBCloseClick(); }));
  file->addSeparator();
  file->addAction(action("MMFileHistory", "История архива...", -1, [this] { MMFileHistoryClick(); }));
  file->addAction(action("MMFileLimits", "Границы...", -1, [this] { MMFileLimitsClick(); }));
  file->addAction(action("MMFileReport", "Отчёт...", -1, [this] { MMFileReportClick(); }));
  file->addSeparator();
  file->addAction(action("MMFileExit", "Выход", -1, [this] { MMFileExitClick(); }));
  QMenu* measurement = submenu("MMMeasurement", "Измерение");
  // The lambda reads Measurement only when the item is triggered, so the page may be created
  // afterwards in BuildPages.
  measurement->addAction(action("MMMeasurementSave", "Сохранить результаты", I::SaveResults,
                                [this] { Measurement->MG1SaveClick(); }));
  measurement->addAction(action("MMMeasurementLoad", "Загрузить результаты", I::LoadResults,
                                [this] { Measurement->MMMeasurementLoadClick(); }));
  QMenu* preferences = submenu("MMPreferences", "Настройки");
  preferences->addAction(action("MMPreferencesPreferences", "Настройки программы", I::Preferences,
                                [this] { TBPreferencesClick(); }));
  QMenu* help = submenu("MMHelp", "Помощь");
  help->addAction(action("MMHelpHelp", "Помощь", I::Help, [this] { MMHelpHelpClick(); }));
  help->addSeparator();
  help->addAction(action("MMHelpAbout", "О программе", I::About, [this] { MMHelpAboutClick(); }));
}

void TMainWindow::BuildPages() {
  auto* central = new QWidget(this);
  central->setObjectName("Central");
  auto* layout = new QVBoxLayout(central);
  // The bottom margin is zero, so the sunken line sits directly above the status bar.
  layout->setContentsMargins(4, 4, 4, 0);
  layout->setSpacing(4);
  Pages = new QTabWidget(central);
  Pages->setObjectName("Pages");
  layout->addWidget(Pages, 1);
  auto* bevel = new QFrame(central);
  bevel->setObjectName("Bevel2");
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  layout->addWidget(bevel);
  setCentralWidget(central);

  // Each page is given the window by reference and is created in tab order.
  Connection = new TConnectionPage(*this);
  Calibration = new TCalibrationPage(*this);
  Adjustment = new TAdjustmentPage(*this);
  Configuration = new TConfigurationPage(*this);
  Measurement = new TMeasurementPage(*this);
  Archive = new TArchivePage(*this);
  QWidget* pages[] = {Connection, Calibration, Adjustment, Configuration, Measurement, Archive};
  // pages[i] takes its name and caption from kPages[i], so both arrays must keep the same order.
  // That order is also the page index stored in the settings. The count 6 must match both arrays.
  for (int i = 0; i < 6; ++i) {
    pages[i]->setObjectName(kPages[i].name);
    // fromUtf8 because the captions are Cyrillic held in plain char literals.
    Pages->addTab(pages[i], QString::fromUtf8(kPages[i].caption));
  }
  // The order of locking is the shell's: page by page as the operator
  // meets the operations, not the order of the tabs or of building.
  for (const TExchangeControlList& controls :
       {Connection->ExchangeControls(), Configuration->ExchangeControls(), Archive->ExchangeControls(),
        Measurement->ExchangeControls(), Calibration->ExchangeControls(), Adjustment->ExchangeControls()})
    exchangeControls_.Add(controls);
}

// Builds three panels: link state, exchange state and current action. Each is kept at panels_[i]
// for SetPanel and Panel, and the alarm banner is added last.
void TMainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar");
  bar->setSizeGripEnabled(true);
  const char* initial[3] = {"Нет связи!", "Нет обмена", "Выполняемое действие"};
  const int widths[3] = {100, 100, 50};
  for (int i = 0; i < 3; ++i) {
    auto* panel = new QLabel(QString::fromUtf8(initial[i]), bar);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setMinimumWidth(widths[i]);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setContentsMargins(4, 0, 4, 0);
    // Only the third panel stretches, with factor 1, so the action text takes the room the first
    // two leave. Those two keep at least 100 pixels each.
    bar->addWidget(panel, i == 2 ? 1 : 0);
    panels_[static_cast<std::size_t>(i)] = panel;
  }
  BuildAlarmBanner();
}

// Goes through TWorker::Synchronize, as Panel, LockControls and UnlockControls also do. Panel 0 is
// the link state, 1 the exchange state and 2 the current action.
void TMainWindow::SetPanel(int panel, const QString& text) {
  TWorker::Synchronize([this, panel, text] {
    QLabel* label = panels_.at(static_cast<std::size_t>(panel));
    label->setText(text);
    // Draws the text at once instead of at the next paint event.
    label->repaint();
  });
}

QString TMainWindow::Panel(int panel) const {
  QString text;
  TWorker::Synchronize([&] { text = panels_.at(static_cast<std::size_t>(panel))->text(); });
  return text;
}

void TMainWindow::SetLinkUp(bool up) {
  // The flag is stored before the text of panel 0 changes.
  linkUp_ = up;
  SetPanel(0, up ? QStringLiteral("Есть связь") : QStringLiteral("Нет связи!"));
}

void TMainWindow::CheckLinkClick(QObject* sender) { Connection->CheckLinkClick(sender); }

QString TMainWindow::PortName() const { return Connection->PortName(); }

void TMainWindow::LockControls() {
  TWorker::Synchronize([this] { exchangeControls_.Lock(); });
}

void TMainWindow::UnlockControls() {
  TWorker::Synchronize([this] { exchangeControls_.Unlock(); });
}

void TMainWindow::UpdateCaption() {
  const QString& file = Shell().ProjectFileName;
  setWindowTitle(file.isEmpty() ? kTitle : kTitle + "   -   " + QFileInfo(file).fileName());
}

TFileDialogOptions TMainWindow::SaveDialog(const QString& filter, const QString& defaultExt) const {
  // The save dialog asks before overwriting and needs an existing folder.
  return {QStringLiteral("Сохранение результатов"), filter, Shell().LastDir, defaultExt, QString()};
}

TFileDialogOptions TMainWindow::OpenDialog(const QString& filter, const QString& defaultExt) const {
  // Same filter, folder and extension as SaveDialog, but with an empty title.
  return {QString(), filter, Shell().LastDir, defaultExt, QString()};
}

// Only marks the project as modified in the shared shell state; nothing is saved here.
void TMainWindow::ProjectChange() { Shell().ProjectModified = true; }

void TMainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The frame comes with the first exposure (see SetFrameRect).
  if (QWindow* handle = windowHandle(); handle && !frameWatched_) {
    // frameWatched_ installs the filter on the native window once, on the first show that has a
    // handle, so later shows do not add it again.
    frameWatched_ = true;
    handle->installEventFilter(this);
  }
  // The start-up sequence runs once the window is on the screen (once in
  // the window's life: FormShow returns when it has begun already).
  if (!startupBegun_) QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  // FormCloseQuery is asked only until it agrees once. After that, closing_ lets later close
  // events through without asking again.
  if (closing_ || FormCloseQuery()) {
    closing_ = true;
    event->accept();
  } else {
    event->ignore();
  }
}

void TMainWindow::MMFileExitClick() { close(); }

QMargins TMainWindow::FrameMargins() const {
  const QWindow* handle = windowHandle();
  // Empty margins while no native window exists.
  return handle ? handle->frameMargins() : QMargins();
}

void TMainWindow::SetFrameRect(const QRect& frame) {
  // The wanted outer rectangle is widened to at least the minimum outer size and kept in
  // wantedFrame_. A window that is shown but not yet exposed applies it on its first expose,
  // through FitFrame.
  wantedFrame_ = QRect(frame.topLeft(), frame.size().expandedTo(kMinimumOuterSize));
  // A window on the screen has its frame once it has been exposed; before
  // that the window manager may still be framing it.
  if (!isVisible() || exposed_) ApplyFrame();
}

// Must be called only while wantedFrame_ holds a value, since it is dereferenced, and it is
// cleared before use. For example, with frame margins of 8, 31, 8, 8 and a wanted frame of 0, 0,
// 800 × 600 on a visible window, the inner geometry becomes 8, 31, 784 × 561.
void TMainWindow::ApplyFrame() {
  const QRect frame = *wantedFrame_;
  wantedFrame_.reset();
  frame_ = FrameMargins();
  // The minimum inner size is the minimum outer size less the current frame.
  setMinimumSize(kMinimumOuterSize.shrunkBy(frame_));
  if (isVisible()) {
    // One request for the place and the size of the inner area.
    setGeometry(frame.marginsRemoved(frame_));
  } else {
    // The frame's place (a window not yet shown has no frame yet).
    move(frame.topLeft());
    resize(frame.size().shrunkBy(frame_));
  }
}

// Runs on every expose and, after the first one, on every move. A pending wanted frame is applied;
// otherwise only a change in the frame's width updates the minimum size.
void TMainWindow::FitFrame() {
  const QMargins frame = FrameMargins();
  if (wantedFrame_) {
    ApplyFrame();
  } else if (frame != frame_) {
    // A frame of another width: the smallest outer size stays 800 x 600.
    frame_ = frame;
    setMinimumSize(kMinimumOuterSize.shrunkBy(frame));
  }
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The window manager has framed the window by the time it is exposed.
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    exposed_ = true;
    FitFrame();
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Moves before the first exposure are skipped, since the frame margins are not known yet.
  if (exposed_) FitFrame();
}

void TMainWindow::keyPressEvent(QKeyEvent* event) {
  // Enter reaches the window when the control in focus does not take it (a
  // check box, a table, the page tabs). StartMeasurement is the default
  // button: the measurement page presses it when it shows it.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Masking out KeypadModifier lets keypad Enter count, while Shift, Ctrl or Alt held with it
  // stops the shortcut.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // On other pages, or when PressDefaultButton returns false, the key goes on to QMainWindow.
    if (Pages->currentWidget() == Measurement && Measurement->PressDefaultButton()) {
      event->accept();
      return;
    }
  }
  QMainWindow::keyPressEvent(event);
}
