#pragma once

#include <Qsci/qscilexercustom.h>

#include <QColor>
#include <QFont>
#include <QString>

namespace zun::ui {

// Shell-style highlighting tuned for hosts text, with the folding of comment-headed blocks. Styles
// only the lines the editor asks for, so a half-million-line block list costs no more per
// keystroke than a short one.
class HostsLexer : public QsciLexerCustom {
  Q_OBJECT
 public:
  enum Style {
    Default = 0,
    Comment,
    Directive,
    Number,
    HexNumber,
    Delimiter,
    Keyword,
    Command,
    String,        // double quotes
    SingleString,  // single quotes; its own style so an open quote can carry to the next line
    Variable,
    PositionalVariable,
    Option,
    StyleCount
  };

  explicit HostsLexer(QObject* parent = nullptr);

  const char* language() const override { return "Shell"; }
  QString description(int style) const override;
  QColor defaultColor(int style) const override;
  QColor defaultPaper(int style) const override;
  QFont defaultFont(int style) const override;
  void styleText(int start, int end) override;

  // Recolours every style for "custom-dark" or "custom-light".
  void setDark(bool dark);
  bool isDark() const { return dark_; }
  // The one font of every style.
  void setEditorFont(const QFont& font);

  static QColor colorOf(int style, bool dark);
  static QColor background(bool dark);

 private:
  bool dark_ = false;
  QFont font_;
};

}  // namespace zun::ui
