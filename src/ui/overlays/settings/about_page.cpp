/*
 * Lays out a fixed card of program information and animates its shadow under the pointer. The
 * constructor builds the widgets and ends with retranslate() for the translated texts, while the
 * icons stay empty until setTheme() draws them. Hover events on the card reach the page through an
 * event filter, which runs one animation forwards or backwards; the animation's value from 0 to 1
 * drives blur, offset and opacity together.
 */
#include "ui/overlays/settings/about_page.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/look/fixed_colors.h"
#include "ui/look/icons.h"
#include "ui/state/i18n.h"
#include "ui/widgets/form_widgets.h"

namespace zun::ui {
namespace {

// Shown in both the version row and the footer credit, so the two cannot differ.
const QString kVersion = QStringLiteral("v1.0.0");

}  // namespace

AboutPage::AboutPage(QWidget* parent) : QWidget(parent) {
  aboutCard_ = new QWidget(this);
  aboutCard_->setObjectName(QStringLiteral("aboutCard"));
  aboutCard_->setAttribute(Qt::WA_StyledBackground);
  // Makes Qt send the HoverEnter and HoverLeave events that eventFilter() waits for; without it
  // the card would not rise.
  aboutCard_->setAttribute(Qt::WA_Hover);
  aboutCard_->setMaximumWidth(500);
  auto* shadow = new QGraphicsDropShadowEffect(aboutCard_);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 2);
  // These resting values equal the animation's at 0, where the alpha is 255 * 0.08 rounded to 20,
  // so the first frame of a rise does not jump.
  shadow->setColor(QColor(0, 0, 0, 20));
  aboutCard_->setGraphicsEffect(shadow);
  // The raised look under the pointer, eased in and out.
  auto* lift = new QVariantAnimation(aboutCard_);
  lift->setDuration(300);
  lift->setStartValue(0.0);
  lift->setEndValue(1.0);
  // From 0 to 1 the blur grows from 12 to 20, the offset from 2 to 4 and the alpha from 20 to 31.
  // The shadow is the context object, so the connection ends with it.
  connect(lift, &QVariantAnimation::valueChanged, shadow, [shadow](const QVariant& value) {
    const qreal t = value.toReal();
    shadow->setBlurRadius(12 + 8 * t);
    shadow->setOffset(0, 2 + 2 * t);
    shadow->setColor(QColor(0, 0, 0, qRound(255 * (0.08 + 0.04 * t))));
  });
  lift_ = lift;
  // The hover events go to the card and not to this page, so the page has to watch it.
  aboutCard_->installEventFilter(this);

  // Logo section.
  logo_ = new QLabel(aboutCard_);
  logo_->setObjectName(QStringLiteral("aboutLogo"));
  logo_->setFixedSize(80, 80);
  logo_->setAlignment(Qt::AlignCenter);
  auto* name = new QLabel(QStringLiteral("zun"), aboutCard_);
  QFont nameFont = pixelFont(font(), 32, QFont::Bold);
  nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  name->setFont(nameFont);
  name->setAlignment(Qt::AlignCenter);
  tagline_ = new QLabel(aboutCard_);
  tagline_->setObjectName(QStringLiteral("aboutTagline"));
  tagline_->setFont(pixelFont(font(), 14, QFont::Light));
  tagline_->setAlignment(Qt::AlignCenter);
  auto* logoSection = new QVBoxLayout;
  logoSection->setContentsMargins(20, 40, 20, 40);
  logoSection->setSpacing(0);
  logoSection->addWidget(logo_, 0, Qt::AlignHCenter);
  logoSection->addSpacing(20);
  logoSection->addWidget(name);
  logoSection->addSpacing(8);
  logoSection->addWidget(tagline_);

  // Information section: glyph, then label over value.
  QFont labelFont = pixelFont(font(), 12, QFont::Medium);
  labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  // Builds one row and returns its layout for the caller to add. The glyph's name is kept as a
  // property on its label, and setTheme() reads it back to draw the icon. `value` may be null, as
  // for the version, whose label holds title and value in one text; `gap` is then unused.
  auto infoRow = [&](const QString& glyph, QLabel* title, QWidget* value, int gap) {
    auto* icon = new QLabel(aboutCard_);
    icon->setFixedSize(20, 20);
    icon->setProperty("glyph", glyph);
    infoGlyphs_.append(icon);
    title->setFont(labelFont);
    auto* glyphColumn = new QVBoxLayout;
    // Two pixels down, to bring the glyph level with the title's text; the stretch below keeps it
    // at the top when the value runs over several lines.
    glyphColumn->setContentsMargins(0, 2, 0, 0);
    glyphColumn->addWidget(icon);
    glyphColumn->addStretch(1);
    auto* textColumn = new QVBoxLayout;
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(0);
    textColumn->addWidget(title);
    if (value) {
      textColumn->addSpacing(gap);
      textColumn->addWidget(value);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addLayout(glyphColumn);
    row->addLayout(textColumn, 1);
    return row;
  };
  introTitle_ = new QLabel(aboutCard_);
  intro_ = richLabel(aboutCard_);
  intro_->setObjectName(QStringLiteral("aboutIntro"));
  techTitle_ = new QLabel(aboutCard_);
  auto* tech = richLabel(aboutCard_);
  tech->setText(withLineHeight(QStringLiteral("Qt 6 + Qt Widgets + QScintilla"), 22));
  platformsTitle_ = new QLabel(aboutCard_);
  auto* platforms = new QWidget(aboutCard_);
  auto* tagRow = new QHBoxLayout(platforms);
  tagRow->setContentsMargins(0, 0, 0, 0);
  tagRow->setSpacing(8);
  for (const QString& platform :
       {QStringLiteral("Windows"), QStringLiteral("macOS"), QStringLiteral("Linux")}) {
    auto* tag = new QLabel(platform, platforms);
    tag->setObjectName(QStringLiteral("platformTag"));
    tagRow->addWidget(tag);
  }
  // Takes up the spare width, so the tags keep their own size at the left.
  tagRow->addStretch(1);
  version_ = new QLabel(aboutCard_);
  // retranslate() puts a styled span into this label, so the format is set and not left to
  // detection.
  version_->setTextFormat(Qt::RichText);
  auto* info = new QVBoxLayout;
  info->setContentsMargins(24, 30, 24, 30);
  info->setSpacing(24);
  info->addLayout(infoRow(QStringLiteral("info-circle"), introTitle_, intro_, 6));
  info->addLayout(infoRow(QStringLiteral("code"), techTitle_, tech, 6));
  info->addLayout(infoRow(QStringLiteral("globe"), platformsTitle_, platforms, 4));
  info->addLayout(infoRow(QStringLiteral("tag"), version_, nullptr, 0));

  // Footer section.
  aboutLine_ = separator(aboutCard_);
  auto* credit = new QLabel(QStringLiteral("© 2026 zun · ") + kVersion, aboutCard_);
  credit->setFont(pixelFont(font(), 12));
  credit->setAlignment(Qt::AlignCenter);
  auto* footerSection = new QVBoxLayout;
  footerSection->setContentsMargins(24, 20, 24, 20);
  footerSection->setSpacing(0);
  footerSection->addWidget(aboutLine_);
  footerSection->addSpacing(20);
  footerSection->addWidget(credit);

  auto* card = new QVBoxLayout(aboutCard_);
  card->setContentsMargins(0, 0, 0, 0);
  card->setSpacing(0);
  card->addLayout(logoSection);
  card->addLayout(info);
  card->addLayout(footerSection);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 15, 20, 20);
  // Centred, and as wide as the page allows up to its own maximum.
  auto* centred = new QHBoxLayout;
  centred->addStretch(0);
  centred->addWidget(aboutCard_, 1);
  centred->addStretch(0);
  layout->addLayout(centred);
  layout->addStretch(1);
  retranslate();
}

// The glyphs keep the program's own indigo; the style sheet colours the texts.
void AboutPage::setTheme(const Palette&) {
  // The pixmaps are made for the ratio of the screen at this moment, so they stay at that ratio
  // until the next call.
  const qreal ratio = devicePixelRatioF();
  logo_->setPixmap(iconPixmap(QStringLiteral("document"), kInfoGlyph, 40, ratio));
  for (QLabel* glyph : infoGlyphs_) {
    glyph->setPixmap(iconPixmap(glyph->property("glyph").toString(), kInfoGlyph, 20, ratio));
  }
}

// Covers only the translated texts; the name, the technology list, the platform tags and the
// credit are set once in the constructor. toUpper() changes nothing in scripts without case, such
// as Chinese.
void AboutPage::retranslate() {
  tagline_->setText(zt("Host 文件管理工具"));
  introTitle_->setText(zt("软件简介").toUpper());
  intro_->setText(
      withLineHeight(zt("zun 是一款用于管理 host 文件的软件，支持 Windows、Mac、Linux系统。"
                        "基于 Qt 6 Widgets 与 QScintilla 构建，可跨平台运行。"),
                     22));
  techTitle_->setText(zt("技术栈").toUpper());
  platformsTitle_->setText(zt("支持平台").toUpper());
  // Upper case comes before escaping, since the reverse would turn an entity such as &amp; into
  // &AMP;. arg() applies to the span alone, so a percent sign in the translated title would be
  // left as it is.
  version_->setText(zt("软件版本").toUpper().toHtmlEscaped() + QStringLiteral("： ") +
                    QStringLiteral("<span style=\"font-size:16px; font-weight:600; "
                                   "color:%1;\">%2</span>")
                        .arg(kInfoGlyph.name(), kVersion));
}

bool AboutPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == aboutCard_ &&
      (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)) {
    // Turning the direction of a running animation goes on from its present value: leaving 100 ms
    // into the rise takes 100 ms back down. A stopped one has to be started, and then begins at
    // the end that fits its direction.
    lift_->setDirection(event->type() == QEvent::HoverEnter ? QAbstractAnimation::Forward
                                                            : QAbstractAnimation::Backward);
    if (lift_->state() != QAbstractAnimation::Running) lift_->start();
  }
  // The hover event is only observed; the card still receives it.
  return QWidget::eventFilter(watched, event);
}

void AboutPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

}  // namespace zun::ui
