#include "ui/editor/hosts_lexer.h"

#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace zun::ui {

namespace {

using Sci = QsciScintillaBase;

constexpr std::array<std::string_view, 19> kKeywords = {
    "do",  "done", "elif", "else", "esac", "exit",  "export", "fi",    "fil",     "fin",
    "for", "if",   "in",   "set",  "then", "unset", "until",  "while", "function"};

// Sorted, for binary search. Common hosts labels such as "host", "test" or "local" stay out so
// ordinary names do not light up.
constexpr std::array<std::string_view, 72> kCommands = {
    "alias",    "apt",   "awk",     "basename", "bash",       "cat",   "cd",        "chmod",
    "chown",    "clear", "cp",      "crontab",  "curl",       "cut",   "date",      "dd",
    "df",       "diff",  "dig",     "dirname",  "du",         "echo",  "env",       "eval",
    "exec",     "find",  "git",     "grep",     "gzip",       "head",  "history",   "hostname",
    "ifconfig", "kill",  "killall", "less",     "ln",         "ls",    "man",       "mkdir",
    "more",     "mount", "mv",      "nano",     "netstat",    "nohup", "nslookup",  "ping",
    "printf",   "ps",    "pwd",     "rm",       "rmdir",      "rsync", "scp",       "sed",
    "sleep",    "sort",  "ssh",     "start",    "stop",       "sudo",  "systemctl", "tail",
    "tar",      "tee",   "top",     "touch",    "traceroute", "wget",  "which",     "xargs"};
static_assert(std::ranges::is_sorted(kCommands));

bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHexDigit(unsigned char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isAsciiWord(unsigned char c) {
  return isLetter(c) || isDigit(c) || c == '_';
}
// Bytes of non-ASCII characters join words, so "éls" is one word and never the command "ls".
bool isWordByte(unsigned char c) {
  return isAsciiWord(c) || c >= 0x80;
}
bool isBlank(unsigned char c) {
  return c == ' ' || c == '\t';
}
bool isDelimiter(unsigned char c) {
  return c != 0 && std::strchr("=><!~?&|+-*/^;.,()[]{}", c);
}
bool isSpecialParameter(unsigned char c) {
  return c != 0 && std::strchr("*#?-$!@", c);
}

// End of the word run at `i`, including dashed continuations such as "my-host" or "xn--p1ai".
int wordEnd(const char* s, int i, int m, bool* dashed) {
  while (i < m && isWordByte(s[i])) ++i;
  while (i < m && s[i] == '-') {
    int k = i;
    while (k < m && s[k] == '-') ++k;
    if (k == m || !isWordByte(s[k])) break;
    *dashed = true;
    i = k;
    while (i < m && isWordByte(s[i])) ++i;
  }
  return i;
}

HostsLexer::Style classifyWord(const char* s, int length) {
  if (!isLetter(s[0])) return HostsLexer::Default;
  const std::string_view word(s, static_cast<std::size_t>(length));
  if (std::binary_search(kCommands.begin(), kCommands.end(), word)) return HostsLexer::Command;
  if (length > 8) return HostsLexer::Default;
  char lower[8];
  for (int i = 0; i < length; ++i) {
    const unsigned char c = s[i];
    if (!isAsciiWord(c)) return HostsLexer::Default;
    lower[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  const std::string_view folded(lower, static_cast<std::size_t>(length));
  return std::find(kKeywords.begin(), kKeywords.end(), folded) != kKeywords.end()
             ? HostsLexer::Keyword
             : HostsLexer::Default;
}

char quoteStyle(char quote) {
  return quote == '"' ? HostsLexer::String : HostsLexer::SingleString;
}

// Styles one line of `n` bytes (its line break included) into `styles`. `quote` is the quote left
// open by the line before, or 0; returns the quote still open at the end of this line.
char lexLine(const char* s, int n, char quote, char* styles) {
  int m = n;
  while (m > 0 && (s[m - 1] == '\n' || s[m - 1] == '\r')) --m;
  auto fill = [styles](int from, int to, int style) {
    std::memset(styles + from, style, static_cast<std::size_t>(to - from));
  };

  int i = 0;
  if (quote) {
    const char* close =
        static_cast<const char*>(std::memchr(s, quote, static_cast<std::size_t>(m)));
    if (!close) {
      fill(0, n, quoteStyle(quote));
      return quote;
    }
    i = static_cast<int>(close - s) + 1;
    fill(0, i, quoteStyle(quote));
  }

  while (i < m) {
    const unsigned char c = s[i];
    int j = i + 1;
    int style = HostsLexer::Default;
    if (c == '"' || c == '\'') {
      const char* close =
          static_cast<const char*>(std::memchr(s + j, c, static_cast<std::size_t>(m - j)));
      if (!close) {
        fill(i, n, quoteStyle(static_cast<char>(c)));
        return static_cast<char>(c);
      }
      j = static_cast<int>(close - s) + 1;
      style = quoteStyle(static_cast<char>(c));
    } else if (c == '#') {
      style = j < m && s[j] == '!' ? HostsLexer::Directive : HostsLexer::Comment;
      j = m;
    } else if (c == '$') {
      if (j < m && isAsciiWord(s[j])) {
        bool digitsOnly = true;
        for (; j < m && isAsciiWord(s[j]); ++j) digitsOnly = digitsOnly && isDigit(s[j]);
        style = digitsOnly ? HostsLexer::PositionalVariable : HostsLexer::Variable;
      } else if (j < m && isSpecialParameter(s[j])) {
        ++j;
        style = HostsLexer::Variable;
      }
    } else if (isDigit(c)) {
      if (c == '0' && j + 1 < m && (s[j] == 'x' || s[j] == 'X') && isHexDigit(s[j + 1])) {
        j += 2;
        while (j < m && isHexDigit(s[j])) ++j;
        style = HostsLexer::HexNumber;
      } else {
        while (j < m && isDigit(s[j])) ++j;
        if (j + 1 < m && s[j] == '.' && isDigit(s[j + 1])) {
          j += 2;
          while (j < m && isDigit(s[j])) ++j;
        }
        style = HostsLexer::Number;
      }
      fill(i, j, style);
      i = j;
      // Letters glued to a number ("1password") are no word of their own.
      if (i < m && isWordByte(s[i])) {
        bool dashed = false;
        j = wordEnd(s, i, m, &dashed);
        fill(i, j, HostsLexer::Default);
        i = j;
      }
      continue;
    } else if (isWordByte(c)) {
      bool dashed = false;
      j = wordEnd(s, i, m, &dashed);
      style = dashed ? HostsLexer::Default : classifyWord(s + i, j - i);
    } else if (c == '-' && i > 0 && isBlank(s[i - 1])) {
      int k = j;
      while (k < m && s[k] == '-') ++k;
      if (k < m && isWordByte(s[k])) {
        bool dashed = false;
        j = wordEnd(s, k, m, &dashed);
        style = HostsLexer::Option;
      } else {
        j = k;
        while (j < m && isDelimiter(s[j])) ++j;
        style = HostsLexer::Delimiter;
      }
    } else if (isDelimiter(c)) {
      while (j < m && isDelimiter(s[j])) ++j;
      style = HostsLexer::Delimiter;
    }
    fill(i, j, style);
    i = j;
  }
  fill(m, n, HostsLexer::Default);
  return 0;
}

bool opensBlock(int level) {
  return (level & Sci::SC_FOLDLEVELHEADERFLAG) ||
         (level & Sci::SC_FOLDLEVELNUMBERMASK) > Sci::SC_FOLDLEVELBASE;
}

}  // namespace

HostsLexer::HostsLexer(QObject* parent) : QsciLexerCustom(parent) {}

QString HostsLexer::description(int style) const {
  switch (style) {
    case Default:
      return QStringLiteral("Default");
    case Comment:
      return QStringLiteral("Comment");
    case Directive:
      return QStringLiteral("Directive");
    case Number:
      return QStringLiteral("Number");
    case HexNumber:
      return QStringLiteral("Hexadecimal number");
    case Delimiter:
      return QStringLiteral("Delimiter");
    case Keyword:
      return QStringLiteral("Keyword");
    case Command:
      return QStringLiteral("Command name");
    case String:
      return QStringLiteral("Double-quoted string");
    case SingleString:
      return QStringLiteral("Single-quoted string");
    case Variable:
      return QStringLiteral("Variable");
    case PositionalVariable:
      return QStringLiteral("Positional variable");
    case Option:
      return QStringLiteral("Option");
    default:
      return QString();
  }
}

QColor HostsLexer::colorOf(int style, bool dark) {
  struct Pair {
    const char* light;
    const char* dark;
  };
  static constexpr std::array<Pair, StyleCount> kColors = {{
      {"#333333", "#d4d4d4"},  // Default
      {"#529b2e", "#608B4E"},  // Comment
      {"#e00000", "#DD6A6F"},  // Directive
      {"#337ecc", "#B5CEA8"},  // Number
      {"#3030c0", "#5BB498"},  // HexNumber
      {"#000000", "#DCDCDC"},  // Delimiter
      {"#C586C0", "#569CD6"},  // Keyword
      {"#008080", "#3DC9B0"},  // Command
      {"#303133", "#CE9178"},  // String
      {"#303133", "#CE9178"},  // SingleString
      {"#001188", "#74B0DF"},  // Variable
      {"#4864AA", "#4864AA"},  // PositionalVariable
      {"#FF0000", "#9CDCFE"},  // Option
  }};
  if (style < 0 || style >= StyleCount) style = Default;
  return QColor(QLatin1String(dark ? kColors[style].dark : kColors[style].light));
}

QColor HostsLexer::background(bool dark) {
  return dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xff, 0xff, 0xff);
}

QColor HostsLexer::defaultColor(int style) const {
  return colorOf(style, dark_);
}

QColor HostsLexer::defaultPaper(int) const {
  return background(dark_);
}

QFont HostsLexer::defaultFont(int) const {
  return font_;
}

void HostsLexer::setDark(bool dark) {
  dark_ = dark;
  setDefaultColor(colorOf(Default, dark));
  setDefaultPaper(background(dark));
  for (int style = 0; style < StyleCount; ++style) {
    setColor(colorOf(style, dark), style);
    setPaper(background(dark), style);
  }
}

void HostsLexer::setEditorFont(const QFont& font) {
  font_ = font;
  setDefaultFont(font);
  for (int style = 0; style < StyleCount; ++style) setFont(font, style);
}

void HostsLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed || end <= start) return;
  const long length = ed->SendScintilla(Sci::SCI_GETLENGTH);
  const long lineCount = ed->SendScintilla(Sci::SCI_GETLINECOUNT);
  const long firstLine = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<long>(start));
  const long lastLine = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<long>(end - 1));
  // Whole lines only: a line's styles depend on its beginning, its fold level on the line above.
  const long from = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, firstLine);
  const long to = lastLine + 1 < lineCount
                      ? ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, lastLine + 1)
                      : length;
  const int n = static_cast<int>(to - from);
  if (n <= 0) return;

  QByteArray text(n + 1, Qt::Uninitialized);
  ed->SendScintilla(Sci::SCI_GETTEXTRANGE, from, to, text.data());
  std::string styles(static_cast<std::size_t>(n), '\0');

  char quote = 0;
  if (from > 0) {
    const long before = ed->SendScintilla(Sci::SCI_GETSTYLEAT, from - 1);
    if (before == String) quote = '"';
    if (before == SingleString) quote = '\'';
  }
  int previousLevel =
      firstLine > 0 ? static_cast<int>(ed->SendScintilla(Sci::SCI_GETFOLDLEVEL, firstLine - 1))
                    : Sci::SC_FOLDLEVELBASE;

  // Each new fold level and style asks the editor to redraw the margin from that line down, and a
  // request made while it paints is an event of its own: jumping into a long text, or wrapping it
  // in the background, restyles hundreds of thousands of lines out of view. The editor is
  // redrawn once at the end instead, if the lines in view changed outside a paint; when it
  // paints, it styles before it draws.
  QWidget* view = ed->viewport();
  const bool painting = view->testAttribute(Qt::WA_WState_InPaintEvent);
  const bool blocked = view->testAttribute(Qt::WA_UpdatesDisabled);
  view->setAttribute(Qt::WA_UpdatesDisabled, true);

  const char* s = text.constData();
  long line = firstLine;
  for (int i = 0; i < n; ++line) {
    int j = i;
    while (j < n && s[j] != '\n' && s[j] != '\r') ++j;
    if (j < n && s[j] == '\r') ++j;
    if (j < n && s[j] == '\n') ++j;

    // A comment line heads the lines right under it, up to a blank line or the next comment
    // line: folding it hides its own paragraph, never the rest of the entry.
    int first = i;
    while (first < j && isBlank(s[first])) ++first;
    const bool header = !quote && first < j && s[first] == '#';
    const bool empty = !quote && (first == j || s[first] == '\r' || s[first] == '\n');
    const int level = header ? Sci::SC_FOLDLEVELBASE | Sci::SC_FOLDLEVELHEADERFLAG
                      : !empty && opensBlock(previousLevel) ? Sci::SC_FOLDLEVELBASE + 1
                                                            : Sci::SC_FOLDLEVELBASE;
    if (ed->SendScintilla(Sci::SCI_GETFOLDLEVEL, line) != level) {
      ed->SendScintilla(Sci::SCI_SETFOLDLEVEL, static_cast<unsigned long>(line),
                        static_cast<long>(level));
    }
    previousLevel = level;

    quote = lexLine(s + i, j - i, quote, styles.data() + i);
    i = j;
  }

  startStyling(static_cast<int>(from));
  ed->SendScintilla(Sci::SCI_SETSTYLINGEX, static_cast<uintptr_t>(n), styles.data());
  view->setAttribute(Qt::WA_UpdatesDisabled, blocked);
  if (painting || blocked) return;
  const long top = ed->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
  const long firstShown = ed->SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, top);
  const long lastShown = ed->SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE,
                                           top + ed->SendScintilla(Sci::SCI_LINESONSCREEN) + 1);
  // A line's fold box also depends on the level of the line above it.
  if (firstLine <= lastShown && lastLine + 1 >= firstShown) view->update();
}

}  // namespace zun::ui
