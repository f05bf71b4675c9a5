#include "settings_panel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app_state.h"
#include "form_widgets.h"
#include "i18n.h"

namespace zun::ui {

Setting::Setting(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      drawer_(new QWidget(this)),
      heading_(headingLabel(drawer_)),
      export_(footerButton(drawer_, false)),
      close_(footerButton(drawer_, true)) {
  setObjectName(QStringLiteral("settingPanel"));
  drawer_->setObjectName(QStringLiteral("drawer"));
  drawer_->setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(drawer_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(heading_);
  layout->addStretch(1);
  layout->addLayout(footer(export_, close_));
  connect(export_, &QPushButton::clicked, this, [this] { state_.onExportConfig(); });
  connect(close_, &QPushButton::clicked, this, [this] { onSetVisible(false); });
  parent->installEventFilter(this);
  retranslate();
  hide();
}

void Setting::onSetVisible(bool visible) {
  if (!visible) {
    hide();
    return;
  }
  setGeometry(parentWidget()->rect());
  drawer_->setGeometry(width() - 400, 0, 400, height());
  raise();
  show();
}

void Setting::setTheme(const Palette& palette) {
  palette_ = palette;
  update();
}

void Setting::retranslate() {
  heading_->setText(zt("系统设置"));
  export_->setText(zt("导出"));
  close_->setText(zt("关闭"));
}

void Setting::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath panel;
  panel.addRoundedRect(QRectF(rect()), 12, 12);
  painter.fillPath(panel, QColor(0, 0, 0, 128));
}

void Setting::mousePressEvent(QMouseEvent* event) {
  event->accept();
  onSetVisible(false);
}

bool Setting::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
    onSetVisible(true);
  }
  return QWidget::eventFilter(watched, event);
}

void Setting::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

}  // namespace zun::ui
