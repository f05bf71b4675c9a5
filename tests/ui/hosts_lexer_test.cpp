// The hosts highlighting: which class each piece of hosts text gets, how an open quote carries to
// the lines below, that only the lines asked for are styled, and the folding of comment blocks.
#include <Qsci/qsciscintilla.h>

#include <QtTest>
#include <utility>

#include "ui/editor/hosts_lexer.h"

using zun::ui::HostsLexer;

namespace {

// One piece of hosts text and the style each of its bytes should get. A row of classes_data() is a
// list of these whose texts, joined in order, form the whole document. The text is read up to its
// terminating zero, so a span cannot hold a zero byte.
struct Span {
  const char* text;
  int style;
};
using Spans = QList<Span>;

using Sci = QsciScintillaBase;

}  // namespace

// addColumn() and QFETCH carry the list through Qt's meta-type system. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Spans)

class HostsLexerTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init() and cleanup() around each test function, and around each data row of one,
  // so no styles, folds or theme carry over from one row to the next.
  void init();
  void cleanup();
  void classes_data();
  void classes();
  void openQuoteRestylesLinesBelow();
  void stylesOnlyTheLinesAskedFor();
  void commentLinesHeadFoldableBlocks();
  void colours_data();
  void colours();

 private:
  // "text:Style" per run of equal styles, the same shape for expected and actual styles.
  QStringList runs(const QByteArray& text, const QList<int>& styles) const;
  // Covers the half-open range from `from` to `to`, in byte positions. It reads styles already
  // stored and starts no styling, so colourise first.
  QList<int> stylesOf(int from, int to) const;
  void load(const QByteArray& text);

  // Lives for one test call: created in init(), deleted in cleanup().
  QsciScintilla* editor_ = nullptr;
  HostsLexer* lexer_ = nullptr;
};

void HostsLexerTest::init() {
  editor_ = new QsciScintilla;
  // In UTF-8 mode document positions count bytes, which matches the QByteArray indexes used in
  // runs() and classes().
  editor_->setUtf8(true);
  lexer_ = new HostsLexer(editor_);
  editor_->setLexer(lexer_);
}

void HostsLexerTest::cleanup() {
  // Only the editor is deleted here; lexer_ was constructed with it and is merely cleared, so it
  // must not be used after this point.
  delete editor_;
  editor_ = nullptr;
  lexer_ = nullptr;
}

void HostsLexerTest::load(const QByteArray& text) {
  // Clearing first lets one test load a second text, as commentLinesHeadFoldableBlocks() does.
  // Loading alone asks for no styling; the tests send SCI_COLOURISE themselves.
  editor_->SendScintilla(Sci::SCI_CLEARALL);
  editor_->SendScintilla(Sci::SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()),
                         text.constData());
}

QList<int> HostsLexerTest::stylesOf(int from, int to) const {
  QList<int> styles;
  for (int i = from; i < to; ++i) {
    styles.append(static_cast<int>(editor_->SendScintilla(Sci::SCI_GETSTYLEAT, i)));
  }
  return styles;
}

QStringList HostsLexerTest::runs(const QByteArray& text, const QList<int>& styles) const {
  QStringList out;
  for (qsizetype i = 0; i < text.size();) {
    qsizetype j = i;
    while (j < text.size() && styles.value(j) == styles.value(i)) ++j;
    // The cut is made at byte offsets, so a style change inside a multi-byte character would show
    // up as a garbled piece.
    QString piece = QString::fromUtf8(text.mid(i, j - i));
    // Line breaks are written out as escapes, which keeps them visible in a failure message.
    piece.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), "\\r");
    out << piece + QLatin1Char(':') + lexer_->description(styles.value(i));
    i = j;
  }
  return out;
}

void HostsLexerTest::classes_data() {
  QTest::addColumn<Spans>("spans");
  const int D = HostsLexer::Default, C = HostsLexer::Comment, Dir = HostsLexer::Directive,
            N = HostsLexer::Number, H = HostsLexer::HexNumber, Dl = HostsLexer::Delimiter,
            K = HostsLexer::Keyword, Cmd = HostsLexer::Command, S = HostsLexer::String,
            S1 = HostsLexer::SingleString, V = HostsLexer::Variable,
            P = HostsLexer::PositionalVariable, O = HostsLexer::Option;

  // A number takes in one dot with its digits, so an IPv4 address falls into number, delimiter,
  // number.
  QTest::addRow("address and host")
      << Spans{{"127.0", N}, {".", Dl}, {"0.1", N}, {" localhost", D}};
  QTest::addRow("trailing comment")
      << Spans{{"127.0", N}, {".", Dl}, {"0.1", N}, {" host ", D}, {"# note", C}};
  QTest::addRow("comment line") << Spans{{"# 0.0.0.0 ads.example", C}};
  QTest::addRow("host called top")
      << Spans{{"0.0", N}, {".", Dl}, {"0.0", N}, {" ", D}, {"top", Cmd}};
  // Splitting at dots comes before the keyword lookup: "in" is a keyword here although it is only
  // a label of a.in.example.
  QTest::addRow("keyword label inside a dotted name")
      << Spans{{"10.0", N}, {".", Dl}, {"0.1", N}, {" a", D},
               {".", Dl},   {"in", K}, {".", Dl},  {"example", D}};
  QTest::addRow("keyword in any case")
      << Spans{{"IF", K}, {" ", D}, {"Then", K}, {" ", D}, {"eXiT", K}, {" ", D}, {"LS", D}};
  // A dash binds a word together: "top" and "in" are special on their own, yet "top-in" stays
  // default, and the digits in "host-123" are no number.
  QTest::addRow("dashed host names are default as a whole")
      << Spans{{"0.0", N}, {".", Dl},
               {"0.0", N}, {" my-host", D},
               {".", Dl},  {"example top-in", D},
               {".", Dl},  {"xn--p1ai host-123", D}};
  QTest::addRow("letters glued to a number")
      << Spans{{"1", N}, {"password", D}, {".", Dl}, {"com", D}};
  QTest::addRow("double quotes across two lines")
      << Spans{{"echo", Cmd}, {" ", D}, {"\"first\nsecond\"", S}, {" ", D}, {"done", K}};
  // The first two spans share a style and merge in runs(); the line break inside the quotes
  // belongs to the string.
  QTest::addRow("single quotes across two lines")
      << Spans{{"'a # b\n", S1}, {"c'", S1}, {" ", D}, {"# after", C}};
  QTest::addRow("comment sign inside quotes")
      << Spans{{"set", K}, {" ", D}, {"\"#x\"", S}, {" ", D}, {"# y", C}};
  // Digits alone after the dollar make a positional variable, so "$12" is one but "$1a" is a named
  // one. "$#" is a variable and starts no comment, while "$%" is neither and joins the default
  // blank before it.
  QTest::addRow("positional and named variables") << Spans{
      {"$1", P}, {" ", D}, {"$12", P}, {" ", D}, {"$HOME", V}, {" ", D}, {"$1a", V}, {" ", D},
      {"$?", V}, {" ", D}, {"$@", V},  {" ", D}, {"$#", V},    {" ", D}, {"$0", P},  {" $%", D}};
  // A prefix without a hexadecimal digit after it falls back to the number 0 and a default "x".
  QTest::addRow("hexadecimal numbers")
      << Spans{{"0x1F", H}, {" ", D}, {"0X0a", H}, {" ", D}, {"0", N}, {"x", D}};
  // The dash needs a blank before it and a character of the option after it; alone between blanks
  // it is a delimiter.
  QTest::addRow("options after a blank")
      << Spans{{"ls", Cmd}, {" ", D},  {"-la", O}, {" ", D}, {"--all-files", O},
               {" ", D},    {"-", Dl}, {" ", D},   {"-1", O}};
  // The start of the text does not count as a blank, so "-f" there is a delimiter and default
  // text.
  QTest::addRow("dash without a blank before it")
      << Spans{{"-", Dl}, {"f x", D}, {"=-", Dl}, {"1", N}, {";", Dl}, {"y", D}, {"[]", Dl}};
  QTest::addRow("directive") << Spans{{"#!/bin/sh", Dir}};
  QTest::addRow("directive after text") << Spans{{"x ", D}, {"#! not a comment", Dir}};
  // The comment ends before the carriage return; both bytes of the line break are default.
  QTest::addRow("windows line breaks")
      << Spans{{"1.1", N},  {".", Dl},  {"1.1", N}, {" a ", D}, {"# x", C},
               {"\r\n", D}, {"2.2", N}, {".", Dl},  {"2.2", N}, {" b", D}};
  QTest::addRow("ipv6 address") << Spans{{"fe80::", D}, {"1", N}, {"%lo0 ", D}, {"stop", Cmd}};
}

void HostsLexerTest::classes() {
  QFETCH(Spans, spans);
  QByteArray text;
  QList<int> expected;
  // Spreads each span's style over its bytes, giving a list as long as the text that can be
  // compared with what stylesOf() reads.
  for (const Span& span : spans) {
    text += span.text;
    for (std::size_t i = 0; i < qstrlen(span.text); ++i) expected.append(span.style);
  }
  load(text);
  editor_->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
  QCOMPARE(runs(text, stylesOf(0, static_cast<int>(text.size()))), runs(text, expected));
}

void HostsLexerTest::openQuoteRestylesLinesBelow() {
  load("x\n0.0.0.0 a\n0.0.0.0 b\n");
  editor_->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
  // Position 12 is the first digit of the third line: two bytes for "x" and its line break, then
  // ten for the second line.
  QCOMPARE(editor_->SendScintilla(Sci::SCI_GETSTYLEAT, 12), long(HostsLexer::Number));

  editor_->SendScintilla(Sci::SCI_INSERTTEXT, 1UL, "\"");
  editor_->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
  // With the quote inserted at 1 the text is 23 bytes long, so this range runs from the quote to
  // the last line break.
  const QList<int> quoted = stylesOf(1, 23);
  QVERIFY2(std::all_of(quoted.begin(), quoted.end(),
                       [](int style) { return style == HostsLexer::String; }),
           "the quote stays open to the end");

  editor_->SendScintilla(Sci::SCI_DELETERANGE, 1UL, 1L);
  editor_->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
  QCOMPARE(editor_->SendScintilla(Sci::SCI_GETSTYLEAT, 12), long(HostsLexer::Number));
}

void HostsLexerTest::stylesOnlyTheLinesAskedFor() {
  QByteArray text;
  for (int i = 0; i < 20000; ++i) text += "0.0.0.0 host-" + QByteArray::number(i) + ".example\n";
  load(text);
  const auto lineStart = [this](int line) {
    return editor_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  };
  editor_->SendScintilla(Sci::SCI_COLOURISE, 0UL, lineStart(100) + 3);
  QCOMPARE(editor_->SendScintilla(Sci::SCI_GETENDSTYLED), lineStart(101));

  // Mark line 10 by hand: an edit further down must restyle from its own line, not from the top.
  lexer_->startStyling(static_cast<int>(lineStart(10)));
  editor_->SendScintilla(Sci::SCI_SETSTYLING, 2UL, static_cast<long>(HostsLexer::Keyword));
  lexer_->startStyling(static_cast<int>(lineStart(101)));
  editor_->SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(lineStart(50) + 2), "1");
  editor_->SendScintilla(Sci::SCI_COLOURISE, static_cast<unsigned long>(lineStart(50) + 2),
                         lineStart(50) + 5);
  QCOMPARE(editor_->SendScintilla(Sci::SCI_GETENDSTYLED), lineStart(51));
  QCOMPARE(editor_->SendScintilla(Sci::SCI_GETSTYLEAT, lineStart(50)), long(HostsLexer::Number));
  QCOMPARE(editor_->SendScintilla(Sci::SCI_GETSTYLEAT, lineStart(10)), long(HostsLexer::Keyword));
}

void HostsLexerTest::commentLinesHeadFoldableBlocks() {
  load("127.0.0.1 localhost\n# ads\n0.0.0.0 a\n\n0.0.0.0 b\n  # dev\n127.0.0.1 x\n");
  editor_->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
  const auto level = [this](int line) {
    return static_cast<int>(editor_->SendScintilla(Sci::SCI_GETFOLDLEVEL, line));
  };
  // A comment line is a header at base level, even when indented, and the lines under it sit one
  // level deeper.
  const int base = Sci::SC_FOLDLEVELBASE, header = base | Sci::SC_FOLDLEVELHEADERFLAG;
  // A blank line ends the block a comment heads: the lines after it belong to no comment.
  QCOMPARE((QList<int>{level(0), level(1), level(2), level(3), level(4), level(5), level(6)}),
           (QList<int>{base, header, base + 1, base, base, header, base + 1}));

  editor_->foldLine(1);
  const auto visible = [this](int line) {
    return editor_->SendScintilla(Sci::SCI_GETLINEVISIBLE, line) != 0;
  };
  QCOMPARE((QList<bool>{visible(0), visible(1), visible(2), visible(3), visible(4), visible(5)}),
           (QList<bool>{true, true, false, true, true, true}));
  // foldLine() toggles, so this second call opens the block again.
  editor_->foldLine(1);
  QVERIFY(visible(2) && visible(4));

  // A comment at the top of an entry folds its own paragraph, not the whole entry.
  load("# office\n10.0.0.1 a\n10.0.0.2 b\n\n10.0.0.3 c\n10.0.0.4 d\n");
  editor_->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
  editor_->foldLine(0);
  QCOMPARE((QList<bool>{visible(1), visible(2), visible(3), visible(4), visible(5)}),
           (QList<bool>{false, false, true, true, true}));
}

void HostsLexerTest::colours_data() {
  QTest::addColumn<int>("style");
  QTest::addColumn<QString>("light");
  QTest::addColumn<QString>("dark");
  QTest::addRow("default") << int(HostsLexer::Default) << "#333333"
                           << "#d4d4d4";
  QTest::addRow("comment") << int(HostsLexer::Comment) << "#529b2e"
                           << "#608B4E";
  QTest::addRow("directive") << int(HostsLexer::Directive) << "#e00000"
                             << "#DD6A6F";
  QTest::addRow("number") << int(HostsLexer::Number) << "#337ecc"
                          << "#B5CEA8";
  QTest::addRow("hexadecimal number") << int(HostsLexer::HexNumber) << "#3030c0"
                                      << "#5BB498";
  QTest::addRow("delimiter") << int(HostsLexer::Delimiter) << "#000000"
                             << "#DCDCDC";
  QTest::addRow("keyword") << int(HostsLexer::Keyword) << "#C586C0"
                           << "#569CD6";
  QTest::addRow("command") << int(HostsLexer::Command) << "#008080"
                           << "#3DC9B0";
  // Both kinds of string share their colours in either theme; only the style numbers checked in
  // classes() tell them apart.
  QTest::addRow("double-quoted string") << int(HostsLexer::String) << "#303133"
                                        << "#CE9178";
  QTest::addRow("single-quoted string") << int(HostsLexer::SingleString) << "#303133"
                                        << "#CE9178";
  QTest::addRow("variable") << int(HostsLexer::Variable) << "#001188"
                            << "#74B0DF";
  QTest::addRow("positional variable") << int(HostsLexer::PositionalVariable) << "#4864AA"
                                       << "#4864AA";
  QTest::addRow("option") << int(HostsLexer::Option) << "#FF0000"
                          << "#9CDCFE";
}

void HostsLexerTest::colours() {
  QFETCH(int, style);
  QFETCH(QString, light);
  QFETCH(QString, dark);
  // Both themes are set on the same lexer, so the second pass also shows that a switch from dark
  // to light reaches the editor.
  for (const bool isDark : {true, false}) {
    lexer_->setDark(isDark);
    const long bgr =
        editor_->SendScintilla(Sci::SCI_STYLEGETFORE, static_cast<unsigned long>(style));
    // Scintilla packs colours with red in the lowest byte: "#529b2e" comes back as 0x2e9b52.
    const QColor shown(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
    QCOMPARE(shown, QColor(isDark ? dark : light));
    QCOMPARE(lexer_->paper(style), QColor(isDark ? "#1e1e1e" : "#ffffff"));
  }
}

// The editor is a widget and needs a QApplication, which this macro's main() creates before
// running the tests.
QTEST_MAIN(HostsLexerTest)
#include "hosts_lexer_test.moc"
