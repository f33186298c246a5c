// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs seam: the scripted stand-in that window tests rely on, and the
// real Qt boxes and file dialogs (Russian buttons, line breaks, answers,
// filters), driven offscreen.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <thread>
#include <vector>

#include "dialogs.h"
#include "scripted_dialogs.h"
#include "translations.h"
#include "worker.h"

// Lets QTest data columns (addColumn and QFETCH) carry these enums.
Q_DECLARE_METATYPE(TMsgButtons)
Q_DECLARE_METATYPE(TMsgAnswer)

namespace {

// Calls act with the modal dialog of type D once it is up.
template <class D>
void WhenShown(std::function<void(D*)> act) {
  // Polls every 5 ms because the dialog call that follows blocks in its own modal event loop. The
  // timer is started before that call and fires inside that loop. It has no parent and deletes
  // itself once a matching dialog is found.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    // qobject_cast yields null while no modal widget of type D is up, so polling simply continues.
    if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
      // Stopped before act runs, so a tick while act closes the dialog cannot call act a second
      // time.
      timer->stop();
      timer->deleteLater();
      act(dialog);
    }
  });
  timer->start(5);
}

// A Qt Test class: each private slot is a test, and each slot ending in _data supplies the rows
// for the test of the same name.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void scriptedRecordsAndAnswers() {
    TScriptedDialogs dialogs;
    // The scope makes dialogs the current implementation for its lifetime, so the free functions
    // below are answered by the script.
    TDialogsScope scope(dialogs);
    QCOMPARE(&TDialogs::Current(), &dialogs);
    // Answers are consumed in queue order by the next message boxes. The file name is consumed by
    // the next file dialog.
    dialogs.QueueAnswer(TMsgAnswer::No);
    dialogs.QueueAnswer(TMsgAnswer::Cancel);
    dialogs.QueueFileName("/data/a.vkp");

    QCOMPARE(MessageBox(nullptr, "Записать?", "Подтверждение", TMsgIcon::Question, TMsgButtons::YesNo),
             TMsgAnswer::No);
    QCOMPARE(MessageBox(nullptr, "Сохранить?", "ВОПРОС", TMsgIcon::Question, TMsgButtons::YesNoCancel),
             TMsgAnswer::Cancel);
    // Queue empty: the affirmative button of each kind.
    QCOMPARE(MessageBox(nullptr, "a\rb", "ОШИБКА", TMsgIcon::Error), TMsgAnswer::Ok);
    // With the queue empty, Yes/No/Cancel gives Yes and OK/Cancel (below) gives Ok.
    QCOMPARE(MessageBox(nullptr, "x", "ВОПРОС", TMsgIcon::Question, TMsgButtons::YesNoCancel), TMsgAnswer::Yes);
    QCOMPARE(MessageBox(nullptr, "y", "t", TMsgIcon::Warning, TMsgButtons::OkCancel), TMsgAnswer::Ok);

    const TFileDialogOptions options{"Сохранение результатов", "Результаты измерения (*.vkm)|*.vkm", "/data",
                                     ".vkm", ""};
    QCOMPARE(SaveFileName(nullptr, options), QString("/data/a.vkp"));
    QCOMPARE(OpenFileName(nullptr, options), QString());  // queue empty: cancelled

    const QList<TMessageRecord> boxes = dialogs.Messages();
    // All five boxes are recorded, including those answered by default.
    QCOMPARE(boxes.size(), 5);
    QCOMPARE(boxes[0].title, QString("Подтверждение"));
    QCOMPARE(boxes[0].text, QString("Записать?"));
    QCOMPARE(boxes[0].icon, TMsgIcon::Question);
    QCOMPARE(boxes[0].buttons, TMsgButtons::YesNo);
    QCOMPARE(boxes[0].answer, TMsgAnswer::No);
    QCOMPARE(boxes[2].text, QString("a\rb"));  // as the program gave it
    QCOMPARE(boxes[2].icon, TMsgIcon::Error);
    QCOMPARE(boxes[2].buttons, TMsgButtons::Ok);
    const QList<TFileDialogRecord> files = dialogs.FileDialogs();
    QCOMPARE(files.size(), 2);
    QVERIFY(files[0].save);
    QVERIFY(!files[1].save);
    QCOMPARE(files[0].options.filter, options.filter);
    QCOMPARE(files[0].options.defaultExt, QString(".vkm"));
    QCOMPARE(files[1].answer, QString());
    // Both queued answers were consumed by the first two boxes.
    QCOMPARE(dialogs.PendingAnswers(), 0);

    dialogs.QueueAnswer(TMsgAnswer::Ok);
    // A queued answer that is not a button of the box is still returned, with a warning.
    // ignoreMessage fails the test if that warning is not emitted.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a button of the box"));
    QCOMPARE(MessageBox(nullptr, "?", "ВОПРОС", TMsgIcon::Question, TMsgButtons::YesNo), TMsgAnswer::Ok);
  }

  void scopeRestoresAndThreadsRecord() {
    // Remembered to check that the scope puts back whatever was installed before it.
    TDialogs* before = TDialogs::Installed();
    TScriptedDialogs dialogs;
    {
      TDialogsScope scope(dialogs);
      // Four threads each show 50 boxes through the scripted dialogs at once. All 200 records must
      // survive the concurrent calls.
      std::vector<std::thread> threads;
      for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
          for (int i = 0; i < 50; ++i) MessageBox(nullptr, "x", "t", TMsgIcon::Information);
        });
      // The threads are joined inside the block so every call finishes before the scope is undone.
      for (auto& thread : threads) thread.join();
    }
    QCOMPARE(TDialogs::Installed(), before);
    QCOMPARE(dialogs.Messages().size(), 200);
  }

  // Each row gives a button set, the texts its buttons must show, the text of the button to click,
  // and the expected answer. Escape gives Ok, No or Cancel depending on the set.
  void realBoxButtonsAndAnswers_data() {
    QTest::addColumn<TMsgButtons>("buttons");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("click");  // empty: Escape
    QTest::addColumn<TMsgAnswer>("answer");
    QTest::newRow("OK") << TMsgButtons::Ok << QStringList{"OK"} << "OK" << TMsgAnswer::Ok;
    QTest::newRow("OK, Escape") << TMsgButtons::Ok << QStringList{"OK"} << "" << TMsgAnswer::Ok;
    QTest::newRow("Yes/No: No") << TMsgButtons::YesNo << QStringList{"Да", "Нет"} << "Нет" << TMsgAnswer::No;
    QTest::newRow("Yes/No: Yes") << TMsgButtons::YesNo << QStringList{"Да", "Нет"} << "Да" << TMsgAnswer::Yes;
    QTest::newRow("Yes/No, Escape") << TMsgButtons::YesNo << QStringList{"Да", "Нет"} << "" << TMsgAnswer::No;
    QTest::newRow("Yes/No/Cancel: Cancel")
        << TMsgButtons::YesNoCancel << QStringList{"Да", "Нет", "Отмена"} << "Отмена" << TMsgAnswer::Cancel;
    QTest::newRow("Yes/No/Cancel, Escape")
        << TMsgButtons::YesNoCancel << QStringList{"Да", "Нет", "Отмена"} << "" << TMsgAnswer::Cancel;
    QTest::newRow("OK/Cancel: OK") << TMsgButtons::OkCancel << QStringList{"OK", "Отмена"} << "OK"
                                   << TMsgAnswer::Ok;
  }
  void realBoxButtonsAndAnswers() {
    QFETCH(TMsgButtons, buttons);
    QFETCH(QStringList, texts);
    QFETCH(QString, click);
    QFETCH(TMsgAnswer, answer);
    QStringList shown;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Captures what the box shows, then closes it either with Escape or by clicking the button
    // whose text matches.
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      for (QAbstractButton* button : box->buttons()) shown.append(button->text());
      text = box->text();
      title = box->windowTitle();
      icon = box->icon();
      if (click.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      for (QAbstractButton* button : box->buttons())
        if (button->text() == click) button->click();
    });
    TQtDialogs real;
    // The text contains both a lone \r and \r\n. Both must reach the box as single \n line breaks,
    // and the Error icon must show as Critical.
    QCOMPARE(real.MessageBox(nullptr, "Ошибка прибора ($8)\rЗапись запрещена\r\nконец", "ОШИБКА", TMsgIcon::Error,
                             buttons),
             answer);
    // Sorted because the order of the buttons depends on the style's layout.
    shown.sort();
    texts.sort();
    QCOMPARE(shown, texts);
    QCOMPARE(text, QString("Ошибка прибора ($8)\nЗапись запрещена\nконец"));
    QCOMPARE(title, QString("ОШИБКА"));
    QCOMPARE(icon, QMessageBox::Critical);
  }

  // A worker asking the real dialogs directly is handed over to the
  // user-interface thread.
  void realBoxFromWorker() {
    bool boxOnUi = false;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      // Records whether the box lives on the application's thread rather than on the worker's.
      boxOnUi = box->thread() == QApplication::instance()->thread();
      box->button(QMessageBox::Yes)->click();
    });
    TMsgAnswer answer = TMsgAnswer::Cancel;
    // Execute runs on the worker and writes the answer through the pointer. The local it points to
    // outlives the wait below.
    class TAsk : public TWorker {
     public:
      explicit TAsk(TMsgAnswer* answer) : answer_(answer) {}
      void Execute() override {
        TQtDialogs real;
        *answer_ = real.MessageBox(nullptr, "Провести подстройку прибора?", "Подтверждение", TMsgIcon::Question,
                                   TMsgButtons::YesNo);
      }
      TMsgAnswer* answer_;
    };
    TWorkerSlot slot;
    TWorker::StartIn<TAsk>(slot, &answer);
    // The result is only checked once the worker has finished.
    QVERIFY(TWorker::WaitFor(slot, 10000));
    QVERIFY(boxOnUi);
    QCOMPARE(answer, TMsgAnswer::Yes);
  }

  // The file dialogs take the Windows-style filter, start in the folder,
  // add the default extension, and the open dialog takes a new file name.
  void realFileDialogs_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("save") << true;
    QTest::newRow("open a file that does not exist") << false;
  }
  void realFileDialogs() {
    QFETCH(bool, save);
    QTemporaryDir dir;
    QStringList filters;
    QString folder;
    QString suffix;
    QString title;
    // Selects "new", which does not exist in the empty temporary folder, so the open case passes
    // only if new names are accepted.
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
      filters = dialog->nameFilters();
      folder = dialog->directory().absolutePath();
      suffix = dialog->defaultSuffix();
      title = dialog->windowTitle();
      dialog->selectFile("new");
      static_cast<QDialog*>(dialog)->accept();  // public there, virtual
    });
    TQtDialogs real;
    // A pipe-separated filter with two description/pattern pairs. The default extension is given
    // with its dot, while the dialog's defaultSuffix is expected without it.
    const TFileDialogOptions options{"Проект", "Проект АРМ ВКС-4250 (*.vkp)|*.vkp|Все файлы|*.*", dir.path(), ".vkp",
                                     ""};
    const QString chosen = save ? real.SaveFileName(nullptr, options) : real.OpenFileName(nullptr, options);
    // The chosen name comes back with the default extension added.
    QCOMPARE(chosen, dir.path() + "/new.vkp");
    QCOMPARE(filters, (QStringList{"Проект АРМ ВКС-4250 (*.vkp)", "Все файлы (*.*)"}));
    QCOMPARE(folder, dir.path());
    QCOMPARE(suffix, QString("vkp"));
    QCOMPARE(title, QString("Проект"));
  }

  // A line of text: the field named by its label (the buddy), Russian
  // buttons; OK gives the text typed, Cancel nothing.
  void realTextInput_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("ok") << true;
    QTest::newRow("cancel") << false;
  }
  void realTextInput() {
    QFETCH(bool, accept);
    QString title, cancel;
    bool buddy = false;
    // Matches any modal QDialog, since TextInput's dialog is only checked through its children.
    WhenShown<QDialog>([&](QDialog* dialog) {
      title = dialog->windowTitle();
      auto* field = dialog->findChild<QLineEdit*>();
      const auto* label = dialog->findChild<QLabel*>();
      // The label keeps its & mnemonic, and it must be the buddy of the line edit.
      buddy = field != nullptr && label != nullptr && label->buddy() == field && label->text() == "&Причина:";
      cancel = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
      if (field) field->setText("поверка");
      accept ? dialog->accept() : dialog->reject();
    });
    TQtDialogs real;
    QString text = "прежний";
    // On accept the call returns true and replaces the text with what was typed. On reject it
    // returns false and the earlier value stays.
    QCOMPARE(real.TextInput(nullptr, {"Очистка архива", "&Причина:", ""}, &text), accept);
    QCOMPARE(text, accept ? QString("поверка") : QString("прежний"));
    QCOMPARE(title, QString("Очистка архива"));
    QVERIFY(buddy);
    QCOMPARE(cancel, QString("Отмена"));
  }

  // Qt's own texts (file dialog, edit menus) come from the Russian catalogue.
  void russianCatalogue() {
    QVERIFY(InstallRussianTranslations(QCoreApplication::instance()));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Отмена"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"), QString("&Имя файла:"));
  }

  // A pattern already in the description is not repeated, and a missing one is appended in
  // parentheses. Semicolon lists become space-separated, pairs are joined with ";;", and a filter
  // already in that form passes unchanged.
  void filtersAndTexts_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    QTest::newRow("description with its pattern")
        << "Результаты измерения (*.vkm)|*.vkm" << "Результаты измерения (*.vkm)";
    QTest::newRow("description without pattern") << "Проекты|*.vkp" << "Проекты (*.vkp)";
    QTest::newRow("several patterns and pairs")
        << "Таблицы (*.xls;*.xlsx)|*.xls;*.xlsx|Все|*.*" << "Таблицы (*.xls *.xlsx);;Все (*.*)";
    QTest::newRow("pattern differs from the description") << "Файлы (*.txt)|*.vkm" << "Файлы (*.txt) (*.vkm)";
    QTest::newRow("Qt style kept") << "Проекты (*.vkp);;Все (*)" << "Проекты (*.vkp);;Все (*)";
  }
  void filtersAndTexts() {
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QCOMPARE(QtFilter(filter), qt);
  }
};

}  // namespace

// moc output for the Q_OBJECT class declared in this .cpp is pulled in by the include that
// follows.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
