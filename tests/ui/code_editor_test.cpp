// The hosts editor as the user meets it: which changes are reported and how, the clipboard keys
// and the read-only rules, the colour themes and the fixed settings.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScopedPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/editor/code_editor.h"
#include "ui/editor/hosts_lexer.h"

using zun::ui::CodeEditor;
using zun::ui::HostsLexer;
using Sci = QsciScintillaBase;

namespace {

QColor colorAt(const CodeEditor& editor, unsigned int message, int style) {
  const long bgr = editor.SendScintilla(message, static_cast<unsigned long>(style));
  return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

QString numberedLines(int count) {
  QString text;
  for (int i = 0; i < count; ++i) text += QStringLiteral("0.0.0.0 host-%1.example\n").arg(i);
  return text;
}

QStringList reported(const QSignalSpy& spy) {
  QStringList texts;
  for (const QList<QVariant>& arguments : spy) texts << arguments.at(0).toString();
  return texts;
}

}  // namespace

class CodeEditorTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void userChangesReportTheWholeText_data();
  void userChangesReportTheWholeText();
  void readOnlyRefusesChanges_data();
  void readOnlyRefusesChanges();
  void readOnlyStillCopies();
  void setTextReportsNothing();
  void undoTakesBackOneStepOfTyping_data();
  void undoTakesBackOneStepOfTyping();
  void anotherEntryStartsAFreshHistory();
  void changesByCodeAreReportedOnce();
  void themeSwitchKeepsTextCursorAndScrolling();
  void settings();
  void zoomKeysDoNothing_data();
  void zoomKeysDoNothing();
  void wheelScrollsWithoutScrollBars();
  void lineNumbersFitTheLineCount();
  void readersKeepTheTextOfTheirTime();
  void linesReachingTheEdgeAreWrapped_data();
  void linesReachingTheEdgeAreWrapped();
  void aLongTextComesInWhileTheWindowKeepsAnswering();
  void aLongTextTakesItsPlaceWholeAndFoldsAsAnyOther();
  void aLongReadOnlyTextIsPutTogetherAwayFromTheWindow();

 private:
  void select(int from, int to) {
    editor_->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(from), long(to));
  }
  long caret() const { return editor_->SendScintilla(Sci::SCI_GETCURRENTPOS); }

  QScopedPointer<CodeEditor> editor_;
};

void CodeEditorTest::init() {
  editor_.reset(new CodeEditor);
  editor_->resize(400, 300);
  editor_->show();
  QVERIFY(QTest::qWaitForWindowExposed(editor_.data()));
  editor_->setFocus();
  QGuiApplication::clipboard()->clear();
}

void CodeEditorTest::cleanup() {
  editor_.reset();
}

void CodeEditorTest::userChangesReportTheWholeText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("from");  // selection, or the cursor when equal
  QTest::addColumn<int>("to");
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QKeySequence>("keys");
  QTest::addColumn<QStringList>("reports");
  QTest::addColumn<int>("caretAfter");

  const QKeySequence none;
  QTest::addRow("typing") << "a" << 1 << 1 << ""
                          << "bc" << none << QStringList{"ab", "abc"} << 3;
  QTest::addRow("typing over a selection") << "abc" << 0 << 3 << ""
                                           << "x" << none << QStringList{"x"} << 1;
  QTest::addRow("backspace") << "abc" << 3 << 3 << ""
                             << "" << QKeySequence(Qt::Key_Backspace) << QStringList{"ab"} << 2;
  QTest::addRow("delete a selection")
      << "abc" << 0 << 2 << ""
      << "" << QKeySequence(Qt::Key_Delete) << QStringList{"c"} << 0;
  QTest::addRow("new line") << "a" << 1 << 1 << ""
                            << "" << QKeySequence(Qt::Key_Return) << QStringList{"a\n"} << 2;
  QTest::addRow("tab inserts two spaces")
      << "a" << 0 << 0 << ""
      << "" << QKeySequence(Qt::Key_Tab) << QStringList{"  a"} << 2;
  QTest::addRow("paste at the cursor") << "ab" << 1 << 1 << "XY"
                                       << "" << QKeySequence("Ctrl+V") << QStringList{"aXYb"} << 3;
  QTest::addRow("paste over a selection is one change")
      << "hello world" << 0 << 5 << "bye"
      << "" << QKeySequence("Ctrl+V") << QStringList{"bye world"} << 3;
  QTest::addRow("paste keeps the clipboard's line breaks")
      << "" << 0 << 0 << "a\r\nb"
      << "" << QKeySequence("Ctrl+V") << QStringList{"a\r\nb"} << 4;
  QTest::addRow("paste with an empty clipboard")
      << "abc" << 0 << 1 << ""
      << "" << QKeySequence("Ctrl+V") << QStringList{} << 1;
  QTest::addRow("cut") << "abc" << 1 << 2 << ""
                       << "" << QKeySequence("Ctrl+X") << QStringList{"ac"} << 1;
  QTest::addRow("cut without a selection") << "abc" << 1 << 1 << "keep"
                                           << "" << QKeySequence("Ctrl+X") << QStringList{} << 1;
  QTest::addRow("undo") << "ab" << 2 << 2 << ""
                        << "" << QKeySequence("x, Ctrl+Z") << QStringList{"abx", "ab"} << 2;
  QTest::addRow("redo") << "ab" << 2 << 2 << ""
                        << "" << QKeySequence("x, Ctrl+Z, Ctrl+Y")
                        << QStringList{"abx", "ab", "abx"} << 3;
  QTest::addRow("undo of a paste over a selection is one change")
      << "hello world" << 0 << 5 << "bye"
      << "" << QKeySequence("Ctrl+V, Ctrl+Z") << QStringList{"bye world", "hello world"} << -1;
}

void CodeEditorTest::userChangesReportTheWholeText() {
  QFETCH(QString, text);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(QString, clipboard);
  QFETCH(QString, typed);
  QFETCH(QKeySequence, keys);
  QFETCH(QStringList, reports);
  QFETCH(int, caretAfter);

  editor_->setText(text);
  select(from, to);
  if (!clipboard.isEmpty()) QGuiApplication::clipboard()->setText(clipboard);
  QSignalSpy spy(editor_.data(), &CodeEditor::textEdited);
  // The window's way: a reader of the text taken at each change, read afterwards.
  std::vector<std::function<std::string()>> readers;
  connect(editor_.data(), &CodeEditor::edited, this,
          [&] { readers.push_back(editor_->utf8Reader()); });

  if (!typed.isEmpty()) QTest::keyClicks(editor_.data(), typed);
  if (!keys.isEmpty()) QTest::keySequence(editor_.data(), keys);

  QCOMPARE(reported(spy), reports);
  QStringList read;
  for (const auto& reader : readers) read << QString::fromStdString(reader());
  QCOMPARE(read, reports);
  QCOMPARE(editor_->text(), reports.isEmpty() ? text : reports.last());
  if (caretAfter >= 0) QCOMPARE(caret(), long(caretAfter));
  if (keys == QKeySequence("Ctrl+X") && !reports.isEmpty()) {
    QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(from, to - from));
  }
}

void CodeEditorTest::readOnlyRefusesChanges_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QKeySequence>("keys");
  QTest::addRow("typing") << "xyz" << QKeySequence();
  QTest::addRow("paste") << "" << QKeySequence("Ctrl+V");
  QTest::addRow("cut") << "" << QKeySequence("Ctrl+X");
  QTest::addRow("delete") << "" << QKeySequence(Qt::Key_Delete);
  QTest::addRow("new line") << "" << QKeySequence(Qt::Key_Return);
}

void CodeEditorTest::readOnlyRefusesChanges() {
  QFETCH(QString, typed);
  QFETCH(QKeySequence, keys);
  const QString text = QStringLiteral("127.0.0.1 localhost\n");
  editor_->setText(text);
  editor_->setReadOnly(true);
  select(0, 9);
  QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
  QSignalSpy spy(editor_.data(), &CodeEditor::textEdited);

  if (!typed.isEmpty()) QTest::keyClicks(editor_.data(), typed);
  if (!keys.isEmpty()) QTest::keySequence(editor_.data(), keys);

  QCOMPARE(editor_->text(), text);
  QCOMPARE(spy.count(), 0);
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));
  QVERIFY(editor_->isReadOnly());
}

void CodeEditorTest::readOnlyStillCopies() {
  editor_->setText(QStringLiteral("127.0.0.1 localhost\n"));
  editor_->setReadOnly(true);
  select(10, 19);
  QSignalSpy spy(editor_.data(), &CodeEditor::textEdited);
  QTest::keySequence(editor_.data(), QKeySequence("Ctrl+C"));
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("localhost"));

  // Without a selection the clipboard is left alone.
  select(3, 3);
  QTest::keySequence(editor_.data(), QKeySequence("Ctrl+C"));
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("localhost"));
  QCOMPARE(spy.count(), 0);

  // Switching back keeps the text and allows edits again.
  editor_->setReadOnly(false);
  QTest::keyClicks(editor_.data(), QStringLiteral("x"));
  QCOMPARE(reported(spy), QStringList{QStringLiteral("127x.0.0.1 localhost\n")});
}

void CodeEditorTest::setTextReportsNothing() {
  QSignalSpy spy(editor_.data(), &CodeEditor::textEdited);
  editor_->setText(QStringLiteral("0.0.0.0 a\n"));
  editor_->setText(QStringLiteral("0.0.0.0 a\n"));
  editor_->setReadOnly(true);
  editor_->setText(QStringLiteral("127.0.0.1 héllo\n"));
  QCOMPARE(editor_->text(), QStringLiteral("127.0.0.1 héllo\n"));
  editor_->setReadOnly(false);
  editor_->setText(QString());
  QCOMPARE(editor_->text(), QString());
  QCOMPARE(spy.count(), 0);

  // Another entry's text is no step to undo back to.
  editor_->setText(QStringLiteral("b"));
  QTest::keySequence(editor_.data(), QKeySequence("Ctrl+Z"));
  QCOMPARE(editor_->text(), QStringLiteral("b"));
  QCOMPARE(spy.count(), 0);
}

void CodeEditorTest::undoTakesBackOneStepOfTyping_data() {
  QTest::addColumn<int>("pause");  // milliseconds of quiet that end a step
  // Typed one key at a time: "\n" Return, "<" and ">" the arrow keys, "\b" Backspace.
  QTest::addColumn<QString>("keys");
  // The text after each Ctrl+Z in turn, from the loaded "x\n" typed at its end.
  QTest::addColumn<QStringList>("undone");
  QTest::addRow("a new line ends a step")
      << 60000 << "ab\ncd\nef" << QStringList{"x\nab\ncd\n", "x\nab\n", "x\n", "x\n"};
  QTest::addRow("a caret move ends a step, even one back where it was")
      << 60000 << "ab<>cd" << QStringList{"x\nab", "x\n", "x\n"};
  QTest::addRow("deleting after a move is a step of its own")
      << 60000 << "abc<\b\b" << QStringList{"x\nabc", "x\n"};
  QTest::addRow("a pause ends a step") << 0 << "abc" << QStringList{"x\nab", "x\na", "x\n", "x\n"};
}

void CodeEditorTest::undoTakesBackOneStepOfTyping() {
  QFETCH(int, pause);
  QFETCH(QString, keys);
  QFETCH(QStringList, undone);
  editor_->setStepPause(pause);
  editor_->setText(QStringLiteral("x\n"));
  select(2, 2);
  for (const QChar key : keys) {
    if (key == QLatin1Char('\n')) {
      QTest::keyClick(editor_.data(), Qt::Key_Return);
    } else if (key == QLatin1Char('<')) {
      QTest::keyClick(editor_.data(), Qt::Key_Left);
    } else if (key == QLatin1Char('>')) {
      QTest::keyClick(editor_.data(), Qt::Key_Right);
    } else if (key == QLatin1Char('\b')) {
      QTest::keyClick(editor_.data(), Qt::Key_Backspace);
    } else {
      QTest::keyClicks(editor_.data(), QString(key));
    }
  }
  QStringList seen;
  for (qsizetype i = 0; i < undone.size(); ++i) {
    QTest::keySequence(editor_.data(), QKeySequence("Ctrl+Z"));
    seen << editor_->text();
  }
  QCOMPARE(seen, undone);
}

void CodeEditorTest::anotherEntryStartsAFreshHistory() {
  // Two entries with the same text: the text stays, the steps typed in the first go.
  editor_->setText(QStringLiteral("same"));
  select(4, 4);
  QTest::keyClicks(editor_.data(), QStringLiteral("!"));
  editor_->setText(QStringLiteral("same!"));
  editor_->startHistory();
  QTest::keySequence(editor_.data(), QKeySequence("Ctrl+Z"));
  QCOMPARE(editor_->text(), QStringLiteral("same!"));
  QVERIFY(!editor_->isUndoAvailable());
}

void CodeEditorTest::changesByCodeAreReportedOnce() {
  editor_->setText(QStringLiteral("b"));
  QSignalSpy spy(editor_.data(), &CodeEditor::textEdited);
  editor_->insert(QStringLiteral("a"));
  editor_->append(QStringLiteral("c"));
  QCOMPARE(spy.count(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
  QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("abc"));

  // Replaced before the report was due: the replacement wins and nothing is reported.
  editor_->insert(QStringLiteral("x"));
  editor_->setText(QStringLiteral("new"));
  QCoreApplication::processEvents();
  QCOMPARE(spy.count(), 1);
  QCOMPARE(editor_->text(), QStringLiteral("new"));
}

void CodeEditorTest::themeSwitchKeepsTextCursorAndScrolling() {
  const QString text = numberedLines(300);
  editor_->setText(text);
  editor_->setCursorPosition(150, 4);
  editor_->setFirstVisibleLine(140);
  QTRY_VERIFY_WITH_TIMEOUT(editor_->firstVisibleLine() == 140, 5000);

  for (const bool dark : {true, false, true}) {
    editor_->setDarkTheme(dark);
    QCoreApplication::processEvents();
    QCOMPARE(editor_->isDarkTheme(), dark);
    QCOMPARE(editor_->text(), text);
    int line = -1, index = -1;
    editor_->getCursorPosition(&line, &index);
    QCOMPARE(line, 150);
    QCOMPARE(index, 4);
    QCOMPARE(editor_->firstVisibleLine(), 140);
    QCOMPARE(colorAt(*editor_, Sci::SCI_STYLEGETBACK, Sci::STYLE_DEFAULT),
             QColor(dark ? "#1e1e1e" : "#ffffff"));
    QCOMPARE(colorAt(*editor_, Sci::SCI_STYLEGETBACK, HostsLexer::Number),
             QColor(dark ? "#1e1e1e" : "#ffffff"));
    QCOMPARE(colorAt(*editor_, Sci::SCI_STYLEGETFORE, HostsLexer::Default),
             QColor(dark ? "#d4d4d4" : "#333333"));
    QCOMPARE(colorAt(*editor_, Sci::SCI_STYLEGETFORE, HostsLexer::Comment),
             QColor(dark ? "#608B4E" : "#529b2e"));
    QCOMPARE(colorAt(*editor_, Sci::SCI_STYLEGETFORE, HostsLexer::Keyword),
             QColor(dark ? "#569CD6" : "#C586C0"));
    QCOMPARE(colorAt(*editor_, Sci::SCI_STYLEGETFORE, HostsLexer::PositionalVariable),
             QColor("#4864AA"));
  }
}

void CodeEditorTest::settings() {
  QCOMPARE(QFontInfo(editor_->hostsLexer()->font(HostsLexer::Default)).pixelSize(), 14);
  // Monospace as drawn: a narrow and a wide letter take the same width.
  const QFontMetricsF metrics(editor_->hostsLexer()->font(HostsLexer::Default));
  QCOMPARE(metrics.horizontalAdvance(QLatin1Char('i')),
           metrics.horizontalAdvance(QLatin1Char('W')));
  QVERIFY(editor_->marginLineNumbers(0));
  QVERIFY(editor_->marginWidth(0) > 0);
  QVERIFY(editor_->marginWidth(2) > 0);
  QCOMPARE(editor_->folding(), QsciScintilla::BoxedTreeFoldStyle);
  QCOMPARE(editor_->SendScintilla(Sci::SCI_GETENDATLASTLINE), 1L);
  QCOMPARE(editor_->SendScintilla(Sci::SCI_GETVSCROLLBAR), 0L);
  QCOMPARE(editor_->SendScintilla(Sci::SCI_GETHSCROLLBAR), 0L);
  QCOMPARE(editor_->SendScintilla(Sci::SCI_GETCARETLINEVISIBLE), 0L);
  QCOMPARE(editor_->tabWidth(), 2);
  QVERIFY(!editor_->indentationsUseTabs());
  QCOMPARE(editor_->wrapMode(), QsciScintilla::WrapWord);
  // A menu only on a host name (checking it); QScintilla's own menu never.
  QCOMPARE(editor_->contextMenuPolicy(), Qt::DefaultContextMenu);
  {
    editor_->setText(QStringLiteral("# a comment\n10.0.0.1 a.test"));
    QTRY_VERIFY(!editor_->isLoading());
    const QPoint onComment(int(editor_->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0, 3L)),
                           int(editor_->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0, 3L)) + 3);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, onComment,
                                editor_->viewport()->mapToGlobal(onComment));
    QApplication::sendEvent(editor_->viewport(), &menuEvent);
    QVERIFY(editor_->findChildren<QMenu*>().isEmpty());
    QCOMPARE(editor_->nameAtPosition(long(editor_->text().indexOf(QStringLiteral("a.test")) + 2)),
             QStringLiteral("a.test"));
  }
  QCOMPARE(editor_->isUtf8(), true);
  QVERIFY(!editor_->isDarkTheme());
  QCOMPARE(colorAt(*editor_, Sci::SCI_STYLEGETBACK, Sci::STYLE_DEFAULT), QColor("#ffffff"));
}

void CodeEditorTest::zoomKeysDoNothing_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  const int ctrl = Qt::ControlModifier, keypad = Qt::ControlModifier | Qt::KeypadModifier;
  QTest::addRow("ctrl plus") << int(Qt::Key_Plus) << ctrl;
  QTest::addRow("ctrl equal types nothing") << int(Qt::Key_Equal) << ctrl;
  QTest::addRow("ctrl minus") << int(Qt::Key_Minus) << ctrl;
  QTest::addRow("ctrl keypad plus") << int(Qt::Key_Plus) << keypad;
  QTest::addRow("ctrl keypad minus") << int(Qt::Key_Minus) << keypad;
  QTest::addRow("ctrl keypad divide") << int(Qt::Key_Slash) << keypad;
}

void CodeEditorTest::zoomKeysDoNothing() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  editor_->setText(QStringLiteral("0.0.0.0 a\n"));
  // A zoom of 2 first, so a reset to 0 shows as well as a step.
  editor_->SendScintilla(Sci::SCI_SETZOOM, 2UL);
  QSignalSpy spy(editor_.data(), &CodeEditor::textEdited);
  QTest::keyClick(editor_.data(), static_cast<Qt::Key>(key),
                  static_cast<Qt::KeyboardModifiers>(modifiers));
  QCOMPARE(editor_->SendScintilla(Sci::SCI_GETZOOM), 2L);
  QCOMPARE(editor_->text(), QStringLiteral("0.0.0.0 a\n"));
  QCOMPARE(spy.count(), 0);
}

void CodeEditorTest::wheelScrollsWithoutScrollBars() {
  editor_->setText(numberedLines(400));
  QVERIFY(!editor_->verticalScrollBar()->isVisible());
  QVERIFY(!editor_->horizontalScrollBar()->isVisible());
  const QPointF centre = QRectF(editor_->viewport()->rect()).center();
  const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(centre, editor_->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(editor_->viewport(), &event);
  };

  wheel(Qt::NoModifier);
  QTRY_VERIFY_WITH_TIMEOUT(editor_->firstVisibleLine() > 0, 5000);
  const int afterPlain = editor_->firstVisibleLine();
  wheel(Qt::ControlModifier);
  QTRY_VERIFY_WITH_TIMEOUT(editor_->firstVisibleLine() > afterPlain, 5000);
  QCOMPARE(editor_->SendScintilla(Sci::SCI_GETZOOM), 0L);

  // Keys scroll too, and never past the last line.
  QTest::keyClick(editor_.data(), Qt::Key_End, Qt::ControlModifier);
  const int lastTop = editor_->firstVisibleLine();
  QVERIFY(lastTop > afterPlain);
  QTest::keyClick(editor_.data(), Qt::Key_Down, Qt::ControlModifier);
  wheel(Qt::NoModifier);
  QCoreApplication::processEvents();
  QCOMPARE(editor_->firstVisibleLine(), lastTop);
}

void CodeEditorTest::lineNumbersFitTheLineCount() {
  const auto fits = [this](const char* number) {
    return editor_->marginWidth(0) >
           editor_->SendScintilla(Sci::SCI_TEXTWIDTH,
                                  static_cast<unsigned long>(Sci::STYLE_LINENUMBER), number);
  };
  editor_->setText(numberedLines(9));
  const int small = editor_->marginWidth(0);
  QVERIFY(fits("10"));
  editor_->setText(numberedLines(120000));
  QTRY_VERIFY_WITH_TIMEOUT(!editor_->isLoading(), 5000);
  QVERIFY(editor_->marginWidth(0) > small);
  QVERIFY(fits("120001"));
  editor_->setText(numberedLines(3));
  QCOMPARE(editor_->marginWidth(0), small);
}

void CodeEditorTest::readersKeepTheTextOfTheirTime() {
  // Each reader with the editor's text when it was taken.
  std::vector<std::pair<std::function<std::string()>, QString>> readers;
  const auto take = [&] { readers.emplace_back(editor_->utf8Reader(), editor_->text()); };

  editor_->setText(QStringLiteral("127.0.0.1 héllo\n"));
  take();
  // Text after a character of two bytes, typed through an input method: positions are bytes.
  editor_->setCursorPosition(0, 15);
  QInputMethodEvent wide;
  wide.setCommitString(QStringLiteral("你好"));
  QApplication::sendEvent(editor_.data(), &wide);
  take();
  // Changes made by code, reported later, then a whole new text and a deletion.
  editor_->insert(QStringLiteral(" # "));
  editor_->append(QStringLiteral("::1 x"));
  take();
  editor_->setText(QStringLiteral("0.0.0.0 a\n"));
  take();
  QTest::keyClick(editor_.data(), Qt::Key_Delete);
  take();
  QCOMPARE(readers[1].second, QStringLiteral("127.0.0.1 héllo你好\n"));
  QCOMPARE(readers[2].second, QStringLiteral("127.0.0.1 héllo你好 # \n::1 x"));
  QCOMPARE(readers[4].second, QStringLiteral(".0.0.0 a\n"));

  // Read on another thread, oldest first, as the saves read them.
  std::vector<std::string> texts;
  std::thread([&] {
    for (const auto& reader : readers) texts.push_back(reader.first());
  }).join();
  for (std::size_t i = 0; i < readers.size(); ++i) {
    QCOMPARE(QString::fromStdString(texts[i]), readers[i].second);
  }
}

void CodeEditorTest::linesReachingTheEdgeAreWrapped_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("typed");  // at the end of the first line
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("wrapped");  // whether the first line takes more than one line on screen

  const QString shortLines = numberedLines(50);
  QTest::addRow("short lines") << shortLines << "" << 400 << false;
  QTest::addRow("a long line") << QString(200, QLatin1Char('x')) + "\n" + shortLines << "" << 400
                               << true;
  QTest::addRow("typed past the edge")
      << shortLines << QString(60, QLatin1Char('y')) << 400 << true;
  QTest::addRow("a narrow editor") << shortLines << "" << 150 << true;
  QTest::addRow("wide characters") << QString(30, QChar(0x4f60)) + "\n"
                                   << "" << 400 << true;
  QTest::addRow("tabs") << QString(40, QLatin1Char('\t')) + "\n"
                        << "" << 400 << true;
}

void CodeEditorTest::linesReachingTheEdgeAreWrapped() {
  QFETCH(QString, text);
  QFETCH(QString, typed);
  QFETCH(int, width);
  QFETCH(bool, wrapped);
  editor_->setText(text);
  editor_->resize(width, 300);
  editor_->setCursorPosition(0, static_cast<int>(editor_->text(0).size()) - 1);
  if (!typed.isEmpty()) QTest::keyClicks(editor_.data(), typed);
  editor_->grab();

  QCOMPARE(editor_->SendScintilla(Sci::SCI_WRAPCOUNT, 0UL) > 1, wrapped);
  // The setting stays whatever Scintilla does with short lines.
  QCOMPARE(editor_->wrapMode(), QsciScintilla::WrapWord);
}

// A long text goes in a slice per event; until it is all in, the editor reads as the whole text
// and takes no edits, and read-only as chosen meanwhile holds once it is in.
void CodeEditorTest::aLongTextComesInWhileTheWindowKeepsAnswering() {
  const QString text = numberedLines(200000);
  QSignalSpy edited(editor_.data(), &CodeEditor::edited);
  QSignalSpy loaded(editor_.data(), &CodeEditor::textLoaded);
  editor_->setFocus();
  editor_->setText(text);
  QVERIFY(editor_->isLoading());
  QVERIFY(editor_->lines() < 200000);
  QCOMPARE(editor_->text(), text);
  QCOMPARE(QString::fromStdString(editor_->utf8Reader()()), text);
  QTest::keyClicks(editor_.data(), "typed");
  QCOMPARE(edited.size(), 0);
  editor_->setReadOnly(true);

  QVERIFY(loaded.wait(10000));
  QVERIFY(!editor_->isLoading());
  QCOMPARE(editor_->lines(), 200001);
  QCOMPARE(editor_->text(), text);
  QVERIFY(editor_->isReadOnly());
  editor_->setReadOnly(false);
  QTest::keyClicks(editor_.data(), "x");
  QCOMPARE(edited.size(), 1);
  QCOMPARE(editor_->text(), "x" + text);

  // A new text replaces one still coming in; only the new one ends up there.
  editor_->setText(text);
  editor_->setText(QStringLiteral("0.0.0.0 a\n"));
  QVERIFY(!editor_->isLoading());
  QCOMPARE(editor_->text(), QStringLiteral("0.0.0.0 a\n"));
  QCoreApplication::processEvents();
  QCOMPARE(editor_->text(), QStringLiteral("0.0.0.0 a\n"));
}

// A long text that may be typed into comes in a piece at a time after the editor has taken a
// document made elsewhere: whatever the pieces (lines of several bytes a character, a line longer
// than a piece), it ends up exactly the text, with nothing to undo, and folds and takes typing as
// any other. Superseded while it comes in, only the newer text ends up there.
void CodeEditorTest::aLongTextTakesItsPlaceWholeAndFoldsAsAnyOther() {
  QString text = QStringLiteral("# ünïcødé 名前\n");
  for (int i = 0; i < 60000; ++i) {
    text += i % 500 == 0 ? QStringLiteral("\n# section %1 — 区\n").arg(i)
                         : QStringLiteral("0.0.0.0 hôst-%1.example\n").arg(i);
  }
  text += QString(40000, QChar(0x540d)) + QStringLiteral("\n0.0.0.0 last.example");
  const QString older = numberedLines(100000);
  QSignalSpy loaded(editor_.data(), &CodeEditor::textLoaded);
  editor_->setText(older);
  // Once the document is taken, the older text comes in piece by piece: it reads whole meanwhile
  // and takes no typing.
  QElapsedTimer bound;
  bound.start();
  while (editor_->lines() <= 1 && bound.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QVERIFY(editor_->isLoading());
  QTest::keyClicks(editor_.data(), "typed");
  QCOMPARE(editor_->text(), older);
  editor_->setText(text);

  QVERIFY(loaded.wait(10000));
  QVERIFY(!editor_->isLoading());
  QCOMPARE(loaded.size(), 1);
  QCOMPARE(editor_->text(), text);
  const QByteArray bytes = text.toUtf8();
  QCOMPARE(editor_->SendScintilla(Sci::SCI_GETLENGTH), long(bytes.size()));
  QCOMPARE(QString::fromStdString(editor_->utf8Reader()()), text);
  QCOMPARE(editor_->lines(), int(text.count(QLatin1Char('\n'))) + 1);
  QVERIFY(!editor_->isUndoAvailable());
  QCOMPARE(editor_->text(int(editor_->lines()) - 2), QString(40000, QChar(0x540d)) + "\n");

  // The first section folds away down to the blank line before the next.
  const int header = 503;
  QCOMPARE(editor_->text(header), QStringLiteral("# section 500 — 区\n"));
  editor_->SendScintilla(Sci::SCI_COLOURISE, 0UL,
                         editor_->SendScintilla(Sci::SCI_POSITIONFROMLINE, 1200UL));
  editor_->foldLine(header);
  const auto visible = [this](int line) {
    return editor_->SendScintilla(Sci::SCI_GETLINEVISIBLE, line) != 0;
  };
  QCOMPARE((QList<bool>{visible(header), visible(header + 1), visible(header + 499),
                        visible(header + 500), visible(header + 501)}),
           (QList<bool>{true, false, false, true, true}));
  editor_->foldLine(header);
  QVERIFY(visible(header + 1));

  // Typed into at the end and taken back: the loaded text again.
  QSignalSpy edited(editor_.data(), &CodeEditor::edited);
  editor_->SendScintilla(Sci::SCI_DOCUMENTEND);
  QTest::keyClicks(editor_.data(), "x");
  QCOMPARE(edited.size(), 1);
  QCOMPARE(editor_->text(), text + "x");
  editor_->undo();
  QCOMPARE(editor_->text(), text);
}

// A read-only text (a remote entry's) of this length is put together on a worker and handed to
// the editor whole: it reads the same throughout, ends up whole and styled, and one that is
// superseded while it comes in never shows.
void CodeEditorTest::aLongReadOnlyTextIsPutTogetherAwayFromTheWindow() {
  const QString text = numberedLines(200000) + QStringLiteral("# ünïcødé 名前\n");
  QSignalSpy loaded(editor_.data(), &CodeEditor::textLoaded);
  editor_->setText(QStringLiteral("0.0.0.0 old\n"));
  editor_->setReadOnly(true);
  editor_->setText(text);
  QVERIFY(editor_->isLoading());
  QCOMPARE(editor_->text(), text);
  QCOMPARE(QString::fromStdString(editor_->utf8()), text);
  QVERIFY(loaded.wait(10000));
  QVERIFY(!editor_->isLoading());
  QCOMPARE(editor_->lines(), 200002);
  QCOMPARE(editor_->text(), text);
  QCOMPARE(QString::fromStdString(editor_->utf8Reader()()), text);
  QVERIFY(editor_->isReadOnly());
  QVERIFY(!editor_->isUndoAvailable());
  // The document the editor took is UTF-8, as every other text it holds.
  const long last = editor_->lines() - 2;
  QCOMPARE(editor_->text(static_cast<int>(last)), QStringLiteral("# ünïcødé 名前\n"));
  QTest::keyClicks(editor_.data(), "typed");
  QCOMPARE(editor_->text(), text);

  // Once writable, the text takes typing as any other.
  QSignalSpy edited(editor_.data(), &CodeEditor::edited);
  editor_->setReadOnly(false);
  editor_->setCursorPosition(0, 0);
  QTest::keyClicks(editor_.data(), "x");
  QCOMPARE(edited.size(), 1);
  QCOMPARE(editor_->text(), "x" + text);
  editor_->undo();
  QCOMPARE(editor_->text(), text);

  // Superseded while it comes in: only the newer text ends up there.
  editor_->setReadOnly(true);
  editor_->setText(text + QStringLiteral("0.0.0.0 one more\n"));
  editor_->setText(QStringLiteral("0.0.0.0 a\n"));
  QVERIFY(!editor_->isLoading());
  QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
  QCoreApplication::processEvents();
  QCOMPARE(editor_->text(), QStringLiteral("0.0.0.0 a\n"));
}

QTEST_MAIN(CodeEditorTest)
#include "code_editor_test.moc"
