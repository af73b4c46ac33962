/*
 * Shows what is on a channel and what was on it: painted now and next lines with a progress bar, a
 * list dialog from which a past programme can be picked, and a dialog with quality, length and
 * description. The list dialog wraps its items in a model that judges each one against a fixed
 * moment, and a delegate paints the rows from that model's roles. A pick or a request for
 * information leaves the dialog as a signal, followed by accept(). Both dialogs fill their texts
 * in _retranslate(), which also runs on a change of language and therefore tests for the widgets
 * that are built only in some cases.
 */
#include "player/player_programme.h"

#include "core/rules/epg_rules.h"
#include "core/rules/guide_shift.h"
#include "core/i18n/strings.h"
#include "core/rules/player_rules.h"
#include "player/player_layers.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "widgets/dropdown_arrow.h"
#include "widgets/elided_label.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

namespace {

//  ● Title  ·  21:00–22:30          one line, white
//  ========-----------              320 wide, 3 high
//  Next: Title · 22:30              one line, dim
struct ProgrammeStyle {
    TextLook now{13, QFont::Medium};
    TextLook next{12, QFont::Normal};
    int barWidth = 320;
    int barHeight = 3;
    int gap = tokens::kSpace.xs;
    // Catch-up rows.
    int rowHeight = 48;
    int rowIcon = 20;
    int rowPadding = tokens::kSpace.md;
    TextLook rowTitle{13.5, QFont::Medium};
    TextLook rowTime{11.5, QFont::Normal, TextTone::muted};
    double dimmed = 0.45;
    QSize catchupLimits{520, 560};
    int catchupListMax = 420;
    int infoMaxWidth = 460;
    TextLook chip{11.5, QFont::DemiBold};
    TextLook description{13.5, QFont::Normal};
    // As the dialog title.
    TextLook title{16, QFont::DemiBold};
};
constexpr ProgrammeStyle kProgramme{};

constexpr char32_t kPastGlyph = 0xE889;  // history
constexpr char32_t kLaterGlyph = 0xE8B5; // schedule

// Carries only size and weight; the tone of a look is not applied, so painting code chooses its
// colour itself.
QFont fontOf(const TextLook& look) { return appFont(look.pointSize, look.weight); }

} // namespace

ProgrammeLines::ProgrammeLines(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playerProgramme"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The width is whatever the layout gives and the text is cut to fit, so a long title cannot
    // push the layout wider. The height is held to sizeHint().
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// Without a current programme both texts stay empty and the widget hides, even if a next one is
// given. A call that changes nothing returns early, so it can be repeated as time passes.
void ProgrammeLines::render(const std::optional<EpgItem>& now, double progress, const std::optional<EpgItem>& next) {
    QString nowText;
    QString nextText;
    bool bar = false;
    if (now) {
        nowText = QStringLiteral("● ") + now->title + epg::timeRange(*now);
        // An item whose end is not after its start has no length to measure progress against, so
        // it gets no bar.
        bar = now->start < now->end;
        if (next)
            nextText = Strings::of().f(QStringLiteral("player.nextAt"), next->title, epg::clock(next->start));
    }
    // Compared before the members are overwritten. The height depends only on which parts are
    // present, so a new title or a moved bar needs a repaint but no new layout.
    const bool grew = (nowText.isEmpty() != _nowText.isEmpty()) || (nextText.isEmpty() != _nextText.isEmpty()) ||
                      bar != _bar;
    if (nowText == _nowText && nextText == _nextText && bar == _bar && progress == _progress)
        return;
    _nowText = nowText;
    _nextText = nextText;
    _bar = bar;
    _progress = progress;
    setAccessibleName(nextText.isEmpty() ? nowText : nowText + QLatin1Char('\n') + nextText);
    setVisible(!nowText.isEmpty());
    if (grew)
        updateGeometry();
    update();
}

// Adds up the same parts and gaps that paintEvent() steps through; if the two differ, the last
// line is cut off or space is left over.
QSize ProgrammeLines::sizeHint() const {
    if (_nowText.isEmpty())
        return {0, 0};
    int height = QFontMetrics(fontOf(kProgramme.now)).height();
    if (_bar)
        height += kProgramme.gap + kProgramme.barHeight;
    if (!_nextText.isEmpty())
        height += kProgramme.gap + QFontMetrics(fontOf(kProgramme.next)).height();
    return {kProgramme.barWidth, height};
}

void ProgrammeLines::paintEvent(QPaintEvent*) {
    if (_nowText.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The side is already chosen for the direction here. AlignAbsolute keeps Qt from swapping left
    // and right a second time.
    const int align = int(Qt::AlignVCenter) | int(Qt::AlignAbsolute) | (rtl ? int(Qt::AlignRight) : int(Qt::AlignLeft));
    int y = 0;
    // Draws one line at y and moves y below it, so the parts have to be drawn from top to bottom.
    const auto line = [&](const TextLook& look, const QString& text, const QColor& color) {
        const QFont font = fontOf(look);
        const QFontMetrics metrics(font);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRect(0, y, width(), metrics.height()), align,
                         metrics.elidedText(text, Qt::ElideRight, width()));
        y += metrics.height();
    };
    line(kProgramme.now, _nowText, Qt::white);
    if (_bar) {
        y += kProgramme.gap;
        const int w = std::min(kProgramme.barWidth, width());
        const QRectF track(rtl ? width() - w : 0, y, w, kProgramme.barHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 60));
        painter.drawRoundedRect(track, 1.5, 1.5);
        QRectF done = track;
        // The progress is a fraction of the track: 0.25 of 320 px fills 80.
        done.setWidth(track.width() * _progress);
        // Right to left the bar fills from the right, so the shortened part is moved to the
        // track's right end.
        if (rtl)
            done.moveRight(track.right());
        painter.setBrush(currentPalette().accent);
        painter.drawRoundedRect(done, 1.5, 1.5);
        y += kProgramme.barHeight;
    }
    if (!_nextText.isEmpty()) {
        y += kProgramme.gap;
        line(kProgramme.next, _nextText, kPlayerStyle.dimText);
    }
}

// Whether a row is past, on air or later is judged against the moment passed in here and not the
// running clock, so the painted state and canReplay() agree.
CatchupModel::CatchupModel(QList<EpgItem> items, qint64 now, QObject* parent)
    : QAbstractListModel(parent), _items(std::move(items)), _now(now) {}

// A flat list: Qt asks for children of a row with a valid parent, and there are none.
int CatchupModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_items.size()); }

QVariant CatchupModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _items.size())
        return {};
    const EpgItem& item = _items[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.title;
    // Travels as an int inside the QVariant; the delegate casts it back to epg::Airing.
    case airingRole:
        return int(epg::airing(item, _now));
    // An item without a usable end shows its start time alone.
    case timeRole:
        // A left-to-right mark keeps "21:00–22:30" in that order in a right-to-left interface.
        return QStringLiteral("\u200E") + epg::clock(item.start) +
               (item.start < item.end ? QStringLiteral("–") + epg::clock(item.end) : QString());
    default:
        return {};
    }
}

Qt::ItemFlags CatchupModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows that cannot be replayed still take the focus, so the list reads by keyboard.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Accepts any row number, including the -1 of an invalid index, so _choose() can pass a row on
// without checking it first.
bool CatchupModel::canReplay(int row) const {
    return row >= 0 && row < _items.size() && epg::airing(_items[row], _now) == epg::Airing::past;
}

//  | 8 | [icon 20] | 8 | Title ........................ | 8 |
//  |   |           |   | 21:00–22:30 (muted)            |   |
void CatchupDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const AppPalette& p = currentPalette();
    // The view uses one painter for all rows, so pen, brush, font and render hint are put back at
    // the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const auto airing = epg::Airing(index.data(CatchupModel::airingRole).toInt());
    const bool past = airing == epg::Airing::past;
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        painter->setPen(Qt::NoPen);
        // Rows that cannot be replayed still react to mouse and focus, but at half the strength.
        painter->setBrush(withOpacity(p.text, past ? 0.08 : 0.04));
        painter->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), tokens::kRadius.small, tokens::kRadius.small);
    }
    const bool rtl = option.direction == Qt::RightToLeft;
    const int pad = kProgramme.rowPadding;
    const int icon = kProgramme.rowIcon;
    const QRect iconBox(rtl ? r.right() - pad - icon : r.left() + pad, r.top() + (r.height() - icon) / 2, icon, icon);
    // In glyph::play the name before the :: is looked up only among namespaces and types, so the
    // variable being declared here does not hide it.
    const char32_t glyph = airing == epg::Airing::now ? glyph::play : past ? kPastGlyph : kLaterGlyph;
    // Icons other than the one on air get 0.65, a little stronger than the 0.45 of dimmed text.
    const QColor iconColor = airing == epg::Airing::now ? p.accent : withOpacity(p.textMuted, kProgramme.dimmed + 0.2);
    painter->drawPixmap(iconBox, cachedIconPixmap(glyph, iconColor, icon, painter->device()->devicePixelRatioF()));

    const int textLeft = rtl ? r.left() + pad : iconBox.right() + 1 + pad;
    // Three paddings: before the icon, between icon and text, and after the text.
    const int textWidth = std::max(0, r.width() - icon - 3 * pad);
    const QFont titleFont = fontOf(kProgramme.rowTitle);
    const QFont timeFont = fontOf(kProgramme.rowTime);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics timeMetrics(timeFont);
    // Title and time are centred as one block: with heights of 18 and 15 in a row of 48 the title
    // starts 7 px down.
    const int top = r.top() + (r.height() - titleMetrics.height() - timeMetrics.height()) / 2;
    const int align = int(Qt::AlignVCenter) | int(Qt::AlignAbsolute) | (rtl ? int(Qt::AlignRight) : int(Qt::AlignLeft));
    // Programmes that cannot be replayed are dimmed, except the one on air.
    const double opacity = airing == epg::Airing::later ? kProgramme.dimmed : 1.0;
    painter->setFont(titleFont);
    painter->setPen(withOpacity(p.text, opacity));
    painter->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), align,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    painter->setFont(timeFont);
    painter->setPen(withOpacity(p.textMuted, opacity));
    painter->drawText(QRect(textLeft, top + titleMetrics.height(), textWidth, timeMetrics.height()), align,
                      index.data(CatchupModel::timeRole).toString());
    painter->restore();
}

// The height is also what the dialog multiplies to get the list's minimum height, so both read the
// same constant.
QSize CatchupDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {kProgramme.catchupLimits.width() / 2, kProgramme.rowHeight};
}

// Builds one of two forms. Without items there is only a notice, and neither model nor list is
// created, which is why the other methods test those pointers before using them.
CatchupDialog::CatchupDialog(const QString& channel, const QList<EpgItem>& items, qint64 now, QWidget* parent)
    : DialogFrame(Strings::of().f(QStringLiteral("player.guideTitle"), channel), parent, true, glyph::guide),
      _channel(channel) {
    setObjectName(QStringLiteral("catchupDialog"));
    setLimits(kProgramme.catchupLimits);
    // One line, cut with an ellipsis where the dialog ends.
    _title = new ElidedLabel(titleLabel()->text(), this);
    _title->setObjectName(QStringLiteral("catchupTitle"));
    _title->setFont(titleLabel()->font());
    setTextLook(_title, kProgramme.title);
    // replaceWidget() only hands over the place in the layout. The old label remains a child of
    // the dialog and has to be hidden, or it would still be drawn.
    layout()->replaceWidget(titleLabel(), _title);
    titleLabel()->hide();
    if (items.isEmpty()) {
        _empty = new QLabel(this);
        _empty->setObjectName(QStringLiteral("catchupEmpty"));
        _empty->setAlignment(Qt::AlignCenter);
        _empty->setWordWrap(true);
        setTextStyle(_empty, TextStyle::bodyMedium);
        body()->addWidget(_empty);
        _followLanguage();
        return;
    }
    _model = new CatchupModel(items, now, this);
    _list = new QListView(this);
    _list->setObjectName(QStringLiteral("catchupList"));
    _list->setModel(_model);
    _list->setItemDelegate(new CatchupDelegate(_list));
    _list->setUniformItemSizes(true);
    // Nothing is ever selected; the row in use is marked by the delegate from the hover and focus
    // states.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setMouseTracking(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->viewport()->setAutoFillBackground(false);
    // A short list is as tall as its rows and a long one scrolls: 5 rows ask for 242 px, while 20
    // rows would need 962 and are held to 420.
    _list->setMinimumHeight(std::min(kProgramme.catchupListMax, int(items.size()) * kProgramme.rowHeight + 2));
    body()->addWidget(_list, 1);
    connect(_list, &QListView::clicked, this, &CatchupDialog::_choose);
    connect(_list, &QListView::activated, this, &CatchupDialog::_choose);
    // Two filters because the events arrive at different objects: key presses at the list, context
    // menu requests at its viewport.
    _list->installEventFilter(this);
    _list->viewport()->installEventFilter(this);
    // The programme on air first in sight; the list starts there for the keyboard too.
    const int current = epg::nowIndex(items, now);
    // A negative result, with nothing on air, falls back to the first row.
    const QModelIndex start = _model->index(std::max(0, current));
    _list->setCurrentIndex(start);
    _list->scrollTo(start, QAbstractItemView::PositionAtCenter);
    // Focus given to the dialog goes on to the list, so the arrow keys work at once.
    setFocusProxy(_list);
    _followLanguage();
}

// Called last on both paths of the constructor, because _retranslate() needs the title and
// whichever of list or notice was built.
void CatchupDialog::_followLanguage() {
    followLanguage(this, [this]() { _retranslate(); });
    _retranslate();
}

void CatchupDialog::_retranslate() {
    const Strings s = Strings::of();
    const QString title = s.f(QStringLiteral("player.guideTitle"), _channel);
    setTitle(title);
    _title->setText(title);
    if (_list)
        _list->setAccessibleName(title);
    if (_empty)
        _empty->setText(s.t(QStringLiteral("player.noEpg")));
    // The box is there only after offerShift(). Its first entry is the choice of no shift, and
    // this relies on it staying at index 0.
    if (_shift) {
        _shiftLabel->setText(s.t(QStringLiteral("player.guideShift")));
        _shift->setAccessibleName(_shiftLabel->text());
        _shift->setItemText(0, s.t(QStringLiteral("pl.guideShiftNone")));
    }
}

// Adds the row once; a later call is ignored, even with another value. The first entry holds an
// empty QVariant, which keeps "no shift chosen" apart from any number of hours.
void CatchupDialog::offerShift(std::optional<double> current) {
    if (_shift)
        return;
    auto* row = new QHBoxLayout();
    row->setSpacing(tokens::kSpace.md);
    auto* label = new QLabel(Strings::of().t(QStringLiteral("player.guideShift")), this);
    _shiftLabel = label;
    label->setObjectName(QStringLiteral("catchupShiftLabel"));
    setTextStyle(label, TextStyle::bodyMedium);
    _shift = new QComboBox(this);
    _shift->setObjectName(QStringLiteral("catchupShift"));
    _shift->setAccessibleName(label->text());
    _shift->setFocusPolicy(Qt::StrongFocus);
    dressDropdown(_shift);
    _shift->addItem(Strings::of().t(QStringLiteral("pl.guideShiftNone")), QVariant());
    for (double hours : guide_shift::choices())
        _shift->addItem(guide_shift::text(hours), hours);
    // findData() gives -1 for a value that is not among the choices; the box then shows the first
    // entry, as it does when no value is passed.
    _shift->setCurrentIndex(current ? std::max(0, _shift->findData(*current)) : 0);
    label->setBuddy(_shift);
    row->addWidget(label, 1);
    row->addWidget(_shift);
    body()->addLayout(row);
    // activated comes only from the user's own choice, so setting the index in code sends no
    // shiftChosen.
    connect(_shift, &QComboBox::activated, this, [this](int index) {
        const QVariant v = _shift->itemData(index);
        emit shiftChosen(v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt);
    });
}

bool CatchupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (_list && watched == _list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_I &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        _askInformation(_list->currentIndex());
        return true;
    }
    if (_list && watched == _list->viewport() && event->type() == QEvent::ContextMenu) {
        // The event was caught at the viewport, so its position is already in the coordinates
        // indexAt() expects. A click below the last row gives an invalid index, which
        // _askInformation() ignores.
        _askInformation(_list->indexAt(static_cast<QContextMenuEvent*>(event)->pos()));
        return true;
    }
    return DialogFrame::eventFilter(watched, event);
}

// Open to every row, also those that cannot be replayed, unlike _choose().
void CatchupDialog::_askInformation(const QModelIndex& index) {
    if (!_model || !index.isValid())
        return;
    emit informationAsked(_model->item(index.row()));
    accept();
}

// A row that is on air or still to come is ignored and the dialog stays open. For a past one the
// item is stored before the signal goes out, so it is in place when handlers run.
void CatchupDialog::_choose(const QModelIndex& index) {
    if (!_model || !_model->canReplay(index.row()))
        return;
    _chosen = _model->item(index.row());
    emit chose(*_chosen);
    accept();
}

// The number of parts is settled here: a second chip only for a known duration, a description
// label only if one is expected. That label shows the loading text until setDescription()
// delivers.
InfoDialog::InfoDialog(const QString& title, int videoHeight, double duration, bool hasDescription, QWidget* parent)
    : DialogFrame(title, parent, true), _videoHeight(videoHeight), _duration(duration) {
    setObjectName(QStringLiteral("infoDialog"));
    setLimits(QSize(kProgramme.infoMaxWidth, QWIDGETSIZE_MAX));
    const int chips = duration > 0 ? 2 : 1;
    auto* row = new QHBoxLayout();
    row->setSpacing(tokens::kSpace.md);
    const QColor accent = currentPalette().accent;
    for (int i = 0; i < chips; ++i) {
        auto* chip = new QLabel(this);
        chip->setObjectName(QStringLiteral("infoChip"));
        setTextLook(chip, kProgramme.chip);
        chip->setContentsMargins(tokens::kSpace.gap, tokens::kSpace.xs, tokens::kSpace.gap, tokens::kSpace.xs);
        // The accent serves twice, solid for the text and at an alpha of 36 out of 255, about 14
        // %, for the background.
        chip->setStyleSheet(
            QStringLiteral("QLabel#infoChip { color: %1; background: rgba(%2, %3, %4, 36); border-radius: %5px; }")
                .arg(accent.name())
                .arg(accent.red())
                .arg(accent.green())
                .arg(accent.blue())
                .arg(tokens::kRadius.pill / 2));
        row->addWidget(chip);
        _chips.append(chip);
    }
    row->addStretch(1);
    body()->addLayout(row);
    followLanguage(this, [this]() { _retranslate(); });
    if (!hasDescription) {
        _retranslate();
        return;
    }
    body()->addSpacing(tokens::kSpace.md);
    _description = new QLabel(this);
    _description->setObjectName(QStringLiteral("infoDescription"));
    _description->setWordWrap(true);
    _description->setTextFormat(Qt::RichText);
    _description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextLook(_description, kProgramme.description);
    body()->addWidget(_description);
    // Has to come after the label is created, since this call puts the loading text into it.
    _retranslate();
}

void InfoDialog::_retranslate() {
    const Strings s = Strings::of();
    // A height of zero or less means the quality is not known.
    const QString quality =
        _videoHeight > 0 ? player::qualityLabel(_videoHeight) : s.t(QStringLiteral("player.qualityUnknown"));
    _chips[0]->setText(s.f(QStringLiteral("player.quality"), quality));
    if (_chips.size() > 1)
        _chips[1]->setText(s.f(QStringLiteral("player.duration"), player::fmt(_duration)));
    if (!_description)
        return;
    // Three states: no text received yet shows the loading notice, a blank one shows the notice
    // for no description, and a real description is left alone because it does not depend on the
    // interface language.
    if (!_descriptionText) {
        _description->setText(s.t(QStringLiteral("player.loading")));
        _description->setAccessibleName(_description->text());
    } else if (_descriptionText->trimmed().isEmpty()) {
        _showDescription(s.t(QStringLiteral("player.noDescription")));
    }
}

// Ignored if the dialog was built without a description. The text is stored as received, not as
// shown, so that _retranslate() can still tell a blank one and translate its notice again.
void InfoDialog::setDescription(const QString& text) {
    if (!_description)
        return;
    _descriptionText = text;
    _showDescription(text.trimmed().isEmpty() ? Strings::of().t(QStringLiteral("player.noDescription")) : text);
}

// Escaping has to come before the line breaks are put in, or the break tags would themselves be
// escaped and show as text.
void InfoDialog::_showDescription(const QString& shown) {
    // Rich text only for the line height; the provider's text is shown as written.
    _description->setText(QStringLiteral("<p style=\"line-height:150%\">") + shown.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                          QStringLiteral("</p>"));
    // The accessible name takes the plain text, so a screen reader does not meet the markup.
    _description->setAccessibleName(shown);
    adjustSize();
}

// In display order: quality first, then the duration if there is one.
QStringList InfoDialog::chipTexts() const {
    QStringList texts;
    for (const QLabel* chip : _chips)
        texts.append(chip->text());
    return texts;
}
