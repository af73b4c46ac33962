#pragma once

#include "core/platform/log.h"
#include "core/xtream/xtream_client.h"
#include "fake_server.h"
#include "provider_routes.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

// The client's request machinery and its pure helpers, for tests.
struct XtreamClientTestAccess {
    static QUrl api(const XtreamClient& c, const QString& action, const QList<QPair<QString, QString>>& extra = {}) {
        return c._api(action, extra);
    }
    static QCoro::Task<QString> getBody(XtreamClient& c, const QUrl& address) { return c._getBody(address); }
    static QCoro::Task<QHash<QString, QString>> categoryMap(XtreamClient& c, const QString& action) {
        return c._categoryMap(action);
    }
    static QCoro::Task<EntryList> parseWithFallback(XtreamClient& c, XtreamClient::Parser parser,
                                                    ParsePayload payload) {
        return c._parseWithFallback(std::move(parser), std::move(payload));
    }
    static QString flex(const QJsonValue& value) { return XtreamClient::_flex(value); }
    static QString field(const QJsonObject& object, const QStringList& keys) { return XtreamClient::_field(object, keys); }
    static QString maybeBase64(const QString& text) { return XtreamClient::_maybeBase64(text); }
    static qint64 parseEpgTime(const QString& timestamp, const QString& date) {
        return XtreamClient::_parseEpgTime(timestamp, date);
    }
};

// A fake provider on 127.0.0.1, a log in a temporary directory, and short time-outs.
class XtreamFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Log::init(dir.path());
        provider = std::make_shared<fake::FakeProvider>("user", "pass");
        provider->generate(6, 9, 4);
        provider->install(server);
        server.start();
    }
    void TearDown() override {
        // Closed clients release their connections on the next event-loop turn; give them one, so
        // the server need not wait out its keep-alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Log::shutdown();
    }

    std::unique_ptr<XtreamClient> makeClient(int requestMs = 3000, int listMs = 3000,
                                             const QString& password = QStringLiteral("pass")) {
        return std::make_unique<XtreamClient>(server.baseUrl(), QStringLiteral("user"), password, requestMs,
                                              listMs);
    }

    QString logText() const {
        QFile file(Log::path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QByteArray sharedFile(const QString& relative) {
        QFile file(QStringLiteral(KESTROVA_SHARED_DATA "/xtream/") + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared first so it stops last, after the provider has woken any hanging answer.
    fake::FakeServer server;
    std::shared_ptr<fake::FakeProvider> provider;
    testing_support::TempSupportDir dir;
};
