#pragma once

#include <QString>

// The playlists screen's rules: values in, values out, no widgets.

// What the status pill of the current playlist says.
enum class AccountStatus { active, expired, blocked };
// "expired" is expired; "banned", "blocked" and "disabled" are blocked (any case); anything else active.
AccountStatus accountStatusOf(const QString& status);
// The status's text key ("status.active", ...).
QString accountStatusKey(AccountStatus status);

// Whether a typed playlist or guide address can be asked for: an http or https address with a host.
bool isPlaylistAddress(const QString& text);
