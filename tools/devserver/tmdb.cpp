// The demo film database under "/tmdb": real sample answers from the shared data folder, any API key.
#include "fake_server.h"
#include "tmdb_routes.h"

#include <QDir>
#include <QFileInfo>

#include <iostream>
#include <memory>

void installDemoTmdb(fake::FakeServer& server) {
    // The samples sit beside the project checkout, not inside it.
    QString data = QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                                   QStringLiteral("/../../../shared/data/tmdb"));
    // A clone elsewhere on this machine uses the shared copy.
    if (!QFileInfo(data).isDir() && QFileInfo(QStringLiteral("/work/shared/data/tmdb")).isDir())
        data = QStringLiteral("/work/shared/data/tmdb");
    static std::unique_ptr<fake::FakeTmdb> tmdb =
        std::make_unique<fake::FakeTmdb>(server, data, std::string(), "/tmdb/3", "/tmdb/t/p/");
    std::cout << "tmdb: " << tmdb->apiBase().toStdString() << " (tmdbApiBase), images "
              << tmdb->imageBase().toStdString() << " (tmdbImageBase)";
    if (!QFileInfo(data).isDir())
        std::cout << " - no samples at " << data.toStdString() << ", every answer is 404";
    std::cout << std::endl;
}
