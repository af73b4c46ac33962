#pragma once

#include "fake_server.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace fake {

// A small PNG of one colour, written without an image library.
std::string pngImage(int width, int height, unsigned rgb);

// The film database on a FakeServer: API v3 answers from the real sample files of a data directory
// (e.g. <shared data>/tmdb), whatever id is asked for, and PNG posters and portraits.
// Requests without the right "api_key" get TMDB's 401 answer.
class FakeTmdb {
public:
    // An empty key accepts any non-empty key. API under apiPrefix, images under imagePrefix.
    FakeTmdb(FakeServer& server, const QString& dataDir, std::string apiKey = {},
             std::string apiPrefix = "/3", std::string imagePrefix = "/t/p/");

    QString apiBase() const;   // for TmdbClient
    QString imageBase() const; // for Config::tmdbImageBase

    // Answers one API path (without prefix or query) with this body instead of the sample file.
    void setAnswer(const std::string& path, std::string body, int status = 200);
    // Every text value of the answers served so far: names, titles and plots a screen shows as they come.
    QStringList servedTexts() const;

private:
    struct State;
    std::shared_ptr<State> _state;
    FakeServer& _server;
    std::string _apiPrefix;
    std::string _imagePrefix;
};

} // namespace fake
