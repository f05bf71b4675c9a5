#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <string_view>
#include <vector>

#include "core/config_members.h"
#include "ui/look/theme.h"
#include "ui/overlays/settings/about_page.h"
#include "ui/widgets/color_picker.h"
#include "ui/widgets/tab_strip.h"

namespace zun::ui {

class AppState;
class Switch;

// The settings drawer: slides in from the right over the dimmed window and edits the working
// copies of language and theme and the loaded settings record; only a save applies them. Each
// field is bound to one member of the record (see bindFields).
class Setting : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kThemeTab = QStringLiteral("ThemeConfig");
  static inline const QString kAdvancedTab = QStringLiteral("Advanced");
  static inline const QString kAboutTab = QStringLiteral("About");

  Setting(AppState& state, QWidget* parent);
  void onSetVisible(bool visible);
  void onSaveConfig();
  // Resets at once; the reset button asks first (resetRequested).
  void onResetConfig();
  void onExportConfig();
  // Asks for a file to import; once one is chosen the drawer closes for its preview.
  void onImportEntries();
  void setTheme(const Palette& palette);
  void retranslate();

  const QString& tabActive() const { return tabActive_; }
  const QStringList& tabList() const { return tabList_; }
  // Shows a tab as a click on its title would.
  void selectTab(const QString& key);
  bool saveLoading() const { return saveLoading_; }

  QWidget* drawer() const { return drawer_; }
  TabStrip* tabStrip() const { return tabs_; }
  QStackedWidget* pages() const { return pages_; }
  QWidget* footerBar() const { return footer_; }
  QLabel* heading() const { return heading_; }
  QPushButton* headerCloseButton() const { return headerClose_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* resetButton() const { return reset_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* saveButton() const { return save_; }
  QComboBox* languageBox() const { return language_; }
  QComboBox* themeBox() const { return theme_; }
  ColorPicker* colorPicker() const { return picker_; }
  ColorSwatch* colorSwatch() const { return swatch_; }
  QLabel* colorText() const { return colorText_; }
  Switch* removeDuplicatesSwitch() const { return removeDuplicates_; }
  QLineEdit* hostPathField() const { return hostPath_; }
  QLineEdit* dataPathField() const { return dataPath_; }
  QComboBox* exportTypeBox() const { return exportType_; }
  Switch* keepInTraySwitch() const { return keepInTray_; }
  QLineEdit* afterWriteField() const { return afterWrite_; }
  QLabel* introText() const { return about_->introText(); }

 signals:
  // The reset button was clicked: the window asks whether to reset, then calls onResetConfig.
  void resetRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildThemePage();
  QWidget* buildAdvancedPage();
  QWidget* buildAboutPage();
  // The field of "keep running in the tray": its switch, what it does and where it has no effect.
  QWidget* buildTrayField(QWidget* page);
  // Binds every field to its member of the settings record, in the record's order.
  void bindFields();
  // A field of the drawer bound to the member with `key`: `show` puts a value in the field without
  // reporting it as an edit; the field reports the user's edits through edit().
  const SettingMember& bind(std::string_view key, std::function<void(const SettingValue&)> show);
  void bind(std::string_view key, QComboBox* box);
  void bind(std::string_view key, Switch* toggle);
  void bind(std::string_view key, QLineEdit* field);
  void bind(std::string_view key, ColorPicker* picker);
  // The value being edited, and an edit of it: language and theme in the state's working copies,
  // every other member in the loaded record.
  SettingValue working(const SettingMember& member) const;
  void edit(const SettingMember& member, const SettingValue& value);
  void apply(const SettingMember& member, const SettingValue& value);
  void place();
  void refresh();
  void showColor(const QString& color);
  void setSaveLoading(bool loading);
  void updateFooter();
  void updateSpinner();

  struct Binding {
    const SettingMember* member;
    std::function<void(const SettingValue&)> show;
  };

  AppState& state_;
  Palette palette_;
  std::vector<Binding> bindings_;
  // What the user changed since the drawer opened, by member key: settings changed elsewhere
  // meanwhile are taken in, and only these go over them.
  std::vector<std::pair<const SettingMember*, SettingValue>> edited_;
  QString tabActive_ = kThemeTab;
  QStringList tabList_{kThemeTab, kAdvancedTab, kAboutTab};
  bool saveLoading_ = false;
  // The colour of the last loaded settings: a cleared colour saves as this one.
  QString loadedColor_;
  qreal progress_ = 0.0;  // 0 hidden .. 1 fully slid in
  QVariantAnimation slide_;
  QVariantAnimation spinner_;

  QWidget* drawer_;
  QLabel* heading_;
  QPushButton* headerClose_;
  TabStrip* tabs_;
  QStackedWidget* pages_;
  QWidget* footerLine_;
  QWidget* footer_;
  QPushButton* close_;
  QPushButton* reset_;
  QPushButton* export_;
  QPushButton* import_;
  QPushButton* save_;

  QLabel* languageLabel_ = nullptr;
  QComboBox* language_ = nullptr;
  QLabel* themeLabel_ = nullptr;
  QComboBox* theme_ = nullptr;
  QLabel* colorLabel_ = nullptr;
  ColorPicker* picker_ = nullptr;
  ColorSwatch* swatch_ = nullptr;
  QLabel* colorText_ = nullptr;

  QLabel* removeLabel_ = nullptr;
  Switch* removeDuplicates_ = nullptr;
  QLabel* removeNote_ = nullptr;
  QLabel* hostLabel_ = nullptr;
  QLineEdit* hostPath_ = nullptr;
  QLabel* dataLabel_ = nullptr;
  QLineEdit* dataPath_ = nullptr;
  QLabel* exportLabel_ = nullptr;
  QComboBox* exportType_ = nullptr;
  QLabel* trayLabel_ = nullptr;
  Switch* keepInTray_ = nullptr;
  QLabel* trayCaption_ = nullptr;
  QLabel* trayNote_ = nullptr;
  QLabel* afterWriteLabel_ = nullptr;
  QLineEdit* afterWrite_ = nullptr;
  QLabel* afterWriteNote_ = nullptr;
  QLabel* writeScopeLabel_ = nullptr;
  QComboBox* writeScope_ = nullptr;
  QLabel* writeScopeNote_ = nullptr;
  QLabel* elevationLabel_ = nullptr;
  QComboBox* elevation_ = nullptr;

  AboutPage* about_ = nullptr;
};

}  // namespace zun::ui
