/*
 * Builds a dialog about one programme and, while the programme can still be reminded of, a button
 * that sets or cancels its reminder. The constructor creates the labels and controls, and one
 * refresh method fills the texts that depend on language or reminder state. That refresh runs at
 * the end of construction, on a language change, when the reminders change and around each toggle.
 * The toggle is a coroutine that shares its busy and failed flags with the refresh.
 */
#include "widgets/programme_info.h"

#include "core/i18n/strings.h"
#include "core/platform/async.h"
#include "core/rules/epg_rules.h"
#include "core/state/reminders.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct ProgrammeInfoStyle {
    QSize limits{460, 560};
};
constexpr ProgrammeInfoStyle kInfo{};

// Plain text, so markup in a channel name or programme description is shown as written and not
// interpreted.
QLabel* wrapped(QWidget* parent, const QString& objectName, TextStyle style) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, style);
    return label;
}

} // namespace

// The base class is initialised first, so it reads the title before the item is moved into its
// member.
ProgrammeInfoDialog::ProgrammeInfoDialog(Entry channel, EpgItem item, Reminders* reminders, QWidget* parent)
    : DialogFrame(item.title, parent, true, glyph::guide), _channel(std::move(channel)), _item(std::move(item)),
      _reminders(reminders) {
    setObjectName(QStringLiteral("programmeInfo"));
    setLimits(kInfo.limits);
    auto* channelName = wrapped(this, QStringLiteral("programmeChannel"), TextStyle::titleMedium);
    channelName->setText(_channel.name());
    body()->addWidget(channelName);
    _when = wrapped(this, QStringLiteral("programmeWhen"), TextStyle::bodyMedium);
    body()->addWidget(_when);
    if (!_item.subTitle.trimmed().isEmpty()) {
        auto* sub = wrapped(this, QStringLiteral("programmeSubTitle"), TextStyle::bodyMedium);
        sub->setText(_item.subTitle.trimmed());
        body()->addWidget(sub);
    }
    _description = wrapped(this, QStringLiteral("programmeDescription"), TextStyle::bodyMedium);
    _description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body()->addWidget(_description);
    // Decided once, at construction. The note and the button are made together, so a null button
    // also means there is no note; the refresh relies on this.
    if (_reminders && _reminders->canRemind(_item.start)) {
        _note = wrapped(this, QStringLiteral("programmeNote"), TextStyle::bodySmall);
        body()->addWidget(_note);
        // Starts without text; the refresh below sets it from the reminder's state.
        _remind = addMainButton(QString(), false);
        _remind->setObjectName(QStringLiteral("programmeRemind"));
        connect(_remind, &QPushButton::clicked, this, [this]() { runDetached(_toggle()); });
        connect(_reminders, &Reminders::changed, this, &ProgrammeInfoDialog::_retranslate);
    }
    _retranslate();
    followLanguage(this, [this]() { _retranslate(); });
}

void ProgrammeInfoDialog::_retranslate() {
    const Strings strings = Strings::of();
    const QLocale locale(strings.code());
    const QDate day = QDateTime::fromSecsSinceEpoch(_item.start).date();
    // Isolated left to right, so "21:00–22:30" keeps its order in a right-to-left sentence.
    const QString times = QStringLiteral("\u2066") + epg::clock(_item.start) + QStringLiteral("–") +
                          epg::clock(_item.end) + QStringLiteral("\u2069");
    _when->setText(strings.f(QStringLiteral("programme.when"), locale.toString(day, QLocale::ShortFormat), times));
    const QString description = _item.description.trimmed();
    _description->setText(description.isEmpty() ? strings.t(QStringLiteral("programme.noDescription")) : description);
    if (!_remind)
        return;
    // Both are asked anew on each refresh, as the programme may start while the dialog is open.
    const bool set = _reminders->isSet(_channel.uid(), _item.start);
    const bool started = !_reminders->canRemind(_item.start);
    _remind->setText(strings.t(set ? QStringLiteral("reminder.cancel") : QStringLiteral("reminder.remind")));
    _remind->setAccessibleName(_remind->text());
    // A reminder that is set can be cancelled even after the start, but a new one cannot be set
    // then. While a toggle runs the button is off in either case.
    _remind->setEnabled(!_busy && (set || !started));
    // The first match wins: a failure hides the other notes, and "started" appears only when no
    // reminder is set.
    const QString note = _failed ? strings.t(QStringLiteral("reminder.failed"))
                         : started && !set ? strings.t(QStringLiteral("reminder.started"))
                         : set ? strings.t(QStringLiteral("reminder.isSet"))
                               : QString();
    _note->setText(note);
    _note->setVisible(!note.isEmpty());
}

// Runs detached, so the dialog or the reminders may be destroyed while it waits. The guarded
// pointers live in the coroutine and turn null when that happens.
QCoro::Task<void> ProgrammeInfoDialog::_toggle() {
    QPointer<ProgrammeInfoDialog> self(this);
    QPointer<Reminders> reminders(_reminders);
    const QString uid = _channel.uid();
    const bool set = _reminders->isSet(uid, _item.start);
    _busy = true;
    _failed = false;
    // Shows the busy state before the first wait, which disables the button and keeps a second
    // click from starting another toggle.
    _retranslate();
    bool ok = true;
    try {
        if (set) {
            co_await reminders->remove(uid, _item.start);
        } else {
            const Reminder reminder{uid, _channel.name(), _item.title, _item.start, _item.end};
            ok = co_await reminders->add(reminder);
        }
    } catch (...) {
        // An exception from either call counts as a failure, like a false result from adding.
        // Removing reports failure only by throwing.
        ok = false;
    }
    // Must come before any member is touched. The refresh also uses the plain reminders pointer,
    // so it may not run once the reminders are gone.
    if (!self || !reminders)
        co_return;
    _busy = false;
    _failed = !ok;
    _retranslate();
}
