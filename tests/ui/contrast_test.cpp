// Every text colour of both palettes against what it is drawn on: 4.5:1 at least (WCAG AA), and
// the window really draws with those colours.
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "ui/look/fixed_colors.h"
#include "ui/look/readable_colors.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;

// Ties ui::contrastRatio to known ratios, then uses it to judge the colours ui::textPairs lists
// and those ui::readableOn returns. Each _data slot supplies rows for the slot of the same name,
// which Qt Test runs once per row. Only the last test starts the whole interface, and it compares
// the colours held by real widgets with what ui::readableColors computes from the window's current
// palette. The tests share no state.
class ContrastTest : public QObject {
  Q_OBJECT
 private slots:
  void theRatioIsWcags_data();
  void theRatioIsWcags();
  void everyTextColourReads_data();
  void everyTextColourReads();
  void aReadableColourKeepsItsHue();
  void theWindowDrawsWithTheReadableColours();
};

void ContrastTest::theRatioIsWcags_data() {
  QTest::addColumn<QColor>("text");
  QTest::addColumn<QColor>("background");
  QTest::addColumn<double>("ratio");
  // The two ends of the scale: (1 + 0.05) / (0 + 0.05) is 21, and a colour on itself is 1.
  QTest::addRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
  QTest::addRow("same") << QColor("#667eea") << QColor("#667eea") << 1.0;
  // The colours the window had: the dark help text, the notes, the help tip.
  QTest::addRow("#333 on dark") << QColor("#333333") << QColor("#141414") << 1.46;
  QTest::addRow("info on white") << QColor("#909399") << QColor(Qt::white) << 3.08;
  QTest::addRow("brand on white") << QColor("#667eea") << QColor(Qt::white) << 3.66;
  QTest::addRow("white on warning") << QColor(Qt::white) << QColor("#e6a23c") << 2.19;
  // Alpha 128 is about half, so red 0x30 (48) over white comes to about 151. The 2.90 belongs to
  // that mixed grey, not to the opaque colour.
  QTest::addRow("half text on white") << QColor(0x30, 0x31, 0x33, 128) << QColor(Qt::white) << 2.90;
}

void ContrastTest::theRatioIsWcags() {
  QFETCH(QColor, text);
  QFETCH(QColor, background);
  QFETCH(double, ratio);
  QVERIFY2(std::abs(ui::contrastRatio(text, background) - ratio) < 0.01,
           qPrintable(QString::number(ui::contrastRatio(text, background))));
  // The same either way round.
  if (text.alpha() == 255) {
    // Only for opaque text: translucent text is mixed with what lies behind it, so swapping the
    // two gives another pair of colours.
    QVERIFY(std::abs(ui::contrastRatio(background, text) - ratio) < 0.01);
  }
}

void ContrastTest::everyTextColourReads_data() {
  QTest::addColumn<bool>("dark");
  QTest::addColumn<QColor>("accent");
  for (const bool dark : {false, true}) {
    // The default accent, and presets that are light or dark themselves.
    for (const char* accent : {"#667eea", "#fee140", "#330867", "#43e97b"}) {
      QTest::addRow("%s %s", dark ? "dark" : "light", accent) << dark << QColor(accent);
    }
  }
}

void ContrastTest::everyTextColourReads() {
  QFETCH(bool, dark);
  QFETCH(QColor, accent);
  const ui::Palette palette = ui::Palette::forMode(dark, accent);
  const QList<ui::TextPair> pairs = ui::textPairs(palette);
  // An empty list would pass the loop below without checking anything.
  QVERIFY(pairs.size() >= 12);
  for (const ui::TextPair& pair : pairs) {
    const double ratio = ui::contrastRatio(pair.text, pair.background);
    // The limit comes with the pair, so pairs may ask for different ratios.
    QVERIFY2(ratio >= pair.ratio,
             qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                            .arg(pair.name, pair.text.name(), pair.background.name())
                            .arg(ratio, 0, 'f', 2)));
  }
}

void ContrastTest::aReadableColourKeepsItsHue() {
  const QColor white(Qt::white);
  // Already readable: unchanged.
  QCOMPARE(ui::readableOn(QColor("#303133"), white), QColor("#303133"));
  for (const QColor& color : {QColor("#909399"), QColor("#67c23a"), QColor("#667eea"),
                              QColor("#e6a23c"), QColor("#f56c6c")}) {
    const QColor readable = ui::readableOn(color, white);
    QVERIFY(ui::contrastRatio(readable, white) >= 4.5);
    // Only just: the nearest colour that reads, not any darker one.
    QVERIFY2(ui::contrastRatio(readable, white) < 4.7, qPrintable(readable.name()));
    // A near grey has no steady hue: #909399 has a saturation of about 11 out of 255, and rounding
    // its channels can turn the hue by many degrees.
    if (color.hslSaturation() > 20) {
      QVERIFY2(std::abs(readable.hslHue() - color.hslHue()) <= 2,
               qPrintable(color.name() + " -> " + readable.name()));
    }
  }
}

void ContrastTest::theWindowDrawsWithTheReadableColours() {
  UiHome home;
  home.seed({});
  home.setTheme("en-US", "dark", "#667eea");
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // The colours below are computed once from the current palette, so the dark one has to be in
  // place first.
  QTRY_VERIFY(ui.window.currentPalette().dark);
  const ui::ReadableColors readable = ui::readableColors(ui.window.currentPalette());
  auto* note = ui.window.findChild<QLabel*>(QStringLiteral("helpNote"));
  QVERIFY(note);
  // rgba() compares eight-bit channels and alpha, so a different colour spec inside QColor does
  // not count as a difference.
  QCOMPARE(note->palette().color(QPalette::WindowText).rgba(), readable.helpTip.rgba());
  QLabel* format = nullptr;
  for (QLabel* label : ui.window.helpBlock()->findChildren<QLabel*>()) {
    // This label is picked out by its word wrap, being any wrapping label of the help block except
    // the note.
    if (label != note && label->wordWrap()) format = label;
  }
  QVERIFY(format);
  QCOMPARE(format->palette().color(QPalette::WindowText).rgba(), readable.helpText.rgba());
  QVERIFY(ui::contrastRatio(readable.helpText, ui.window.currentPalette().background) >= 4.5);
  // A field's placeholder.
  ui.state.onOpenHostDialog(QStringLiteral("add"));
  auto* title = ui.window.findChild<QLineEdit*>(QStringLiteral("hostTitle"));
  QVERIFY(title);
  QCOMPARE(title->palette().color(QPalette::PlaceholderText).rgba(), readable.placeholder.rgba());
}

QTEST_MAIN(ContrastTest)
#include "contrast_test.moc"
