/*
 * Tells whether the desktop prefers dark colours and signals when that changes. The platform
 * watchers build on PaletteThemeWatcher, whose dark_ holds the answer and is changed after
 * construction only through set(). An application palette change leads to the virtual refresh(),
 * where each platform class chooses its source: the palette, the portal's last answer or the
 * registry. The portal is not contacted until start() is called.
 */
#include "ui/look/system_theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif
#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace zun::ui {
namespace {

// Compares the two colours instead of relying on a theme name; equal lightness counts as light.
bool paletteIsDark() {
  const QPalette palette = QGuiApplication::palette();
  return palette.color(QPalette::Window).lightness() <
         palette.color(QPalette::WindowText).lightness();
}

}  // namespace

// Reads the palette directly because a virtual refresh() called from here would not reach a
// derived class.
PaletteThemeWatcher::PaletteThemeWatcher(QObject* parent)
    : SystemThemeWatcher(parent), dark_(paletteIsDark()) {
  if (qApp) qApp->installEventFilter(this);
}

// The filter sits on the application and so sees events for other objects too, hence the check on
// `watched`. It passes the event on rather than consuming it.
bool PaletteThemeWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) refresh();
  return SystemThemeWatcher::eventFilter(watched, event);
}

void PaletteThemeWatcher::refresh() {
  set(paletteIsDark());
}

// Repeated palette events with the same outcome stay silent. dark_ is stored before the signal
// because listeners read prefersDark() in response.
void PaletteThemeWatcher::set(bool dark) {
  if (dark_ == dark) return;
  dark_ = dark;
  emit changed();
}

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
namespace {

constexpr auto kPortal = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kSettings = "org.freedesktop.portal.Settings";
constexpr auto kAppearance = "org.freedesktop.appearance";
constexpr auto kColorScheme = "color-scheme";

// The portal answers 1 for "prefer dark", 2 for "prefer light", 0 for no preference. The value may
// come wrapped in one or two variants.
std::optional<uint> schemeOf(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  // Keeps a value that is no number apart from a real 0, which means "no preference".
  bool ok = false;
  const uint scheme = value.toUInt(&ok);
  return ok ? std::optional<uint>(scheme) : std::nullopt;
}

// The desktop portal's colour scheme over the session bus, asked without blocking; the palette
// decides until the portal answers, and whenever it has no preference or does not exist.
class PortalThemeWatcher : public PaletteThemeWatcher {
  Q_OBJECT
 public:
  explicit PortalThemeWatcher(QObject* parent) : PaletteThemeWatcher(parent) {}

  void start() override {
    // A second subscription would deliver each change twice.
    if (started_) return;
    started_ = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus scheme_ stays 0 and the palette goes on deciding.
    if (!bus.isConnected()) return;
    // Subscribes before reading, so a change made while the read is under way is not missed. The
    // SLOT text must match the signature of settingChanged, as it is resolved at run time.
    bus.connect(QString::fromLatin1(kPortal), QString::fromLatin1(kPortalPath),
                QString::fromLatin1(kSettings), QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(
        QString::fromLatin1(kPortal), QString::fromLatin1(kPortalPath),
        QString::fromLatin1(kSettings), QStringLiteral("Read"));
    read << QString::fromLatin1(kAppearance) << QString::fromLatin1(kColorScheme);
    // Owned by this object, so a call still pending is dropped along with it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
      const QDBusPendingReply<QVariant> reply = *w;
      if (!reply.isError()) use(schemeOf(reply.value()));
      w->deleteLater();
    });
  }

 private slots:
  // The signal reports other settings as well; only the colour scheme matters here.
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group == QLatin1String(kAppearance) && key == QLatin1String(kColorScheme)) {
      use(schemeOf(value.variant()));
    }
  }

 protected:
  // Once the portal has stated a preference, palette changes must not override it.
  void refresh() override {
    if (scheme_ == 0) PaletteThemeWatcher::refresh();
  }

 private:
  void use(std::optional<uint> scheme) {
    // An unreadable value leaves the last known scheme in force.
    if (!scheme) return;
    scheme_ = *scheme;
    if (scheme_ == 0) {
      PaletteThemeWatcher::refresh();
    } else {
      set(scheme_ == 1);
    }
  }

  // 0 stands both for "no answer yet" and for "no preference"; the palette decides in either case.
  uint scheme_ = 0;
  bool started_ = false;
};

}  // namespace
#endif

#ifdef Q_OS_WIN
namespace {

// Windows keeps the choice in the registry; the palette change Qt sends when it moves is the cue.
class RegistryThemeWatcher : public PaletteThemeWatcher {
 public:
  // The base is complete by now, so this calls the override below and the registry value is in
  // place before anyone can connect.
  explicit RegistryThemeWatcher(QObject* parent) : PaletteThemeWatcher(parent) { refresh(); }

 protected:
  void refresh() override {
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // 0 means dark and other numbers light; if the value is absent, the palette decides.
    if (light.isValid()) {
      set(light.toInt() == 0);
    } else {
      PaletteThemeWatcher::refresh();
    }
  }
};

}  // namespace
#endif

// The watcher belongs to `parent`; with a null parent the caller has to delete it.
SystemThemeWatcher* SystemThemeWatcher::create(QObject* parent) {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
  return new PortalThemeWatcher(parent);
#elif defined(Q_OS_WIN)
  return new RegistryThemeWatcher(parent);
#else
  // On macOS the application palette follows the effective appearance.
  return new PaletteThemeWatcher(parent);
#endif
}

}  // namespace zun::ui

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
#include "system_theme.moc"
#endif
