/*
 * Builds the details sheet of a film or series: a picture header carrying the title, then chips,
 * buttons, credits, the plot, and strips of cast and similar titles. The constructor lays the
 * widgets out, fills in their texts through _retranslate and starts _load last. _render copies the
 * state (_info, _details, _cast, _recommendations, _loading, _trailerBusy) into the widgets, so a
 * change to that state shows once _render runs again. The query methods at the end read the
 * widgets back, and so report what the sheet shows rather than what the state holds.
 */
#include "views/detail_modal.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/i18n/strings.h"
#include "core/tmdb/tmdb_client.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "views/actor_view.h"
#include "views/film_dialogs.h"
#include "widgets/flow_layout.h"
#include "widgets/navigator.h"
#include "widgets/poster_row.h"
#include "widgets/row_title.h"
#include "widgets/switch_toggle.h"
#include "widgets/ui_kit.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Sizes are in pixels, while fills, borders and opacities are fractions from 0 to 1. chipLabel
// scales its two fractions to the 0 to 255 range that the style sheet takes.
struct DetailStyle {
    QSize limit{760, 760};
    int padding = tokens::kSpace.xl;
    int chipGap = 8;
    int labelWidth = 84;
    int iconSize = 20;
    int genericIcon = 44;
    double genericOpacity = 0.3;
    double chipFill = 0.14;
    double chipBorder = 0.40;
    int chipPaddingX = 10;
    int chipPaddingY = 4;
    TextLook title{26, QFont::Bold};
    TextLook chip{12, QFont::DemiBold};
    TextLook creditLabel{13, QFont::Normal, TextTone::text, 0.6};
    TextLook creditValue{13};
    TextLook plot{13.5};
    TextLook quiet{13, QFont::Normal, TextTone::text, 0.6};
};
// Built at compile time, so each member of DetailStyle needs a type and a default value that allow
// it; a field without them stops this line from compiling.
constexpr DetailStyle kDetail{};

// Returns a label without a parent; _render adds it to the flow layout, which hands it to the
// _chips widget. The object name is what chipTexts searches for, so the two must stay the same.
QLabel* chipLabel(const QString& text) {
    const AppPalette& palette = currentPalette();
    auto* chip = new QLabel(text);
    chip->setObjectName(QStringLiteral("detailChip"));
    chip->setTextFormat(Qt::PlainText);
    setTextLook(chip, kDetail.chip);
    // Measured after setTextLook, because the height depends on the chip's own font. It adds the
    // padding above and below and 2 px for the border: a font 15 px high gives 15 + 8 + 2 = 25,
    // and half of that, 12, is the corner radius that makes the ends round.
    const int height = QFontMetrics(chip->font()).height() + 2 * kDetail.chipPaddingY + 2;
    chip->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border: 1px solid rgba(%1,%2,%3,%5);"
                                       " border-radius: %6px; padding: %7px %8px; }")
                            .arg(palette.accent.red())
                            .arg(palette.accent.green())
                            .arg(palette.accent.blue())
                            .arg(int(std::lround(255 * kDetail.chipFill)))
                            .arg(int(std::lround(255 * kDetail.chipBorder)))
                            .arg(height / 2)
                            .arg(kDetail.chipPaddingY)
                            .arg(kDetail.chipPaddingX));
    return chip;
}

} // namespace

// ---- header

DetailHeader::DetailHeader(const QString& title, QWidget* parent)
    : QWidget(parent), _title(title), _close(new IconButton(glyph::close, this)) {
    setObjectName(QStringLiteral("detailHeader"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes the surrounding layout ask for a height that fits the width it gives, instead of using
    // a fixed preferred height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _close->setObjectName(QStringLiteral("detailClose"));
    _close->setGlyphColor(Qt::white);
    followLanguage(this, [this]() { _retranslate(); });
    _retranslate();
    // Half the button's height as radius turns a square button into a disc: 40 px high gives 20.
    // resizeEvent sets the button to the same sizeHint, so radius and size agree. The half-dark
    // disc keeps the white glyph readable on bright art.
    _close->setStyleSheet(
        QStringLiteral("background: rgba(0,0,0,115); border-radius: %1px;").arg(_close->sizeHint().height() / 2));
}

// The button shows just a glyph, so the same word serves as its tooltip and as the name a screen
// reader speaks.
void DetailHeader::_retranslate() {
    const QString close = Strings::of().t(QStringLiteral("detail.close"));
    _close->setToolTip(close);
    _close->setAccessibleName(close);
}

QAbstractButton* DetailHeader::closeButton() const {
    return _close;
}

// A null image is allowed: paintEvent then draws the generic icon. The repaint is only scheduled
// here, so several calls in a row can end in a single paint.
void DetailHeader::setImage(const QImage& image) {
    _image = image;
    update();
}

// The close button floats over the art and is in no layout, so it is placed by hand at each
// resize. Left to right it sits at the right edge: a width of 760, a 40 px button and a 12 px
// inset give x = 708. Right to left, x is the inset itself.
void DetailHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize button = _close->sizeHint();
    const int inset = tokens::kSpace.md;
    const int x = layoutDirection() == Qt::RightToLeft ? inset : width() - button.width() - inset;
    _close->setGeometry(x, inset, button.width(), button.height());
}

//  +------------------------------------+   art, cover
//  |                                (x) |   transparent down to 40 %,
//  |                                    |   surface at 55 % by 85 %,
//  | Title                              |   surface at the bottom
//  +------------------------------------+
void DetailHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppPalette& palette = currentPalette();
    const QRectF box = rect();
    QPainterPath clip;
    const double r = tokens::kRadius.dialog;
    // Rounded on top only: the sheet's card continues below.
    clip.addRoundedRect(box.adjusted(0, 0, 0, r), r, r);
    painter.setClipPath(clip);
    // The surface colour goes down first, so that it shows behind the generic icon and through
    // transparent parts of an image.
    painter.fillRect(box, palette.surface);
    if (!_image.isNull()) {
        // Scales the art until it covers the box and centres it; the clip cuts off the rest. Art
        // of 1280 x 720 in a box of 760 x 300 becomes 760 x 427.5, so 63.75 px are lost at the top
        // and at the bottom.
        const QSizeF scaled = QSizeF(_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), scaled);
        target.moveCenter(box.center());
        painter.drawImage(target, _image);
    } else {
        const int size = kDetail.genericIcon;
        const QPixmap icon = cachedIconPixmap(glyph::image, withOpacity(palette.text, kDetail.genericOpacity), size,
                                              devicePixelRatioF());
        // Centred at 35 % of the height, which keeps most of the icon above the fade that starts
        // at 40 %. In a box 300 px high the centre is at 105 and the fade starts at 120.
        painter.drawPixmap(QPointF(box.center().x() - size / 2.0, box.height() * 0.35 - size / 2.0), icon);
    }
    QLinearGradient fade(box.topLeft(), box.bottomLeft());
    fade.setColorAt(0.0, withOpacity(palette.surface, 0.0));
    fade.setColorAt(0.4, withOpacity(palette.surface, 0.0));
    fade.setColorAt(0.85, withOpacity(palette.surface, 0.55));
    fade.setColorAt(1.0, palette.surface);
    // Painted over the art but under the title. The last stop is the opaque surface colour, so the
    // picture runs into the sheet below without an edge.
    painter.fillRect(box, fade);

    const QFont font = appFont(kDetail.title.pointSize, kDetail.title.weight);
    painter.setFont(font);
    const int margin = kDetail.padding;
    // The text box ends half a margin above the bottom edge, and the text is aligned to the
    // bottom, so a long title wraps and grows upwards over the art.
    const QRectF text(margin, 0, box.width() - 2 * margin, box.height() - margin / 2.0);
    // Left is the leading side here: the painter mirrors it right to left.
    const int align = int(Qt::AlignBottom | Qt::AlignLeft | Qt::TextWordWrap);
    // The dark copy, moved by 1.5 px, is a shadow and has to be drawn first; the title then covers
    // it and stays legible where the art still shows through.
    painter.setPen(QColor(0, 0, 0, 160));
    painter.drawText(text.translated(1.5, 1.5), align, _title);
    painter.setPen(palette.text);
    painter.drawText(text, align, _title);
}

// ---- sheet

DetailModal::DetailModal(Entry entry, std::function<void()> play, AppState* state, Navigator* navigator,
                         QWidget* parent)
    : QDialog(parent), _entry(std::move(entry)), _playAction(std::move(play)), _state(state), _navigator(navigator),
      _tmdb(std::make_unique<TmdbClient>()),
      _nam(new QNetworkAccessManager, [](QNetworkAccessManager* nam) { nam->deleteLater(); }),
      _header(new DetailHeader(_entry.name())), _chips(new QWidget), _play(new QPushButton),
      _trailer(new QPushButton), _trailerSpinner(new CircularProgress(18, 2.5)), _loadingRow(new QWidget),
      _loadingText(new QLabel), _noDetails(new QLabel), _directorLabel(new QLabel), _directorValue(new QLabel),
      _castLabel(new QLabel), _castValue(new QLabel), _plot(new QLabel),
      _castTitle(new RowTitle(glyph::person, QString(), RowTitle::Size::header)), _castRow(new PosterRow(kCastRow)),
      _recommendTitle(new RowTitle(glyph::movies, QString(), RowTitle::Size::header)),
      _recommendRow(new PosterRow(kRecommendRow)) {
    setObjectName(QStringLiteral("detailSheet"));
    // sizeHint returns the same limit, so this is both the size the sheet asks for and the largest
    // it can have. When it gets less height, the content scrolls.
    setMaximumSize(kDetail.limit);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("detailScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so texts wrap and the sheet scrolls only up and
    // down.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    // No side margins here: the header and the two card strips run from edge to edge, while the
    // body layout and the title rows bring their own padding.
    column->setContentsMargins(0, 0, 0, kDetail.padding);
    column->setSpacing(tokens::kSpace.lg);
    column->addWidget(_header);
    connect(_header->closeButton(), &QAbstractButton::clicked, this, &QDialog::reject);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(kDetail.padding, 0, kDetail.padding, 0);
    body->setSpacing(tokens::kSpace.lg);
    // The layout installs itself on _chips, which owns it from then on; that is why no pointer is
    // kept and _render reaches it through _chips->layout().
    new FlowLayout(_chips, kDetail.chipGap, kDetail.chipGap);
    _chips->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(_chips);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(tokens::kSpace.gap);
    _play->setObjectName(QStringLiteral("detailPlay"));
    _play->setProperty("variant", QStringLiteral("filled"));
    _play->setIcon(icon(glyph::play, currentPalette().toThemeData().filledButtonForeground, kDetail.iconSize));
    connect(_play, &QPushButton::clicked, this, [this]() {
        // The sheet closes first; the caller's action may open the episode picker or the player.
        const std::function<void()> action = _playAction;
        // From here on only the local copy of the action is used, so the call no longer depends on
        // the sheet's members. An empty function is allowed and just closes the sheet.
        accept();
        if (action)
            action();
    });
    _trailer->setObjectName(QStringLiteral("detailTrailer"));
    _trailer->setIcon(icon(glyph::movies, currentPalette().text, kDetail.iconSize));
    connect(_trailer, &QPushButton::clicked, this, [this]() { runDetached(_watchTrailer()); });
    _trailerSpinner->setObjectName(QStringLiteral("detailTrailerSpinner"));
    _trailerSpinner->hide();
    buttons->addWidget(_play);
    buttons->addWidget(_trailer);
    buttons->addWidget(_trailerSpinner);
    buttons->addStretch(1);
    body->addLayout(buttons);

    auto* loadingLayout = new QHBoxLayout(_loadingRow);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    loadingLayout->addWidget(new CircularProgress(16, 2.0));
    setTextLook(_loadingText, kDetail.quiet);
    loadingLayout->addWidget(_loadingText);
    loadingLayout->addStretch(1);
    _loadingRow->setObjectName(QStringLiteral("detailLoading"));
    body->addWidget(_loadingRow);
    _noDetails->setObjectName(QStringLiteral("detailNoDetails"));
    setTextLook(_noDetails, kDetail.quiet);
    body->addWidget(_noDetails);

    auto* credits = new QGridLayout;
    credits->setHorizontalSpacing(tokens::kSpace.md);
    credits->setVerticalSpacing(tokens::kSpace.sm);
    credits->setColumnMinimumWidth(0, kDetail.labelWidth);
    credits->setColumnStretch(1, 1);
    int line = 0;
    // Both credit lines are built alike, one grid row each, with the label in column 0 and the
    // value in the stretching column 1. _render hides label and value together when there is no
    // text.
    for (auto [label, value] : {std::pair{_directorLabel, _directorValue}, std::pair{_castLabel, _castValue}}) {
        setTextLook(label, kDetail.creditLabel);
        // At least the column's width, wider where a language's word needs it.
        label->setMinimumWidth(kDetail.labelWidth);
        label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        setTextLook(value, kDetail.creditValue);
        value->setWordWrap(true);
        value->setTextFormat(Qt::PlainText);
        credits->addWidget(label, line, 0);
        credits->addWidget(value, line, 1);
        ++line;
    }
    _directorValue->setObjectName(QStringLiteral("detailDirector"));
    _castValue->setObjectName(QStringLiteral("detailCast"));
    body->addLayout(credits);
    _plot->setObjectName(QStringLiteral("detailPlot"));
    _plot->setWordWrap(true);
    // Rich text is needed for the line height that _render sets through HTML. It also means that
    // any text put in here must be escaped first.
    _plot->setTextFormat(Qt::RichText);
    setTextLook(_plot, kDetail.plot);
    body->addWidget(_plot);
    column->addLayout(body);

    _castRow->setObjectName(QStringLiteral("detailCastRow"));
    _recommendRow->setObjectName(QStringLiteral("detailRecommendRow"));
    // The pairs are spelled out as QWidget pointers because the title and the strip have different
    // classes, and the list needs one common type.
    for (auto [title, strip] : {std::pair<QWidget*, QWidget*>{_castTitle, _castRow},
                                std::pair<QWidget*, QWidget*>{_recommendTitle, _recommendRow}}) {
        // The title in the sheet's margins; the strip's own margins line its first card up with it.
        auto* titleRow = new QHBoxLayout;
        titleRow->setContentsMargins(kDetail.padding, 0, kDetail.padding, 0);
        titleRow->addWidget(title);
        column->addLayout(titleRow);
        column->addWidget(strip);
    }
    column->addStretch(1);
    connect(_castRow, &PosterRow::tapped, this, [this](int row) {
        // The card's position is used directly as an index into _cast, which works because _render
        // adds one card per person in the same order. The range check covers an index that no
        // longer fits the list. The recommendations below follow the same rule.
        if (row < 0 || row >= _cast.size())
            return;
        const TmdbCast& person = _cast[row];
        _navigator->openPage(new ActorView(person.id, person.name, person.profilePath, _state, _navigator));
    });
    connect(_recommendRow, &PosterRow::tapped, this, [this](int row) {
        if (row < 0 || row >= _recommendations.size())
            return;
        runDetached(
            _navigator->showDialog(new PlaylistSearchDialog(_recommendations[row].title, _state, _navigator)));
    });

    followLanguage(this, [this]() { _retranslate(); });
    _retranslate();
    // Started last, when the widgets exist and have been rendered once, so the loading has a
    // complete sheet to work on.
    runDetached(_load());
}

// Sets the fixed texts, then leaves the rest to _render, which builds the chips anew with the
// current language. It therefore needs all the widgets in place, and the constructor calls it
// after the layout is done. A series gets a different label on the play button.
void DetailModal::_retranslate() {
    const Strings s = Strings::of();
    _play->setText(s.t(_isSeries() ? QStringLiteral("detail.viewEpisodes") : QStringLiteral("detail.play")));
    _trailer->setText(s.t(QStringLiteral("detail.trailer")));
    _loadingText->setText(s.t(QStringLiteral("detail.loading")));
    _noDetails->setText(s.t(QStringLiteral("detail.noDetails")));
    _directorLabel->setText(s.t(QStringLiteral("detail.director")));
    _castLabel->setText(s.t(QStringLiteral("detail.cast")));
    _castTitle->setText(s.t(QStringLiteral("detail.cast")));
    _recommendTitle->setText(s.t(QStringLiteral("detail.moreLikeThis")));
    // The running time among the chips.
    _render();
}

DetailModal::~DetailModal() {
    // Closes the client while the members still exist, since they are destroyed only after this
    // body. The network manager's deleter calls deleteLater, so that object goes when the event
    // loop gets to it, not during the destruction of the sheet.
    _tmdb->close();
}

QSize DetailModal::sizeHint() const {
    return kDetail.limit;
}

bool DetailModal::_isSeries() const {
    return _entry.kind() == Kind::series;
}

QStringList DetailModal::artCandidates() const {
    return discovery::artCandidates(_info, _details, _entry.logo());
}

// Failures are remembered by address, not by position: with the candidates A, A, B and A failed,
// the result is B. It is empty when there are no candidates or all of them have failed.
QString DetailModal::artAddress() const {
    // The first candidate not known to fail: the same address may stand at more than one place.
    for (const QString& candidate : artCandidates()) {
        if (!_failedArt.contains(candidate))
            return candidate;
    }
    return {};
}

// Can be called at any time after construction and repeatedly, as it derives the display from the
// current members and not from what was shown before.
void DetailModal::_render() {
    const QList<discovery::Chip> chips = discovery::chips(_info, _details, _certification, Strings::of());
    QLayout* flow = _chips->layout();
    // A layout item does not own its widget, so both are deleted. The old chips go at once rather
    // than later, so chipTexts cannot find them next to the new ones.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const discovery::Chip& chip : chips)
        flow->addWidget(chipLabel(chip.text));
    _chips->setVisible(!chips.isEmpty());

    _trailer->setVisible(!_trailerBusy);
    _trailerSpinner->setVisible(_trailerBusy);
    // Disabled as well as hidden, so that a click triggered from code cannot start a second search
    // for the trailer while one is running.
    _trailer->setEnabled(!_trailerBusy);

    const QString director = discovery::directorLine(_info, _director);
    const QString cast = _info.value(QStringLiteral("cast"));
    const QString plot = discovery::plotText(_info, _details);
    _loadingRow->setVisible(_loading);
    // The message appears only after loading has ended and when chips, director, cast line and
    // plot are all empty; a plot alone is enough to suppress it. The card strips do not count
    // here.
    _noDetails->setVisible(!_loading && chips.isEmpty() && director.isEmpty() && cast.isEmpty() && plot.isEmpty());
    _directorValue->setText(director);
    _directorLabel->setVisible(!director.isEmpty());
    _directorValue->setVisible(!director.isEmpty());
    _castValue->setText(cast);
    _castLabel->setVisible(!cast.isEmpty());
    _castValue->setVisible(!cast.isEmpty());
    // Escaping keeps characters such as & and angle brackets in the plot from being read as HTML.
    // The unescaped text is stored as a property, from which plot() returns it without the markup.
    _plot->setText(QStringLiteral("<p style=\"line-height:160%\">") + plot.toHtmlEscaped() + QStringLiteral("</p>"));
    _plot->setProperty("plainText", plot);
    _plot->setVisible(!plot.isEmpty());

    QList<PosterItem> people;
    for (const TmdbCast& person : _cast)
        people.append({person.name, person.character, TmdbClient::image(person.profilePath), std::nullopt, false,
                       glyph::person});
    // The strip is filled only when the number of cards changes. With 12 people before and after a
    // language switch, the cards stay as they are instead of being rebuilt. The recommendations
    // are handled the same way.
    if (_castRow->count() != people.size())
        _castRow->setItems(people);
    _castTitle->setVisible(!people.isEmpty());
    _castRow->setVisible(!people.isEmpty());
    QList<PosterItem> titles;
    for (const TmdbCredit& title : _recommendations)
        titles.append({title.title, {}, TmdbClient::image(title.posterPath), std::nullopt, false, glyph::image});
    if (_recommendRow->count() != titles.size())
        _recommendRow->setItems(titles);
    _recommendTitle->setVisible(!titles.isEmpty());
    _recommendRow->setVisible(!titles.isEmpty());
    _syncArt();
}

QStringList DetailModal::chipTexts() const {
    QStringList texts;
    for (const QLabel* chip : _chips->findChildren<QLabel*>(QStringLiteral("detailChip")))
        texts.append(chip->text());
    return texts;
}

// Asks isHidden instead of isVisible: the latter is false for every child as long as the sheet
// itself is not on the screen, while isHidden follows what _render has set.
bool DetailModal::showsLoading() const {
    return !_loadingRow->isHidden();
}

bool DetailModal::showsNoDetails() const {
    return !_noDetails->isHidden();
}

// The empty string stands for a hidden line, so a caller need not check the visibility separately;
// castText and plot work the same way.
QString DetailModal::directorText() const {
    return _directorValue->isHidden() ? QString() : _directorValue->text();
}

QString DetailModal::castText() const {
    return _castValue->isHidden() ? QString() : _castValue->text();
}

QString DetailModal::plot() const {
    // The label's own text holds the HTML wrapper, so the plain text comes from the property that
    // _render sets along with it.
    return _plot->isHidden() ? QString() : _plot->property("plainText").toString();
}
