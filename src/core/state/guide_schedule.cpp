#include "core/state/guide_schedule.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"

GuideSchedule::GuideSchedule(AppState* state, QObject* parent) : QObject(parent), _state(state) {
    // A playlist that opens while another refresh still runs gets its turn when that one ends.
    connect(state, &AppState::changed, this, &GuideSchedule::_consider);
    connect(state, &AppState::guideChanged, this, &GuideSchedule::_consider);
    _hourly.setInterval(kCheckEveryMs);
    connect(&_hourly, &QTimer::timeout, this, [this]() {
        if (_state->sessionActive() && _state->profileId() > 0 && !_state->guideRefreshing())
            runDetached(_state->refreshGuides(false));
    });
    _hourly.start();
    _consider();
}

void GuideSchedule::_consider() {
    if (!_state->sessionActive() || _state->profileId() <= 0 || _state->guideRefreshing())
        return;
    // A profile shown from the cache learns its account's guide address once the account answers.
    const bool attached = _state->client() != nullptr;
    if (_state->sessionCounter() == _session && _state->profileId() == _profile && attached == _attached)
        return;
    _session = _state->sessionCounter();
    _profile = _state->profileId();
    _attached = attached;
    runDetached(_state->refreshGuides(false));
}
