/*
 * Lets the user tick category names to hide or lock them, and manages the parental PIN in a
 * settings card. CategoryListModel ties the rows to one stored list through a read and a write
 * callback, CategoryPicker decides by its filter which names the model shows, and CategoryDelegate
 * draws the rows and turns clicks and keys into setData(). A tick is stored at once, so closing a
 * dialog leaves nothing to save. ParentalSection asks for the existing PIN before it replaces or
 * clears it or opens the locked list, and its coroutines test after an await that the section
 * still exists.
 */
#include "views/settings_categories.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/i18n/strings.h"
#include "core/platform/settings.h"
#include "core/rules/settings_rules.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "widgets/flow_layout.h"
#include "widgets/navigator.h"
#include "widgets/pin_dialog.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

struct SectionStyle {
    int radius = 14;
    int padding = 18;
    int gap = 10;
    TextLook title{12, QFont::Bold, TextTone::text, 0.7, 0.5};
};
constexpr SectionStyle kSection{};

//  [x]  Sports HD ………………………………  (eye)
//  12 18 10   name, elided            18 12
struct CategoryRowStyle {
    int height = 40;
    int padding = 12;
    int box = 18;
    int boxRadius = 4;
    int gap = 10;
    int glyph = 18;
    double hoverOpacity = 0.06;
    TextLook name{13.5, QFont::Normal};
};
constexpr CategoryRowStyle kCategoryRow{};

struct CategoryDialogStyle {
    QSize hideLimits{640, 680};
    QSize lockedLimits{560, 640};
    int listHeight = 360;
    int buttonGlyph = 18;
    TextLook status{13.5, QFont::Normal, TextTone::text, 0.7};
    TextLook noMatch{13.5, QFont::Normal, TextTone::muted};
};
constexpr CategoryDialogStyle kCategoryDialog{};

// Paints a category row: tick box, name, and the glyph of its state at the end.
class CategoryDelegate : public QStyledItemDelegate {
public:
    // Takes the two state glyphs as parameters, so one delegate serves both the hide and the lock
    // dialog.
    CategoryDelegate(char32_t onGlyph, char32_t offGlyph, QObject* parent)
        : QStyledItemDelegate(parent), _on(onGlyph), _off(offGlyph) {}

    // The same height for each row, which the list's uniform item sizes depend on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kCategoryRow.height};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const AppPalette& p = currentPalette();
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const Qt::LayoutDirection dir = option.direction;
        const QRect row = option.rect;
        // The view paints its rows with one painter, so pen, brush, font and hints must be put
        // back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Hover and keyboard focus share the faint fill; focus adds an accent outline, so it can
        // be told apart without the mouse.
        const bool focused = option.state & QStyle::State_HasFocus;
        if ((option.state & QStyle::State_MouseOver) || focused) {
            painter->setPen(focused ? QPen(p.accent, 1.5) : Qt::NoPen);
            painter->setBrush(withOpacity(p.text, kCategoryRow.hoverOpacity));
            painter->drawRoundedRect(QRectF(row).adjusted(1, 1, -1, -1), tokens::kRadius.small, tokens::kRadius.small);
        }
        // Positions below are worked out for left-to-right reading and mirrored within the row for
        // right-to-left.
        const auto place = [&](const QRect& r) { return QStyle::visualRect(dir, row, r); };
        // In a row at 0,0 the box starts 12 from the edge and (40 - 18) / 2 = 11 from the top.
        const QRect box = place(QRect(row.left() + kCategoryRow.padding, row.top() + (row.height() - kCategoryRow.box) / 2,
                                      kCategoryRow.box, kCategoryRow.box));
        painter->setPen(checked ? Qt::NoPen : QPen(p.textMuted, 1.5));
        painter->setBrush(checked ? QBrush(p.accent) : Qt::NoBrush);
        // The inset is half the 1.5 pen width, so the outline of an empty box stays inside its
        // square.
        painter->drawRoundedRect(QRectF(box).adjusted(0.75, 0.75, -0.75, -0.75), kCategoryRow.boxRadius,
                                 kCategoryRow.boxRadius);
        if (checked)
            painter->drawPixmap(box, iconPixmap(glyph::check, p.toThemeData().scheme.onPrimary, kCategoryRow.box));
        const QRect state = place(QRect(row.right() - kCategoryRow.padding - kCategoryRow.glyph,
                                        row.top() + (row.height() - kCategoryRow.glyph) / 2, kCategoryRow.glyph,
                                        kCategoryRow.glyph));
        painter->drawPixmap(state, iconPixmap(checked ? _on : _off, checked ? p.accent : p.textMuted,
                                              kCategoryRow.glyph));
        // The name gets what box and glyph leave over. In a row 400 wide, right() is 399: the text
        // starts at 12 + 18 + 10 = 40, ends at 399 - 12 - 18 - 10 = 359 and has 319 for itself.
        const int textLeft = row.left() + kCategoryRow.padding + kCategoryRow.box + kCategoryRow.gap;
        const int textRight = row.right() - kCategoryRow.padding - kCategoryRow.glyph - kCategoryRow.gap;
        // A very narrow row would make the width negative; it becomes 0.
        const QRect text = place(QRect(textLeft, row.top(), std::max(0, textRight - textLeft), row.height()));
        const QFont font = appFont(kCategoryRow.name.pointSize, kCategoryRow.name.weight);
        painter->setFont(font);
        painter->setPen(p.text);
        // visualAlignment() turns left into right for right-to-left. The name is shortened with
        // the metrics of the font it is drawn in, or it could still run into the glyph.
        painter->drawText(text, int(QStyle::visualAlignment(dir, Qt::AlignLeft) | Qt::AlignVCenter),
                          QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        text.width()));
        painter->restore();
    }

    // A click anywhere on the row, Space or Enter tick or untick it.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&,
                     const QModelIndex& index) override {
        // Acts on the release of the left button, not the press, so one click toggles once.
        bool toggle = false;
        if (event->type() == QEvent::MouseButtonRelease)
            toggle = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            toggle = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
        }
        // False leaves the event to the view, which needs the arrow keys and the rest for itself.
        if (!toggle)
            return false;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // Goes through the model, so the change is stored and the row repainted from there; the
        // delegate keeps no state of its own.
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    char32_t _on;
    char32_t _off;
};

// Without a variant the property is left unset; ParentalSection::restyle() gives such buttons the
// outlined icon colour.
QPushButton* makeButton(QWidget* parent, const char* objectName, const char* variant = nullptr) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    if (variant)
        button->setProperty("variant", QLatin1String(variant));
    button->setIconSize(QSize(kCategoryDialog.buttonGlyph, kCategoryDialog.buttonGlyph));
    return button;
}

} // namespace

// ---- section card

SettingsSection::SettingsSection(const QString& titleKey, QWidget* parent)
    : QFrame(parent), _titleKey(titleKey), _title(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSection.padding, kSection.padding, kSection.padding, kSection.padding);
    column->setSpacing(kSection.gap);
    _title->setObjectName(QStringLiteral("sectionTitle"));
    setTextLook(_title, kSection.title);
    column->addWidget(_title);
    _rows = new QVBoxLayout();
    _rows->setSpacing(kSection.gap);
    column->addLayout(_rows);
    // Inside this constructor the call runs SettingsSection's own version. ParentalSection calls
    // retranslate() again once its own widgets exist.
    retranslate();
}

void SettingsSection::retranslate() {
    const Strings s = Strings::of();
    // Upper case follows the default locale's rules. Only the visible title is changed; the
    // accessible name keeps the normal spelling.
    _title->setText(QLocale().toUpper(s.t(_titleKey)));
    setAccessibleName(s.t(_titleKey));
}

void SettingsSection::paintEvent(QPaintEvent*) {
    const AppPalette& p = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(p.outline, 1));
    painter.setBrush(p.surface);
    // Half a pixel in from the edge, so the 1 px outline isn't cut off by the widget's border.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSection.radius, kSection.radius);
}

// ---- category list

CategoryListModel::CategoryListModel(std::function<QStringList()> read, std::function<void(QStringList)> write,
                                     QObject* parent)
    : QAbstractListModel(parent), _read(std::move(read)), _write(std::move(write)), _stored(_read()) {}

// Replaces the rows and reads the stored list again within one model reset, so views never see new
// rows with old ticks. `names` may be a filtered part of all categories; stored names outside it
// are kept and merely not shown.
void CategoryListModel::setNames(const QStringList& names) {
    beginResetModel();
    _names = names;
    _stored = _read();
    endResetModel();
}

// Any row outside the list counts as unticked, so callers need no range check of their own.
bool CategoryListModel::isChecked(int row) const {
    return row >= 0 && row < _names.size() && _stored.contains(_names[row]);
}

// Applies the change to a freshly read list but takes the wanted state from the tick on screen. A
// row shown as unticked is thus asked to become ticked, whatever has been stored elsewhere in the
// meantime.
void CategoryListModel::toggle(int row) {
    if (row < 0 || row >= _names.size())
        return;
    // Read again: the other dialog or screen may have changed the stored list.
    _write(toggledCategory(_read(), _names[row], !isChecked(row)));
    reload();
}

// Must follow any change to the stored list made outside toggle(), since the model gets no notice
// of it. All rows are announced, not just one, because another screen may have changed several. An
// empty list has no last row to name, so nothing is sent.
void CategoryListModel::reload() {
    _stored = _read();
    if (!_names.isEmpty())
        emit dataChanged(index(0), index(int(_names.size()) - 1), {Qt::CheckStateRole});
}

// A list has no children: below a valid parent there are 0 rows.
int CategoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_names.size());
}

QVariant CategoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _names.size())
        return {};
    // The full name is also the tooltip, for rows where the delegate had to shorten it.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return _names[index.row()];
    if (role == Qt::CheckStateRole)
        return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
}

// Accepts only the tick. Asking for the state a row already has writes nothing but still returns
// true, so the event that led here counts as handled.
bool CategoryListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole)
        return false;
    const bool wanted = value.toInt() == Qt::Checked;
    if (wanted != isChecked(index.row()))
        toggle(index.row());
    return true;
}

// The rows are not marked editable, so no text editor opens over a name.
Qt::ItemFlags CategoryListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

CategoryPicker::CategoryPicker(const QString& hintKey, char32_t onGlyph, char32_t offGlyph, QWidget* parent)
    : QWidget(parent), _hintKey(hintKey), _filter(new QLineEdit(this)), _stack(new QStackedWidget(this)),
      _list(new QListView(_stack)), _noMatch(new QLabel(_stack)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(tokens::kSpace.md);
    _filter->setObjectName(QStringLiteral("categoryFilter"));
    _filter->setClearButtonEnabled(true);
    _filter->addAction(icon(glyph::search, currentPalette().textMuted, 18), QLineEdit::LeadingPosition);
    column->addWidget(_filter);
    _list->setObjectName(QStringLiteral("categoryList"));
    // The list doesn't take ownership of a delegate; making it the parent gets the delegate
    // deleted with it.
    _list->setItemDelegate(new CategoryDelegate(onGlyph, offGlyph, _list));
    _list->setUniformItemSizes(true);
    _list->setMouseTracking(true);
    _list->setFrameShape(QFrame::NoFrame);
    // The tick is a row's only state. The keyboard still moves a current row, which the delegate
    // outlines, but nothing becomes selected.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    _list->setMinimumHeight(kCategoryDialog.listHeight);
    _noMatch->setObjectName(QStringLiteral("categoryNoMatch"));
    _noMatch->setAlignment(Qt::AlignCenter);
    setTextLook(_noMatch, kCategoryDialog.noMatch);
    _stack->addWidget(_list);
    _stack->addWidget(_noMatch);
    column->addWidget(_stack, 1);
    connect(_filter, &QLineEdit::textChanged, this, &CategoryPicker::_apply);
    followLanguage(this, [this]() { _retranslate(); });
    _retranslate();
}

void CategoryPicker::_retranslate() {
    const Strings s = Strings::of();
    _filter->setPlaceholderText(s.t(_hintKey));
    _filter->setAccessibleName(s.t(_hintKey));
    _noMatch->setText(s.t(QStringLiteral("settings.noMatchingCategories")));
}

// Switches list and filter to another model, which stays the property of the caller. `names` is
// the full set and is kept in _all, because the model only ever holds what the filter lets
// through. The text in the filter is applied to the new model at once.
void CategoryPicker::setModel(CategoryListModel* model, const QStringList& names) {
    _model = model;
    _all = names;
    _list->setModel(model);
    _apply();
}

QStringList CategoryPicker::shownNames() const {
    return _model ? _model->names() : QStringList();
}

// Filters from _all each time, not from the rows now shown, so deleting a letter brings names
// back.
void CategoryPicker::_apply() {
    if (!_model)
        return;
    _model->setNames(filterCategories(_all, _filter->text()));
    // The cast gives both branches a common type; QLabel* and QListView* have none between them.
    _stack->setCurrentWidget(_model->rowCount() == 0 ? static_cast<QWidget*>(_noMatch) : _list);
}

// ---- hide dialog

HideCategoriesDialog::HideCategoriesDialog(const QStringList& live, const QStringList& vod, Settings* settings,
                                           QWidget* parent)
    : DialogFrame(Strings::of().t(QStringLiteral("settings.hideCategories")), parent, true, glyph::visibilityOff),
      _settings(settings), _live(live), _vod(vod), _tabs(new QTabBar(this)),
      _picker(new CategoryPicker(QStringLiteral("lib.searchCategories"), glyph::visibilityOff, glyph::visibility,
                                 this)) {
    setObjectName(QStringLiteral("hideCategoriesDialog"));
    setLimits(kCategoryDialog.hideLimits);
    // Each tab has a model on its own stored list. The callbacks capture the settings pointer, not
    // the dialog, so the settings must outlive the models.
    _liveModel = new CategoryListModel([settings]() { return settings->hiddenLiveCategories(); },
                                       [settings](QStringList names) { settings->setHiddenLiveCategories(names); },
                                       this);
    _vodModel = new CategoryListModel([settings]() { return settings->hiddenVodCategories(); },
                                      [settings](QStringList names) { settings->setHiddenVodCategories(names); },
                                      this);
    _tabs->setObjectName(QStringLiteral("hideCategoriesTabs"));
    _tabs->setExpanding(false);
    _tabs->setDrawBase(false);
    // Both tabs start without text; _retranslate() fills it in by index, so their order here is
    // part of the code's logic: 0 is live, 1 is movies and series.
    _tabs->addTab(QString());
    _tabs->addTab(QString());
    body()->addWidget(_tabs);
    body()->addSpacing(tokens::kSpace.xs);
    body()->addWidget(_picker, 1);
    _allVisible = addLeadingButton(QString());
    _allVisible->setObjectName(QStringLiteral("hideCategoriesAllVisible"));
    connect(_allVisible, &QPushButton::clicked, this, &HideCategoriesDialog::_clearCurrent);
    _done = addMainButton(QString());
    connect(_tabs, &QTabBar::currentChanged, this, &HideCategoriesDialog::_showTab);
    // Adding the first tab made it current before the signal was connected, so the picker gets its
    // first model by hand.
    _showTab(0);
    setFocusProxy(_picker->filterField());
    followLanguage(this, [this]() { _retranslate(); });
    _retranslate();
}

void HideCategoriesDialog::_retranslate() {
    const Strings s = Strings::of();
    setTitle(s.t(QStringLiteral("settings.hideCategories")));
    // "&" would mark a shortcut letter: a tab shows "&&" as one ampersand.
    const auto tab = [](const QString& name, qsizetype count) {
        // A name "Kids & Family" with 12 categories becomes "Kids && Family (12)". The count
        // covers all categories of the tab, not the hidden or filtered ones.
        return QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")) + QStringLiteral(" (") +
               QString::number(count) + QLatin1Char(')');
    };
    _tabs->setTabText(0, tab(s.t(QStringLiteral("nav.live")), _live.size()));
    _tabs->setTabText(1, tab(s.t(QStringLiteral("settings.moviesAndSeries")), _vod.size()));
    _allVisible->setText(s.t(QStringLiteral("settings.allVisible")));
    _done->setText(s.t(QStringLiteral("common.done")));
}

void HideCategoriesDialog::_showTab(int tab) {
    // The filter stays and applies to both tabs.
    if (tab == 1)
        _picker->setModel(_vodModel, _vod);
    else
        _picker->setModel(_liveModel, _live);
}

// Empties the whole stored list behind the current tab, including names the filter hides at the
// moment. The model must reload afterwards, or the old ticks would stay on screen.
void HideCategoriesDialog::_clearCurrent() {
    if (_tabs->currentIndex() == 1) {
        _settings->setHiddenVodCategories({});
        _vodModel->reload();
    } else {
        _settings->setHiddenLiveCategories({});
        _liveModel->reload();
    }
}

// ---- locked dialog

LockedCategoriesDialog::LockedCategoriesDialog(const QStringList& vod, Settings* settings, QWidget* parent)
    : DialogFrame(Strings::of().t(QStringLiteral("settings.lockedCategories")), parent, true),
      _picker(new CategoryPicker(QStringLiteral("settings.filterCategories"), glyph::lock, glyph::lockOpen, this)) {
    setObjectName(QStringLiteral("lockedCategoriesDialog"));
    setLimits(kCategoryDialog.lockedLimits);
    // The same model and picker as in the hide dialog, on the list of locked names. The dialog is
    // the model's parent, as the picker does not own it.
    auto* model = new CategoryListModel([settings]() { return settings->lockedCategories(); },
                                        [settings](QStringList names) { settings->setLockedCategories(names); }, this);
    body()->addWidget(_picker, 1);
    _picker->setModel(model, vod);
    _done = addMainButton(QString());
    setFocusProxy(_picker->filterField());
    const auto retranslate = [this]() {
        const Strings s = Strings::of();
        setTitle(s.t(QStringLiteral("settings.lockedCategories")));
        _done->setText(s.t(QStringLiteral("common.done")));
    };
    followLanguage(this, retranslate);
    retranslate();
}

// ---- parental section

ParentalSection::ParentalSection(Settings* settings, AppState* state, Navigator* navigator, QWidget* parent)
    : SettingsSection(QStringLiteral("settings.parental"), parent), _settings(settings), _state(state),
      _navigator(navigator), _status(new QLabel(this)) {
    setObjectName(QStringLiteral("parentalSection"));
    _status->setObjectName(QStringLiteral("parentalStatus"));
    _status->setWordWrap(true);
    setTextLook(_status, kCategoryDialog.status);
    rows()->addWidget(_status);
    auto* buttons = new QWidget(this);
    auto* flow = new FlowLayout(buttons, tokens::kSpace.md, tokens::kSpace.md);
    _pinButton = makeButton(buttons, "parentalPin", "filled");
    _lockedButton = makeButton(buttons, "parentalLocked");
    _disableButton = makeButton(buttons, "parentalDisable");
    for (QPushButton* b : {_pinButton, _lockedButton, _disableButton})
        flow->addWidget(b);
    rows()->addWidget(buttons);
    connect(_pinButton, &QPushButton::clicked, this, [this]() { runDetached(_setPin()); });
    connect(_lockedButton, &QPushButton::clicked, this, [this]() { runDetached(_pickLocked()); });
    connect(_disableButton, &QPushButton::clicked, this, [this]() { runDetached(_clearPin()); });
    // Needs all three buttons; it ends in render(), which also sets which of them can be used.
    retranslate();
    restyle();
}

// Shows what the settings hold now, so it has to be called after each change to the PIN or the
// locked list. Without a PIN the locked button stays in view but disabled, while the disable
// button is hidden.
void ParentalSection::render() {
    const Strings s = Strings::of();
    const bool pinSet = _settings->hasParentalPin();
    _status->setText(parentalStatus(s, pinSet, distinctCount(_settings->lockedCategories())));
    _pinButton->setText(s.t(pinSet ? QStringLiteral("settings.changePin") : QStringLiteral("settings.setPin")));
    _lockedButton->setEnabled(pinSet);
    _disableButton->setVisible(pinSet);
}

// render() comes last because the status line and the PIN button's text depend on both the
// language and whether a PIN is set.
void ParentalSection::retranslate() {
    SettingsSection::retranslate();
    const Strings s = Strings::of();
    _lockedButton->setText(s.t(QStringLiteral("settings.lockedCategories")));
    _disableButton->setText(s.t(QStringLiteral("settings.disable")));
    render();
}

void ParentalSection::restyle() {
    const ThemeData d = currentPalette().toThemeData();
    const int size = kCategoryDialog.buttonGlyph;
    _pinButton->setIcon(icon(glyph::lock, d.filledButtonForeground, size));
    _lockedButton->setIcon(icon(glyph::visibilityOff, d.outlinedButtonForeground, size));
    _disableButton->setIcon(icon(glyph::lockOpen, d.outlinedButtonForeground, size));
}

void ParentalSection::_toast(const QString& key) {
    _navigator->showSnack(Strings::of().t(key));
}

QCoro::Task<bool> ParentalSection::_verifyPin() {
    QCoro::Task<bool> checking = verifyParentalPin(*_navigator, *_settings);
    co_return co_await std::move(checking);
}

// Checks the old PIN, if there is one, before asking for the new one. Leaving the second dialog
// without an answer ends quietly and keeps the old PIN; an answer that fails isValidPin() is
// reported and not stored.
QCoro::Task<void> ParentalSection::_setPin() {
    QPointer<ParentalSection> self(this);
    Settings* settings = _settings;
    if (settings->hasParentalPin()) {
        QCoro::Task<bool> verifying = _verifyPin();
        const bool ok = co_await std::move(verifying);
        if (!self)
            co_return;
        if (!ok) {
            _toast(QStringLiteral("settings.wrongPin"));
            co_return;
        }
    }
    QCoro::Task<std::optional<QString>> asking = askNewPin(*_navigator);
    const std::optional<QString> pin = co_await std::move(asking);
    if (!pin || !self)
        co_return;
    if (!isValidPin(*pin)) {
        _toast(QStringLiteral("settings.pinMust4"));
        co_return;
    }
    settings->setParentalPin(*pin);
    // The card is brought up to date before listeners hear of the change.
    render();
    emit changed();
    _toast(QStringLiteral("settings.pinSet"));
}

QCoro::Task<void> ParentalSection::_clearPin() {
    QPointer<ParentalSection> self(this);
    Settings* settings = _settings;
    QCoro::Task<bool> verifying = _verifyPin();
    const bool ok = co_await std::move(verifying);
    if (!self)
        co_return;
    if (!ok) {
        _toast(QStringLiteral("settings.wrongPin"));
        co_return;
    }
    // Without a PIN nothing stays locked.
    settings->clearParentalPin();
    // The list is emptied along with the PIN, so a PIN set later starts with no locked categories.
    settings->setLockedCategories({});
    render();
    emit changed();
    _toast(QStringLiteral("settings.parentalDisabled"));
}

QCoro::Task<void> ParentalSection::_pickLocked() {
    QPointer<ParentalSection> self(this);
    // Tested here as well as by the disabled button, so the rule holds however this is started.
    if (!_settings->hasParentalPin()) {
        _toast(QStringLiteral("settings.setPinFirst"));
        co_return;
    }
    QCoro::Task<bool> verifying = _verifyPin();
    const bool ok = co_await std::move(verifying);
    if (!self)
        co_return;
    if (!ok) {
        _toast(QStringLiteral("settings.wrongPin"));
        co_return;
    }
    // The dialog's result is ignored: each tick was stored when it was made, so there is nothing
    // to accept or take back.
    QCoro::Task<int> showing = _navigator->showDialog(new LockedCategoriesDialog(_vodGroups(), _settings));
    co_await std::move(showing);
    if (!self)
        co_return;
    // The number of locked categories may have changed. changed() is sent even if no tick was
    // touched, so listeners must cope with a notice that brings nothing new.
    render();
    emit changed();
}

// Worked out anew for each opening, so the dialog offers the groups of the library as it stands
// then.
QStringList ParentalSection::_vodGroups() const {
    const Library& library = _state->library();
    return groupsOf(library.movies(), library.series());
}
