/*
 * Shows one guide programme and closes with a code for what the viewer chose to do with it. The
 * constructor fills in the day and times, picks at most one action button by comparing the
 * programme's times with the given now, and puts a loading text where the description goes.
 * setDetails later replaces that text and uncovers the sub-title and categories; the constructor
 * calls it at once when the programme already carries a description.
 */
#include "views/guide_programme_dialog.h"

#include "core/i18n/strings.h"
#include "core/rules/epg_rules.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "views/guide_timeline.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct InfoStyle {
    int maxWidth = 480;
    TextLook when{12, QFont::Normal, TextTone::muted};
    TextLook subTitle{13, QFont::DemiBold};
    TextLook description{12.5, QFont::Normal};
    TextLook categories{11.5, QFont::Normal, TextTone::muted};
};
constexpr InfoStyle kInfo{};

QLabel* wrapped(QWidget* parent, const QString& name, const TextLook& look) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // These texts come from guide data and are shown exactly as they are; QLabel would otherwise
    // guess at markup in them.
    label->setTextFormat(Qt::PlainText);
    setTextLook(label, look);
    return label;
}

} // namespace

GuideProgrammeDialog::GuideProgrammeDialog(const Entry& channel, const EpgItem& programme, qint64 now, bool canReplay,
                                         QWidget* parent)
    : DialogFrame(programme.title, parent, true, glyph::guide), _when(wrapped(this, QStringLiteral("programmeWhen"), kInfo.when)),
      _subTitle(wrapped(this, QStringLiteral("programmeSubTitle"), kInfo.subTitle)),
      _description(wrapped(this, QStringLiteral("programmeDescription"), kInfo.description)),
      _categories(wrapped(this, QStringLiteral("programmeCategories"), kInfo.categories)) {
    setObjectName(QStringLiteral("programmeInfo"));
    setLimits(QSize(kInfo.maxWidth, QWIDGETSIZE_MAX));
    const Strings s = Strings::of();
    const QDate day = QDateTime::fromSecsSinceEpoch(programme.start).date();
    // Counted by local calendar date, not by 24 hours: seen at 23:50, a programme at 00:10 is 1
    // day away and reads as tomorrow.
    const int days = int(QDateTime::fromSecsSinceEpoch(now).date().daysTo(day));
    // Isolated so that a Latin channel name keeps its place in a right-to-left sentence, and the
    // times run from start to end in every language.
    const QString when = s.f(QStringLiteral("timeline.when"),
                             QChar(0x2068) + channel.name() + QChar(0x2069),
                             GuideTimeline::dayName(days, now),
                             QChar(0x2066) + epg::clock(programme.start) + QStringLiteral("–") +
                                 epg::clock(programme.end) + QChar(0x2069));
    _when->setText(when);
    body()->addWidget(_when);
    _subTitle->hide();
    body()->addWidget(_subTitle);
    body()->addSpacing(tokens::kSpace.md);
    _description->setText(s.t(QStringLiteral("timeline.loading")));
    body()->addWidget(_description);
    _categories->hide();
    body()->addWidget(_categories);

    // The end is exclusive: a programme ending exactly at now has ended and falls to the replay
    // test. One that has ended and cannot be replayed gets no button, and _action stays null.
    const bool onAir = programme.start <= now && now < programme.end;
    if (onAir) {
        _action = addMainButton(s.t(QStringLiteral("timeline.watch")), false);
        connect(_action, &QPushButton::clicked, this, [this]() { done(watch); });
    } else if (programme.end <= now && canReplay) {
        _action = addMainButton(s.t(QStringLiteral("timeline.replay")), false);
        connect(_action, &QPushButton::clicked, this, [this]() { done(replay); });
    } else if (programme.start > now) {
        _action = addMainButton(s.t(QStringLiteral("timeline.remind")), false);
        connect(_action, &QPushButton::clicked, this, [this]() { done(remind); });
    }
    if (_action)
        _action->setObjectName(QStringLiteral("programmeAction"));
    // Returning here leaves the loading text up until setDetails is called from outside.
    if (programme.description.isEmpty())
        return;
    setDetails(GuideProgramme{programme.start, programme.end, programme.title, programme.subTitle,
                              programme.description, {}, {}, {}, {}});
}

void GuideProgrammeDialog::setDetails(const std::optional<GuideProgramme>& details) {
    const Strings s = Strings::of();
    // A description of nothing but spaces counts as none.
    const bool described = details && !details->description.trimmed().isEmpty();
    _description->setText(described ? details->description.trimmed() : s.t(QStringLiteral("timeline.noDescription")));
    _description->setAccessibleName(_description->text());
    // The label is uncovered here but not hidden again, so a later call without a sub-title keeps
    // the one shown before.
    if (details && !details->subTitle.isEmpty()) {
        _subTitle->setText(details->subTitle);
        _subTitle->show();
    }
    if (details && !details->categories.isEmpty()) {
        _categories->setText(details->categories.join(QStringLiteral(" · ")));
        _categories->show();
    }
    // Fitted again, because wrapped text that has just appeared changes the height needed.
    adjustSize();
}
