#pragma once

#include "core/log.h"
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
