/*
 * Lists the guide sources held by the application state and lets the viewer switch, shift, add,
 * remove and refresh them. The controls do not change the rows themselves: each starts a detached
 * task on AppState, and its guideChanged and guideProgressChanged signals lead back to _render.
 * _render rebuilds the row widgets when the list itself differs from the one last shown, and
 * otherwise only updates them in place. The two static functions turn sources into a line of text
 * without needing a dialog.
 */
#include "views/guide_sources_dialog.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/rules/guide_shift.h"
#include "core/i18n/strings.h"
#include "core/rules/playlists_rules.h"
#include "core/xmltv/guide_fetch.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "widgets/dropdown_arrow.h"
#include "widgets/elided_label.h"
#include "widgets/switch_toggle.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

constexpr TextLook kStatusLook{12, QFont::Normal, TextTone::muted};
constexpr TextLook kErrorLook{12, QFont::Normal, TextTone::text};
constexpr int kRowGap = 12;
constexpr QSize kLimits{640, 680};
constexpr int kWidth = 560;

} // namespace

// The first case that fits wins: switched off, being read right now, failed, no reading yet, and
// last the time of the reading with its number of programmes. A switched-off source therefore does
// not show an old error.
QString GuideSourcesDialog::statusText(const GuideSource& source, bool refreshing,
                                       const std::optional<AppState::GuideProgress>& progress) {
    const Strings s = Strings::of();
    if (!source.enabled)
        return s.t(QStringLiteral("pl.guideOff"));
    // Progress belongs to one source at a time; during the same refresh the others go on to show
    // their own last state.
    if (refreshing && progress && progress->sourceId == source.id) {
        const QLocale locale;
        // With a known total this is a percentage, multiplied before dividing so that whole
        // numbers keep the fraction: 300 of 1200 gives 25. With a total of 0 there is nothing to
        // divide by, and the amount received is shown instead.
        const QString amount =
            progress->total > 0
                ? locale.toString(int(100 * progress->received / progress->total)) + locale.percent()
                : locale.formattedDataSize(progress->received);
        return s.f(QStringLiteral("pl.guideReading"), amount);
    }
    if (!source.error.isEmpty())
        return s.f(QStringLiteral("pl.guideFailed"), source.error);
    // No time stored means no reading has succeeded so far; while a refresh runs, that reads as
    // refreshing rather than never.
    if (source.refreshedAt <= 0)
        return s.t(refreshing ? QStringLiteral("pl.guideRefreshing") : QStringLiteral("pl.guideNever"));
    const QDateTime at = QDateTime::fromSecsSinceEpoch(source.refreshedAt);
    // Today's reading by its time alone.
    const QString when = at.date() == QDate::currentDate() ? QLocale().toString(at.time(), QLocale::ShortFormat)
                                                           : QLocale().toString(at, QLocale::ShortFormat);
    return s.f(QStringLiteral("pl.guideState"), when, QLocale().toString(source.programmes));
}

// Picks one source to speak for the whole list and returns its statusText. Switched-off sources
// are passed over in both loops.
QString GuideSourcesDialog::summary(const QList<GuideSource>& sources, bool refreshing,
                                    const std::optional<AppState::GuideProgress>& progress) {
    if (sources.isEmpty())
        return Strings::of().t(refreshing ? QStringLiteral("pl.guideRefreshing") : QStringLiteral("pl.guideNone"));
    // A failure says so first; otherwise the freshest reading.
    const GuideSource* shown = nullptr;
    // A reading under way is looked for in a loop of its own, so that it wins even over a failed
    // source that stands earlier in the list.
    for (const GuideSource& source : sources) {
        if (!source.enabled)
            continue;
        if (progress && progress->sourceId == source.id && refreshing)
            return statusText(source, refreshing, progress);
    }
    for (const GuideSource& source : sources) {
        if (!source.enabled)
            continue;
        if (!source.error.isEmpty())
            return statusText(source, refreshing);
        // Strictly later, so of two sources read at the same second the earlier in the list is
        // kept.
        if (!shown || source.refreshedAt > shown->refreshedAt)
            shown = &source;
    }
    // Nothing was picked only if every source is switched off; the first one then supplies the
    // text for off.
    return shown ? statusText(*shown, refreshing) : statusText(sources.first(), refreshing);
}

GuideSourcesDialog::GuideSourcesDialog(AppState* state, QWidget* parent)
    : DialogFrame(QString(), parent, true, glyph::guide), _state(state),
      _list(new QWidget(this)), _empty(new QLabel(this)), _address(new QLineEdit(this)),
      _addressError(new QLabel(this)), _add(nullptr), _refresh(nullptr) {
    setObjectName(QStringLiteral("guideSourcesDialog"));
    setLimits(kLimits);
    _list->setMinimumWidth(kWidth);
    auto* listLayout = new QVBoxLayout(_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(kRowGap);
    body()->addWidget(_list);
    _empty->setObjectName(QStringLiteral("guideSourcesEmpty"));
    _empty->setTextFormat(Qt::PlainText);
    setTextLook(_empty, kStatusLook);
    body()->addWidget(_empty);

    auto* label = new QLabel(this);
    setTextStyle(label, TextStyle::labelLarge);
    body()->addSpacing(kRowGap);
    body()->addWidget(label);
    auto* addRow = new QHBoxLayout();
    _address->setObjectName(QStringLiteral("guideSourceAddress"));
    _address->setClearButtonEnabled(true);
    label->setBuddy(_address);
    addRow->addWidget(_address, 1);
    _add = new QPushButton(this);
    _add->setObjectName(QStringLiteral("guideSourceAdd"));
    addRow->addWidget(_add);
    body()->addLayout(addRow);
    _addressError->setObjectName(QStringLiteral("guideSourceAddressError"));
    _addressError->setWordWrap(true);
    setTextLook(_addressError, kErrorLook);
    _addressError->hide();
    body()->addWidget(_addressError);

    _refresh = addLeadingButton(QString());
    _refresh->setObjectName(QStringLiteral("guideSourcesRefresh"));
    QPushButton* done = addMainButton(QString());
    done->setObjectName(QStringLiteral("guideSourcesDone"));
    // Focus given to the dialog goes to the address field, so the viewer can type at once.
    setFocusProxy(_address);

    connect(_address, &QLineEdit::textChanged, this, &GuideSourcesDialog::_check);
    // Enter goes through the button, so both ways of adding share one handler and an address that
    // fails _check is not sent.
    connect(_address, &QLineEdit::returnPressed, this, [this]() {
        if (_add->isEnabled())
            _add->click();
    });
    connect(_add, &QPushButton::clicked, this, [this]() { runDetached(_addSource()); });
    connect(_refresh, &QPushButton::clicked, this, [this]() { runDetached(_state->refreshGuides(true)); });
    connect(_state, &AppState::guideChanged, this, &GuideSourcesDialog::_render);
    connect(_state, &AppState::guideProgressChanged, this, &GuideSourcesDialog::_render);
    // The fixed texts are all set in this callback, so a change of language can redo them. The
    // address error gets its text here too; elsewhere it is only shown or hidden.
    followTexts([this, label, done](const Strings& s) {
        setTitle(s.t(QStringLiteral("pl.guide")));
        _empty->setText(s.t(QStringLiteral("pl.guideNone")));
        label->setText(s.t(QStringLiteral("pl.guideAddress")));
        _address->setPlaceholderText(s.t(QStringLiteral("pl.guideAddressHint")));
        _address->setAccessibleName(label->text());
        _add->setText(s.t(QStringLiteral("common.add")));
        _addressError->setText(s.t(QStringLiteral("pl.addressInvalid")));
        _refresh->setText(s.t(QStringLiteral("pl.guideRefresh")));
        done->setText(s.t(QStringLiteral("common.done")));
    });
    // The rows' texts are redone with the rows.
    followLanguage(this, [this]() { _render(); });
    _check();
    _render();
}

// Trims just as _addSource does, so the text tested is the text sent. An empty field disables the
// button without showing an error.
void GuideSourcesDialog::_check() {
    const QString text = _address->text().trimmed();
    const bool valid = isPlaylistAddress(text);
    _add->setEnabled(valid);
    _addressError->setVisible(!text.isEmpty() && !valid);
}

QCoro::Task<void> GuideSourcesDialog::_addSource() {
    // The dialog may be destroyed while the task waits. This pointer lives in the coroutine and
    // then turns null, so it is tested before any member is used again.
    QPointer<GuideSourcesDialog> self(this);
    const QString text = _address->text().trimmed();
    // Clearing runs _check through textChanged, which disables the button, so a second click
    // cannot send the same address. The text was copied first to be put back on refusal.
    _address->clear();
    try {
        co_await _state->addGuideSource(text);
    } catch (const std::invalid_argument&) {
        if (self) {
            // Setting the text runs _check, which hides the error if the address passes its test;
            // the error must therefore be shown after this line.
            _address->setText(text);
            _addressError->show();
        }
    }
}

void GuideSourcesDialog::_render() {
    const QList<GuideSource>& sources = _state->guideSources();
    const bool refreshing = _state->guideRefreshing();
    _refresh->setEnabled(!refreshing && !sources.isEmpty());
    // Rows are compared by id and by whether they can be removed, in order, as these decide which
    // widgets exist. All else is updated below. Keeping the widgets matters because progress
    // signals also lead here, and a rebuild would take away focus or an open drop-down.
    bool sameRows = sources.size() == _shown.size();
    for (qsizetype i = 0; sameRows && i < sources.size(); ++i)
        sameRows = sources[i].id == _shown[i].id && sources[i].added == _shown[i].added;
    _shown = sources;
    _empty->setVisible(sources.isEmpty());
    if (!sameRows) {
        // The switch's parent is the widget of the whole row, and its children go with it.
        // Deletion is deferred because this can run inside a signal sent by one of those children.
        for (const SourceRow& row : std::as_const(_rows))
            row.toggle->parentWidget()->deleteLater();
        _rows.clear();
        for (const GuideSource& source : sources) {
            SourceRow row;
            row.id = source.id;
            auto* line = new QWidget(_list);
            line->setObjectName(QStringLiteral("guideSourceRow"));
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(kRowGap);
            row.toggle = new SwitchToggle(line);
            row.toggle->setObjectName(QStringLiteral("guideSourceSwitch"));
            layout->addWidget(row.toggle, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            row.address = new ElidedLabel(QString(), line);
            row.address->setTextFormat(Qt::PlainText);
            row.address->setObjectName(QStringLiteral("guideSourceUrl"));
            row.status = new QLabel(line);
            row.status->setTextFormat(Qt::PlainText);
            row.status->setObjectName(QStringLiteral("guideSourceStatus"));
            row.status->setWordWrap(true);
            setTextLook(row.status, kStatusLook);
            texts->addWidget(row.address);
            texts->addWidget(row.status);
            layout->addLayout(texts, 1);
            row.shift = new QComboBox(line);
            row.shift->setObjectName(QStringLiteral("guideSourceShift"));
            row.shift->setFocusPolicy(Qt::StrongFocus);
            dressDropdown(row.shift);
            // Item 0 carries an invalid value and stands for no shift. Its text is filled in
            // below, so that it follows the language.
            row.shift->addItem(QString(), QVariant());
            for (double hours : guide_shift::choices())
                row.shift->addItem(guide_shift::text(hours), hours);
            layout->addWidget(row.shift, 0, Qt::AlignTop);
            // Other rows keep a null remove pointer, which the update below tests.
            if (source.added) {
                row.remove = new IconButton(glyph::remove, line);
                row.remove->setObjectName(QStringLiteral("guideSourceRemove"));
                layout->addWidget(row.remove, 0, Qt::AlignTop);
                connect(row.remove, &IconButton::clicked, this,
                        [this, id = source.id]() { runDetached(_state->removeGuideSource(id)); });
            }
            // The source is found by id, not by row number, since the list may have changed by
            // then. A switch that already matches the state writes nothing.
            connect(row.toggle, &SwitchToggle::toggled, this, [this, id = source.id](bool on) {
                for (const GuideSource& s : _state->guideSources())
                    if (s.id == id && s.enabled != on)
                        runDetached(_state->setGuideSourceEnabled(id, on));
            });
            // activated is sent for the viewer's own choice and not for setCurrentIndex, so
            // showing a stored shift does not write it back.
            connect(row.shift, &QComboBox::activated, this, [this, id = source.id, box = row.shift](int index) {
                const QVariant v = box->itemData(index);
                runDetached(_state->setGuideSourceOffset(id, v.isValid() ? std::optional<double>(v.toDouble())
                                                                         : std::nullopt));
            });
            static_cast<QVBoxLayout*>(_list->layout())->addWidget(line);
            _rows.append(row);
        }
    }
    const Strings s = Strings::of();
    // Rows and sources match one to one here: either the rows were just rebuilt from this list or
    // it was found to be the same.
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        const GuideSource& source = sources[i];
        const SourceRow& row = _rows[i];
        // Setting the switch to the stored state must not look like the viewer turning it.
        const QSignalBlocker quiet(row.toggle);
        row.toggle->setChecked(source.enabled);
        row.toggle->setAccessibleName(s.t(QStringLiteral("pl.guideSourceOn")));
        row.toggle->setToolTip(row.toggle->accessibleName());
        row.shift->setAccessibleName(s.t(QStringLiteral("pl.guideShift")));
        row.shift->setToolTip(row.shift->accessibleName());
        row.shift->setItemText(0, s.t(QStringLiteral("pl.guideShiftNone")));
        if (row.remove) {
            row.remove->setToolTip(s.t(QStringLiteral("common.delete")));
            row.remove->setAccessibleName(row.remove->toolTip());
        }
        const QString origin = s.t(source.added ? QStringLiteral("pl.guideYours") : QStringLiteral("pl.guideFromPlaylist"));
        row.address->setText(xmltv::displayAddress(QUrl(source.url)));
        row.address->setToolTip(row.address->text());
        row.status->setText(origin + QStringLiteral("  \u00B7  ") +
                            statusText(source, refreshing, _state->guideProgress()));
        const QSignalBlocker quietShift(row.shift);
        int index = 0;
        // findData gives -1 for an offset that is not among the choices; the row then shows item 0
        // and the stored value stays as it is.
        if (source.offsetHours)
            index = std::max(0, row.shift->findData(*source.offsetHours));
        row.shift->setCurrentIndex(index);
    }
}
