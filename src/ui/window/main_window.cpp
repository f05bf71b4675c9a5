#include "ui/window/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/editor/code_editor.h"
#include "ui/editor/editor_hints.h"
#include "ui/editor/find_bar.h"
#include "ui/editor/remote_bar.h"
#include "ui/editor/system_bar.h"
#include "ui/list/backup_list.h"
#include "ui/list/context_menu.h"
#include "ui/list/entry_filter.h"
#include "ui/list/sidebar.h"
#include "ui/look/focus_ring.h"
#include "ui/look/icons.h"
#include "ui/look/readable_colors.h"
#include "ui/look/style_sheet.h"
#include "ui/look/system_theme.h"
#include "ui/overlays/confirm_delete_box.h"
#include "ui/overlays/confirm_reset_box.h"
#include "ui/overlays/handler_host_dialog.h"
#include "ui/overlays/import_dialog.h"
#include "ui/overlays/name_check_box.h"
#include "ui/overlays/permission_dialog.h"
#include "ui/overlays/preview_box.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui/overlays/switch_off_offer_box.h"
#include "ui/state/app_state.h"
#include "ui/state/error_text.h"
#include "ui/state/hosts_hints.h"
#include "ui/state/i18n.h"
#include "ui/widgets/loading_screen.h"
#include "ui/widgets/toast.h"
#include "ui/window/accessibility.h"
#include "ui/window/header.h"
#include "ui/window/part_navigator.h"
#include "ui/window/system_grab.h"
#include "ui/window/window_actions.h"

namespace zun::ui {
namespace {

constexpr int kGrip = 4;

}  // namespace

ResizeGrip::ResizeGrip(Qt::Edges edges, QWidget* parent) : QWidget(parent), edges_(edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    const bool main =
        edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
    setCursor(main ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
  } else {
    setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
  }
}

void ResizeGrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && startSystemResize(this, edges_)) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

MainWindow::MainWindow(AppState& state, SystemThemeWatcher* watcher, QWidget* parent, Build build)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      state_(state),
      theme_(
          new ThemeController(state, watcher ? watcher : SystemThemeWatcher::create(this), this)),
      actions_(new WindowActions(state, this, [this] { return overlayOpen(); })),
      // A newly made overlay wears the palette, below the grips and the loading screen.
      overlays_([this]() -> const Palette& { return palette_; }, [this] { placeGrips(); }) {
  installAccessibility();
  using Input = OverlayRegistry::Input;
  overlays_.add<ContextMenu>(Input::Floating, [this] {
    return new ContextMenu(state_, actions_->placed(WindowActions::ContextItem), this);
  });
  overlays_.add<ToastHost>(Input::Floating, [this] {
    auto* host = new ToastHost(this);
    // Over the text, under the header and the bar above the text: a toast hides no title,
    // address or field. Over a dialog or the drawer, at the window's top.
    host->setPlace([this, host] {
      QWidget* text = editor();
      if (overlays_.modalOpen() || !text || !text->isVisible()) {
        return QPoint(host->width() / 2, 16);
      }
      const QRect area(text->mapTo(this, QPoint(0, 0)), text->size());
      return QPoint(area.center().x(), area.top() + 12);
    });
    return host;
  });
  overlays_.add<HandlerHostDialog>(Input::Modal,
                                   [this] { return new HandlerHostDialog(state_, this); });
  overlays_.add<PermissionDialog>(Input::Modal,
                                  [this] { return new PermissionDialog(state_, this); });
  overlays_.add<ConfirmDeleteBox>(Input::Modal,
                                  [this] { return new ConfirmDeleteBox(state_, this); });
  overlays_.add<SwitchOffOfferBox>(Input::Modal,
                                   [this] { return new SwitchOffOfferBox(state_, this); });
  overlays_.add<Setting>(Input::Modal, [this] {
    auto* setting = new Setting(state_, this);
    connect(setting, &Setting::resetRequested, this,
            [this] { confirmResetBox()->ask([this] { this->setting()->onResetConfig(); }); });
    return setting;
  });
  overlays_.add<ConfirmResetBox>(Input::Modal, [this] { return new ConfirmResetBox(this); });
  overlays_.add<BackupList>(Input::Floating, [this] { return new BackupList(state_, this); });
  overlays_.add<PreviewBox>(Input::Modal, [this] { return new PreviewBox(state_, this); });
  overlays_.add<NameCheckBox>(Input::Modal, [this] { return new NameCheckBox(state_, this); });
  overlays_.add<ImportDialog>(Input::Modal, [this] { return new ImportDialog(state_, this); });

  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("ZUN"));
  setAttribute(Qt::WA_TranslucentBackground);
  resize(startSize());
  setAcceptDrops(true);

  for (Qt::Edges edges :
       {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
        Qt::Edges(Qt::BottomEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
        Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge}) {
    grips_.append(new ResizeGrip(edges, this));
  }
  loading_ = new LoadingScreen(this);
  // Covering the whole window, the loading screen is painted where the window is not: its first
  // frame starts the interface, built once that frame is out.
  connect(loading_, &LoadingScreen::firstPaint, this, &MainWindow::buildAfterThisFrame);

  connect(theme_, &ThemeController::paletteChanged, this, &MainWindow::applyPalette);
  connect(theme_, &ThemeController::systemDarkChanged, this, [this](bool dark) {
    if (loading_) loading_->setDark(dark);
  });
  bound_.setSingleShot(true);
  connect(&bound_, &QTimer::timeout, this, &MainWindow::finishLoading);

  // Before any settings arrive: the built-in defaults and the system's light or dark.
  loading_->setDark(theme_->systemDark());
  theme_->applyDefaults();
  placeGrips();
  if (build == Build::Now) {
    buildInterface();
  } else {
    // A window that is never painted (started minimised, say) still gets its interface.
    QTimer::singleShot(1000, this, &MainWindow::buildInterface);
  }
}

void MainWindow::buildInterface() {
  if (built_) return;
  built_ = true;
  theme_->startWatching();
  header_ = new Header(state_, *actions_, this);
  sidebar_ = new Sidebar(state_, this);
  editor_ = new CodeEditor(this);
  help_ = new QWidget(this);
  helpTitle_ = new QLabel(help_);
  helpFormat_ = new QLabel(help_);
  helpNote_ = new QLabel(help_);

  help_->setObjectName(QStringLiteral("helpBlock"));
  help_->setAttribute(Qt::WA_StyledBackground);
  helpNote_->setObjectName(QStringLiteral("helpNote"));
  helpFormat_->setWordWrap(true);
  helpNote_->setWordWrap(true);
  QFont bold = helpTitle_->font();
  bold.setBold(true);
  helpTitle_->setFont(bold);
  auto* helpLayout = new QVBoxLayout(help_);
  helpLayout->setContentsMargins(10, 10, 10, 10);
  helpLayout->setSpacing(0);
  helpLayout->addWidget(helpTitle_);
  helpLayout->addWidget(helpFormat_);
  helpLayout->addSpacing(8);
  helpLayout->addWidget(helpNote_);

  auto* mainArea = new QVBoxLayout;
  mainArea->setContentsMargins(0, 0, 0, 0);
  mainArea->setSpacing(0);
  systemBar_ = new SystemBar(
      state_, [this] { return backupList(); }, this);
  mainArea->addWidget(systemBar_);
  remoteBar_ = new RemoteBar(state_, this);
  mainArea->addWidget(remoteBar_);
  mainArea->addWidget(editor_, 1);
  mainArea->addWidget(help_);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(sidebar_);
  body->addLayout(mainArea, 1);
  auto* layout = new QVBoxLayout(this);
  // One pixel inside the panel's outline.
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(header_);
  layout->addLayout(body, 1);

  state_.setEditorText({[editor = editor_] { return editor->utf8Reader(); },
                        [editor = editor_] { return editor->text(); }});
  connect(editor_, &CodeEditor::edited, &state_, &AppState::onEditorEdited);
  connect(editor_, &CodeEditor::edited, sidebar_->filter(), &EntryFilter::contentEdited);
  // Enter in the filter selects the first entry found (the list does that first) and shows the
  // first match in its text.
  connect(sidebar_->filter(), &EntryFilter::accepted, this, [this] {
    const QString needle = sidebar_->filter()->field()->text().trimmed();
    if (needle.isEmpty()) return;
    auto showMatch = [this, needle] {
      editor_->findFirst(needle, false, false, false, false, true, 0, 0);
    };
    if (editor_->isLoading()) {
      connect(editor_, &CodeEditor::textLoaded, this, showMatch, Qt::SingleShotConnection);
    } else {
      showMatch();
    }
  });
  // Ctrl+F finds in the editor when the editor (or its find bar) has the keys, and filters the
  // entry list otherwise.
  findBar_ = new FindBar(editor_);
  actions_->setRun(WindowActions::Find, [this] {
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == editor_ || editor_->isAncestorOf(focus))) {
      findBar_->open();
    } else {
      sidebar_->filter()->open();
    }
  });
  // Ctrl+Tab and F6 go round the window's parts in the order they are shown.
  auto* parts = new PartNavigator(this, [this] { return overlayOpen(); });
  parts->addPart({header_, {}});
  parts->addPart({sidebar_, [this] { return sidebar_->keyTarget(); }});
  parts->addPart({systemBar_, {}});
  parts->addPart({remoteBar_, {}});
  parts->addPart({editor_, [this]() -> QWidget* { return editor_; }});
  actions_->setRun(WindowActions::PreviousEntry, [this] { sidebar_->moveSelection(-1); });
  actions_->setRun(WindowActions::NextEntry, [this] { sidebar_->moveSelection(1); });
  actions_->setRun(WindowActions::Preview, [this] { overlays_.get<PreviewBox>()->openPreview(); });
  connect(systemBar_->previewButton(), &QPushButton::clicked,
          actions_->action(WindowActions::Preview), &QAction::trigger);
  connect(editor_, &CodeEditor::nameCheckRequested, &state_, &AppState::onOpenNameCheck);
  connect(&state_, &AppState::nameCheckRequested, this,
          [this](const QString& name) { overlays_.get<NameCheckBox>()->check(name); });
  connect(&state_, &AppState::editorContentReplaced, this,
          [this] { editor_->setText(state_.editorContent()); });
  // The marks of hints on the shown text; they follow what is typed.
  editorHints_ = new EditorHints(*editor_, state_, state_.hints(), this);
  connect(editor_, &CodeEditor::edited, &state_.hints(), &HostsHints::onTyped);
  // The editor takes input only for a selected entry: the system hosts text is read-only, and
  // with nothing selected what was typed would go nowhere.
  // The active id falls back to the system hosts item exactly then. A remote entry's text is
  // what its address gives.
  auto editable = [this] {
    const bool system = state_.getActiveMenuId() == AppState::ROOT_ID;
    editor_->setReadOnly(system || isRemoteItem(state_.getActiveMenuItem()));
    // Named after what it shows; the system hosts item keeps its Chinese name.
    editor_->setAccessibleName(system ? QStringLiteral("系统配置")
                                      : state_.getActiveMenuItem().name);
  };
  connect(&state_, &AppState::menuIdChanged, this, editable);
  // Another entry's steps are not this one's, even where the two texts are the same.
  connect(&state_, &AppState::menuIdChanged, editor_, &CodeEditor::startHistory);
  connect(&state_, &AppState::treeDataChanged, this, editable);
  connect(&state_, &AppState::codeThemeChanged, this,
          [this] { editor_->setDarkTheme(state_.codeTheme() == QLatin1String("dark")); });
  connect(&state_, &AppState::sysConfigChanged, this, &MainWindow::applySettings);
  // A message that comes while the loading screen still covers the window waits for it to go.
  const auto toast = [this](ToastHost::Kind kind, const QString& text) {
    if (!loading_ || !filterInstalled_) {
      toasts()->showToast(kind, text);
      return;
    }
    connect(
        this, &MainWindow::ready, this, [this, kind, text] { toasts()->showToast(kind, text); },
        Qt::SingleShotConnection);
  };
  // The command layer's own phrases in the interface language.
  connect(&state_, &AppState::errorToast, this,
          [toast](const QString& text) { toast(ToastHost::Kind::Error, shownError(text)); });
  connect(&state_, &AppState::successToast, this,
          [toast](const QString& text) { toast(ToastHost::Kind::Success, text); });
  connect(&state_.hints(), &HostsHints::ownNamesLost, this, [toast](const QStringList& names) {
    toast(ToastHost::Kind::Warning, lostNamesText(names));
  });
  connect(&state_, &AppState::permissionDialogRequested, this,
          [this] { permissionDialog()->onSetVisible(true); });
  connect(&state_, &AppState::hostDialogRequested, this,
          [this](const HostDialogOptions& options) { hostDialog()->onSetVisible(true, options); });
  connect(&state_, &AppState::settingRequested, this, [this] { setting()->onSetVisible(true); });
  connect(&state_, &AppState::importRequested, this,
          [this](const QStringList& paths) { importDialog()->openFiles(paths); });
  connect(&state_, &AppState::deleteConfirmationRequested, this,
          [this](const EntryItem& item) { confirmDeleteBox()->ask(item); });
  connect(&state_, &AppState::switchOffOffered, this, [this](const QList<EntryItem>& entries) {
    overlays_.get<SwitchOffOfferBox>()->ask(entries);
  });
  connect(&state_, &AppState::contextMenuChanged, this, [this] {
    if (state_.contextMenuVisible()) contextMenu();
  });

  // Until the settings arrive: English texts.
  applyInterfaceLanguage(QStringLiteral("en-US"));
  themeInterface();
  editor_->setDarkTheme(state_.codeTheme() == QLatin1String("dark"));
  editable();
  retranslate();
  placeGrips();
  emit built();
  if (startBoundMs_ >= 0) start(startBoundMs_);
}

MainWindow::~MainWindow() {
  if (filterInstalled_) qApp->removeEventFilter(this);
  // The editor goes with the window; what was typed into it stays with the state.
  state_.setEditorText({});
}

ContextMenu* MainWindow::contextMenu() {
  return overlays_.get<ContextMenu>();
}
ToastHost* MainWindow::toasts() {
  return overlays_.get<ToastHost>();
}
HandlerHostDialog* MainWindow::hostDialog() {
  return overlays_.get<HandlerHostDialog>();
}
PermissionDialog* MainWindow::permissionDialog() {
  return overlays_.get<PermissionDialog>();
}
ConfirmDeleteBox* MainWindow::confirmDeleteBox() {
  return overlays_.get<ConfirmDeleteBox>();
}
ConfirmResetBox* MainWindow::confirmResetBox() {
  return overlays_.get<ConfirmResetBox>();
}
Setting* MainWindow::setting() {
  return overlays_.get<Setting>();
}
BackupList* MainWindow::backupList() {
  return overlays_.get<BackupList>();
}
ImportDialog* MainWindow::importDialog() {
  return overlays_.get<ImportDialog>();
}

bool MainWindow::overlayOpen() const {
  return overlays_.modalOpen() || (loading_ && loading_->isVisible());
}

void MainWindow::start(int boundMs) {
  if (!built_) {
    startBoundMs_ = boundMs;
    return;
  }
  startBoundMs_ = -1;
  qApp->installEventFilter(this);
  filterInstalled_ = true;
  state_.startLoading([this] { finishLoading(); });
  bound_.start(boundMs);
}

void MainWindow::finishLoading() {
  if (loadingFinished_) return;
  loadingFinished_ = true;
  bound_.stop();
  // Render once with what has arrived, then let the loading screen go.
  update();
  QTimer::singleShot(200, this, [this] {
    if (!loading_) return;
    connect(loading_, &LoadingScreen::removed, this, [this] {
      loading_.clear();
      emit ready();
    });
    loading_->dismiss();
  });
}

// Every load of the settings: theme, accent and language together.
void MainWindow::applySettings() {
  theme_->initThemeConfig();
  applyInterfaceLanguage(QString::fromStdString(state_.sysConfig().theme.language));
}

void MainWindow::applyPalette(const Palette& palette) {
  // Settings that come back unchanged restyle nothing: a style sheet set again polishes every
  // widget anew.
  if (themed_ && palette == palette_) return;
  palette_ = palette;
  themed_ = false;
  if (built_) themeInterface();
  update();
}

void MainWindow::themeInterface() {
  const Palette& palette = palette_;
  setFocusRingColor(palette.accent);
  placeholder_ = readableColors(palette).placeholder;
  setStyleSheet(windowStyleSheet(palette));
  header_->setTheme(palette);
  sidebar_->setTheme(palette);
  findBar_->setTheme(palette);
  systemBar_->setTheme(palette);
  remoteBar_->setTheme(palette);
  actions_->setTheme(palette);
  overlays_.setTheme(palette);
  editorHints_->setColor(palette.warning);
  themed_ = true;
}

void MainWindow::retranslate() {
  actions_->retranslate();
  if (!built_) return;
  helpTitle_->setText(zt("格式说明"));
  helpFormat_->setText(
      zt("每行一个条目，格式为：IP地址 域名 [域名2 ...]。以 # 开头的行是注释，会被忽略"));
  helpNote_->setText(QStringLiteral(" \U0001F4A1 ") +
                     zt("保存时需要管理员权限，系统可能会提示输入密码"));
}

void MainWindow::placeGrips() {
  const int w = width();
  const int h = height();
  const int corner = 2 * kGrip;
  for (ResizeGrip* grip : grips_) {
    const Qt::Edges e = grip->edges();
    QRect r;
    if (e == Qt::LeftEdge) r = QRect(0, corner, kGrip, h - 2 * corner);
    if (e == Qt::RightEdge) r = QRect(w - kGrip, corner, kGrip, h - 2 * corner);
    if (e == Qt::TopEdge) r = QRect(corner, 0, w - 2 * corner, kGrip);
    if (e == Qt::BottomEdge) r = QRect(corner, h - kGrip, w - 2 * corner, kGrip);
    if (e == (Qt::TopEdge | Qt::LeftEdge)) r = QRect(0, 0, corner, corner);
    if (e == (Qt::TopEdge | Qt::RightEdge)) r = QRect(w - corner, 0, corner, corner);
    if (e == (Qt::BottomEdge | Qt::LeftEdge)) r = QRect(0, h - corner, corner, corner);
    if (e == (Qt::BottomEdge | Qt::RightEdge)) r = QRect(w - corner, h - corner, corner, corner);
    grip->setGeometry(r);
    grip->setVisible(!isMaximized() && !isFullScreen());
    grip->raise();
  }
  if (loading_) loading_->raise();
}

void MainWindow::buildAfterThisFrame() {
  if (built_ || buildQueued_) return;
  buildQueued_ = true;
  QMetaObject::invokeMethod(this, &MainWindow::buildInterface, Qt::QueuedConnection);
}

void MainWindow::paintEvent(QPaintEvent*) {
  // The first frame is out once this paint is flushed; the interface is built right after it.
  buildAfterThisFrame();
  // Nothing of the panel shows while the loading screen covers it.
  if (loading_ && loading_->covers()) return;
  QPainter painter(this);
  const int radius = windowCornerRadius(this);
  fillRoundedRect(painter, QRectF(rect()), radius, palette_.background);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(255, 255, 255, 26), 1));
  painter.setBrush(Qt::NoBrush);
  const qreal outline = std::max(0.0, radius - 0.5);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), outline, outline);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  state_.onCloseContextMenu();
  placeGrips();
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  if (event->type() == QEvent::WindowStateChange) {
    placeGrips();
    // The corners are square while the window fills the screen; the overlays follow.
    update();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->update();
  }
  QWidget::changeEvent(event);
}

// Window-wide: a click anywhere but in the context menu hides it, and only entry rows have a menu.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress && state_.contextMenuVisible()) {
    const auto* press = static_cast<QMouseEvent*>(event);
    const QPoint at = mapFromGlobal(press->globalPosition().toPoint());
    if (!contextMenu()->boxGeometry().contains(at)) state_.onCloseContextMenu();
  }
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish) {
    // The style sheet gives placeholders the text colour at half strength, which does not read;
    // they get a grey that does (no style sheet property sets it).
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)) {
      if (widget->palette().color(QPalette::PlaceholderText) != placeholder_) {
        QPalette colors = widget->palette();
        colors.setColor(QPalette::PlaceholderText, placeholder_);
        widget->setPalette(colors);
      }
    }
  }
  if (event->type() == QEvent::ContextMenu) {
    auto* row = qobject_cast<SidebarRow*>(widget);
    // The editors have a menu on a name.
    const bool inEditor = qobject_cast<CodeEditor*>(widget->parentWidget()) != nullptr;
    if (!inEditor && (!row || !row->toggle())) return true;
  }
  // Files dropped onto a widget that takes drops of its own (the editor takes text) are
  // imported as anywhere else in the window.
  if (widget != this && takeFileDrag(event)) return true;
  return QWidget::eventFilter(watched, event);
}

QStringList MainWindow::droppableFiles(const QMimeData* mime) const {
  // Not while the interface is missing or something holds the window's input.
  if (!built_ || overlayOpen() || !mime || !mime->hasUrls()) return {};
  QStringList files;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) files.append(url.toLocalFile());
  }
  return files;
}

bool MainWindow::takeFileDrag(QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  const QStringList files = droppableFiles(drop->mimeData());
  if (files.isEmpty()) return false;
  drop->acceptProposedAction();
  if (type == QEvent::Drop) state_.onImportFiles(files);
  return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!takeFileDrag(event)) event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!takeFileDrag(event)) event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (!takeFileDrag(event)) event->ignore();
}

void setupApplication() {
  QApplication::setApplicationName(QStringLiteral("ZUN"));
  QApplication::setApplicationDisplayName(QStringLiteral("ZUN"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
  QApplication::setOrganizationDomain(QStringLiteral("zun.app"));
  QApplication::setDesktopFileName(QStringLiteral("app.zun.ZUN"));
  QApplication::setWindowIcon(appIcon());
  installAccessibility();
  QFont font = QApplication::font();
  font.setPixelSize(14);
  QApplication::setFont(font);
}

}  // namespace zun::ui
