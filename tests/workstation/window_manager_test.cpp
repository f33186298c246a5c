// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the window system shows it: on a virtual X display with
// a small window manager (tests/workstation/with-window-manager.sh), the
// titles the windows carry (_NET_WM_NAME), and the frame's place and size
// from one start to the next.
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <optional>

#include "config/channel_editor.h"
#include "config/configuration_page.h"
#include "exchange/boxes.h"
#include "instrument/error_texts.h"
#include "instrument/sensors.h"
#include "platform/ini_file.h"
#include "controls.h"
#include "reach.h"
#include "shell/application.h"
#include "window_fixture.h"

namespace {

constexpr int kPatienceMs = 30000;

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(const char* name) {
  const auto length = static_cast<uint16_t>(strlen(name));
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(Connection(), xcb_intern_atom(Connection(), 0, length, name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(reply);
  return atom;
}

QByteArray Property(xcb_window_t window, const char* name, xcb_atom_t type) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      Connection(), xcb_get_property(Connection(), 0, window, Atom(name), type, 0, 4096), nullptr);
  QByteArray value;
  if (reply && reply->type != XCB_ATOM_NONE)
    // The value's length in bytes (its items times their size).
    value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
  free(reply);
  return value;
}

xcb_window_t Root() { return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root; }

// The title the window system shows for the window.
QString ShownTitle(const QWidget* w) {
  return QString::fromUtf8(Property(static_cast<xcb_window_t>(w->winId()), "_NET_WM_NAME", Atom("UTF8_STRING")));
}

bool WindowManagerRuns() { return !Property(Root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).isEmpty(); }

// The window manager's frame around the window: the root's child that holds
// it, in the root's coordinates, borders included; none while the window is
// not framed.
std::optional<QRect> Frame(const QWidget* w) {
  xcb_window_t window = static_cast<xcb_window_t>(w->winId());
  const xcb_window_t root = Root();
  for (;;) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(Connection(), xcb_query_tree(Connection(), window), nullptr);
    if (!tree) return std::nullopt;
    const xcb_window_t parent = tree->parent;
    free(tree);
    if (parent == root) break;
    window = parent;
  }
  if (window == static_cast<xcb_window_t>(w->winId())) return std::nullopt;
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(Connection(), xcb_get_geometry(Connection(), window), nullptr);
  if (!g) return std::nullopt;
  const QRect frame(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
  free(g);
  return frame;
}

// Moves and sizes the frame as the operator would, through the window
// manager (a pager's request).
void MoveAsOperator(const QWidget* w, const QRect& frame, QMargins extents) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(w->winId());
  event.type = Atom("_NET_MOVERESIZE_WINDOW");
  // North-west gravity (the frame's corner), x, y, width and height given,
  // from a pager.
  event.data.data32[0] = 1 | (1 << 8) | (1 << 9) | (1 << 10) | (1 << 11) | (2 << 12);
  event.data.data32[1] = static_cast<uint32_t>(frame.x());
  event.data.data32[2] = static_cast<uint32_t>(frame.y());
  event.data.data32[3] = static_cast<uint32_t>(frame.width() - extents.left() - extents.right());
  event.data.data32[4] = static_cast<uint32_t>(frame.height() - extents.top() - extents.bottom());
  xcb_send_event(Connection(), 0, Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(Connection());
}

QMargins Extents(const QWidget* w) {
  const QByteArray v = Property(static_cast<xcb_window_t>(w->winId()), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
  if (v.size() < 16) return {};
  const auto* e = reinterpret_cast<const uint32_t*>(v.constData());
  return QMargins(static_cast<int>(e[0]), static_cast<int>(e[2]), static_cast<int>(e[1]), static_cast<int>(e[3]));
}

// Serves events until `done` holds or the patience runs out.
template <typename Done>
bool WaitFor(Done done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > kPatienceMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    xcb_flush(Connection());
  }
  return true;
}

QString Describe(const std::optional<QRect>& r) {
  if (!r) return QStringLiteral("no frame");
  return QStringLiteral("(%1, %2) %3 x %4").arg(r->x()).arg(r->y()).arg(r->width()).arg(r->height());
}

}  // namespace

class WindowManagerTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  // Starts the window as the program does (shown, the start-up after it) and
  // waits until the window manager has framed it and the frame is where
  // `expected` says, when given.
  void Start(const std::optional<QRect>& expected = std::nullopt) {
    TMainWindow& w = *f.window;
    w.show();
    QVERIFY(WaitFor([&] { return w.Started() && Frame(&w) && !Extents(&w).isNull(); }));
    if (expected) QVERIFY2(WaitFor([&] { return Frame(&w) == *expected; }), qPrintable(Describe(Frame(&w))));
  }

  QString SettingsFile() const { return f.program().path() + "/VKS4250ARM.ini"; }

 private slots:
  void initTestCase() {
    QVERIFY2(Connection(), "this test needs an X display: run it through with-window-manager.sh");
    QVERIFY2(WaitFor(WindowManagerRuns), "no window manager on the display");
  }
  void init() { f.SetUp(false); }
  void cleanup() {
    // A box left open by a failed step must not block the next test.
    while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    f.TearDown();
  }

  // The settings keep the frame: "Left" and "Top" its corner, "Width" and
  // "Height" its outer size, never smaller than 800 x 600, as the program
  // has always written them.
  void FrameFromTheSettings_data() {
    QTest::addColumn<QRect>("stored");  // Left, Top, Width, Height; empty: no file
    QTest::addColumn<QRect>("frame");
    QTest::newRow("no settings file") << QRect() << QRect(0, 0, 800, 600);
    QTest::newRow("a file of an earlier version") << QRect(60, 40, 1000, 700) << QRect(60, 40, 1000, 700);
    QTest::newRow("smaller than the smallest") << QRect(20, 10, 500, 300) << QRect(20, 10, 800, 600);
  }

  void FrameFromTheSettings() {
    QFETCH(QRect, stored);
    QFETCH(QRect, frame);
    if (!stored.isNull()) {
      TIniFile ini(SettingsFile());
      ini.WriteInteger("Program", "Top", stored.top());
      ini.WriteInteger("Program", "Left", stored.left());
      ini.WriteInteger("Program", "Height", stored.height());
      ini.WriteInteger("Program", "Width", stored.width());
      QVERIFY(ini.UpdateFile());
    }
    Start(frame);
  }

  // Start, move and size the window, close it, start again: the same place
  // and size; and the operator cannot make it smaller than 800 x 600.
  void SamePlaceAtTheNextStart() {
    Start(QRect(0, 0, 800, 600));
    TMainWindow* w = f.window.get();
    const QRect moved(130, 90, 900, 650);
    MoveAsOperator(w, moved, Extents(w));
    QVERIFY2(WaitFor([&] { return Frame(w) == moved; }), qPrintable(Describe(Frame(w))));
    QVERIFY(w->close());
    const TIniFile ini(SettingsFile());
    QCOMPARE(QRect(ini.ReadInteger("Program", "Left", -1), ini.ReadInteger("Program", "Top", -1),
                   ini.ReadInteger("Program", "Width", -1), ini.ReadInteger("Program", "Height", -1)),
             moved);

    // The next start, in the same program folder.
    f.NewWindow();
    Start(moved);
    w = f.window.get();

    MoveAsOperator(w, QRect(moved.topLeft(), QSize(300, 200)), Extents(w));
    QVERIFY2(WaitFor([&] { return Frame(w) == QRect(moved.topLeft(), QSize(800, 600)); }),
             qPrintable(Describe(Frame(w))));
  }

  // The window at its smallest under the window manager (a frame around an
  // inner area smaller than 800 x 600): every control of a channel page with
  // a user thermocouple, and of every page, can be reached.
  void EveryControlAtTheSmallestSize() {
    Start();
    TMainWindow& w = *f.window;
    MoveAsOperator(&w, QRect(0, 0, 400, 300), Extents(&w));
    QVERIFY2(WaitFor([&] { return Frame(&w) == QRect(0, 0, 800, 600); }), qPrintable(Describe(Frame(&w))));
    w.Pages->setCurrentWidget(w.Configuration);
    auto* editor = Control<TChannelEditor>(w.Configuration, "TabSheet1");
    editor->SetSensor(Sensors::kUser);
    editor->SetUserSensorType(Sensors::kUserTypeThermocouple);
    editor->SetDirectPower(11);
    editor->SetInversePower(11);
    QCoreApplication::processEvents();
    QStringList problems = Reach::Unreachable(w.Configuration);
    for (int i = 0; i < w.Pages->count(); ++i) {
      w.Pages->setCurrentIndex(i);
      QCoreApplication::processEvents();
      problems << Reach::Unreachable(w.Pages->widget(i));
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
  }

  // Each window carries its own title and nothing more: the main window's
  // caption, with the bound project's name, and the boxes' titles.
  void TitlesAsShown() {
    Start();
    TMainWindow& w = *f.window;
    QVERIFY(WaitFor([&] { return ShownTitle(&w) == QStringLiteral("АРМ ВКС-4250"); }));

    QTemporaryDir projects;
    f.dialogs.QueueFileName(projects.filePath("p3.vkp"));
    w.MMFileSaveAsClick();
    QCOMPARE(w.windowTitle(), QStringLiteral("АРМ ВКС-4250   -   p3.vkp"));
    QVERIFY2(WaitFor([&] { return ShownTitle(&w) == QStringLiteral("АРМ ВКС-4250   -   p3.vkp"); }),
             qPrintable(ShownTitle(&w)));

    // Real boxes: the title each shows, read while it is open, then closed.
    TQtDialogs real;
    TDialogsScope scope(real);
    QStringList shown;
    QTimer poll;
    poll.setInterval(20);
    QElapsedTimer open;
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      if (!open.isValid()) open.start();
      const QString title = ShownTitle(box);
      if (title.isEmpty() && open.elapsed() < kPatienceMs) return;
      shown << (title.isEmpty() ? QStringLiteral("(none)") : title);
      open.invalidate();
      box->reject();
    });
    poll.start();
    ShowBox(QStringLiteral("Проверка"), kErrorTitle, TBoxIcon::Error);
    // The question before a new project replaces a modified one.
    Shell().ProjectModified = true;
    w.TBNewClick();
    poll.stop();
    QCOMPARE(shown, QStringList({"ОШИБКА", "ВОПРОС"}));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetUpApplication(app);
  WindowManagerTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_manager_test.moc"
