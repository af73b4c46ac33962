/*
 * Each method forwards to a TmdbClient member. The cache, its order and the disk directory come
 * back as references, so what a test writes there changes the state the clients share.
 */
#pragma once

#include "core/tmdb/tmdb_client.h"

// Reaches the film database client's request addresses and its shared caches.
struct TmdbClientTestAccess {
    static QString address(const TmdbClient& client, const QString& path) { return client._address(path); }
    static QHash<QString, QJsonValue>& cache() { return TmdbClient::_cache(); }
    static QList<QString>& cacheOrder() { return TmdbClient::_cacheOrder(); }
    static void memPut(const QString& address, const QJsonValue& value) { TmdbClient::_memPut(address, value); }
    static QString& diskDir() { return TmdbClient::_diskDir(); }
    static void resetCaches() { TmdbClient::_resetCaches(); }
};
