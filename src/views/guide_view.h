#pragma once

#include "core/rules/epg_rules.h"
#include "core/xtream/models.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class AppState;
class BrandedState;
class GuideChannelModel;
class GuideListView;
class GuideTimeline;
class QComboBox;
class Navigator;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class RecentChannelModel;
class ScreenHeader;
class Settings;

// The TV guide: every live channel of the catalogue with its number, logo, name, the programme on air
// with its progress and the next one, under a strip of recently played channels. Programmes are fetched
// per channel as rows come into sight (at most 4 at a time, the newest waiting request first) and kept
// in memory while the screen lives. Choosing a channel opens the player through the navigator.
class GuideView : public QWidget {
    Q_OBJECT
public:
    GuideView(AppState* state, Settings* settings, Navigator* navigator, QWidget* parent = nullptr);
    ~GuideView() override;

    QLabel* titleLabel() const { return _title; }
    QLineEdit* searchField() const { return _search; }
    QPushButton* hideNoEpgChip() const { return _hideChip; }
    QPushButton* searchEpgChip() const { return _searchChip; }
    QLabel* recentLabel() const { return _recentLabel; }
    GuideListView* recentStrip() const { return _recentStrip; }
    RecentChannelModel* recentModel() const { return _recentModel; }
    GuideListView* list() const { return _list; }
    GuideChannelModel* channels() const { return _model; }
    // The empty state while it shows, otherwise nullptr.
    BrandedState* emptyState() const;

    // The timeline instead of the list (the header's switch; remembered).
    QPushButton* timelineChip() const { return _timelineChip; }
    GuideTimeline* timeline() const { return _timeline; }
    QPushButton* nowButton() const { return _nowButton; }
    QPushButton* tonightButton() const { return _tonightButton; }
    QComboBox* dayBox() const { return _dayBox; }
    // Which future programmes carry a reminder mark.
    void setReminded(std::function<bool(const Entry& channel, const EpgItem& programme)> test);

    // Programme fetches under way now, and started since the screen opened.
    int fetchesInFlight() const { return _queue.inFlight(); }
    int fetchesStarted() const { return _started; }

signals:
    // The viewer asked to be reminded of a future programme (timeline key R or its menu, information).
    void reminderRequested(const Entry& channel, const EpgItem& programme);

private:
    friend struct GuideViewAccess;

    // Sets a reminder for a programme ahead, or cancels the one it has.
    void _toggleReminder(const Entry& channel, const EpgItem& programme);
    void _ensureEpg(const Entry& channel);
    QCoro::Task<void> _fetch(Entry channel);
    void _onAnswer(const QString& key);
    // Works the list out again now; `_redrawSoon` coalesces bursts of answers into one.
    void _refresh();
    bool _wholeListFilter() const;
    void _requestWholeList(const EntryList& live);
    QCoro::Task<void> _readStored(EntryList live);
    void _requestShownRows();
    EntryList _recentChannels();
    void _play(const Entry& entry);
    void _showTimeline(bool on);
    void _fillDays();
    bool _canReplay(const Entry& channel, const EpgItem& programme) const;
    QCoro::Task<void> _showInfo(Entry channel, EpgItem programme);
    void _retranslate();

    AppState* _state;
    Settings* _settings;
    Navigator* _navigator;
    QString _query;
    bool _hideNoEpg = false;
    bool _searchEpg = false;
    epg::FetchQueue _queue;
    // Channels that answered while a whole-list filter was on: that filter does not ask them again.
    QSet<QString> _filterAnswered;
    // The channels asked for, by programme key, until their answer comes.
    QHash<QString, Entry> _asked;
    // Moves whenever the guide behind the programmes changes; answers read before it are dropped.
    quint64 _guideGeneration = 0;
    // The generation whose stored now and next were read for a whole-list filter.
    quint64 _storedRead = ~quint64(0);
    int _started = 0;
    QTimer _redrawSoon;
    // The recent strip's entries, kept while the live list and the preference are the same.
    const Entry* _recentFor = nullptr;
    QStringList _recentUids;
    EntryList _recent;

    ScreenHeader* _header;
    QLabel* _title;
    QPushButton* _hideChip;
    QPushButton* _searchChip;
    QPushButton* _timelineChip;
    QLineEdit* _search;
    QLabel* _recentLabel;
    GuideListView* _recentStrip;
    RecentChannelModel* _recentModel;
    QStackedWidget* _content;
    GuideListView* _list;
    GuideChannelModel* _model;
    BrandedState* _empty;
    QWidget* _timelinePage;
    QPushButton* _nowButton;
    QPushButton* _tonightButton;
    QComboBox* _dayBox;
    GuideTimeline* _timeline;
    bool _timelineOn = false;
    // Days back the timeline offers: a week when a channel of the list can replay, else none.
    int _daysBack = 0;
    const Entry* _daysFor = nullptr;
};
