// The demo account's catalogue at full size. Details, guide and playlist come from the generated
// provider; the lists are replaced so that they spread over many categories and point at pictures
// this server draws.
#include "demo.h"
#include "provider_routes.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QBuffer>

#include <iostream>
#include <map>
#include <memory>
#include <mutex>

namespace {

// These counts go to the generated provider as well as to the loops below, which keeps the ids of
// both in step: channels 1001 to 1300, films 2001 to 7000, series 3001 to 3500. Film and series
// numbers overlap, so an id is unique only together with its kind.
constexpr int kLive = 300;
constexpr int kFilms = 5000;
constexpr int kSeries = 500;

// A name's position decides its category id, counted from 1 here, so "News" is 1 and "Shopping"
// 20. Reordering the list moves channels to other names.
const char* const kLiveCategories[] = {"News", "Sports", "Kids", "Movies", "Music", "Documentary", "Entertainment",
                                       "Lifestyle", "Science", "Travel", "Food", "Business", "Weather", "Nature",
                                       "Regional", "International", "Comedy", "Classics", "History", "Shopping"};
// Ids start at 100, so these twelve take 100 to 111; more than 100 names would run into the series
// ids.
const char* const kFilmCategories[] = {"Action", "Drama", "Comedy", "Thriller", "Science Fiction", "Animation",
                                       "Romance", "Horror", "Family", "Adventure", "Crime", "Documentary"};
// Ids start at 200, which gives these eight 200 to 207.
const char* const kSeriesCategories[] = {"Crime", "Documentary", "Drama", "Comedy", "Kids", "Reality",
                                         "Science Fiction", "Mystery"};

// Takes arrays and objects only: a value of another type passes through toObject() and comes out
// as an empty object.
std::string json(const QJsonValue& value) {
    const QByteArray bytes = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return bytes.toStdString();
}

// The array's length is deduced from the argument, so a name added to a list needs no count
// changed. Ids are written as strings, the same form the items use in their category_id.
template <size_t N>
std::string categories(const char* const (&names)[N], int firstId) {
    QJsonArray list;
    for (size_t i = 0; i < N; ++i)
        list.append(QJsonObject{{"category_id", QString::number(firstId + static_cast<int>(i))},
                                {"category_name", QString::fromLatin1(names[i])},
                                {"parent_id", 0}});
    return json(list);
}

// Hues spread evenly so that neighbouring items differ.
QColor hueFor(int n) { return QColor::fromHsv((n * 47) % 360, 150, 170); }

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format must be named, as a buffer has no file extension to derive it from.
    image.save(&buffer, "PNG");
    return bytes;
}

QImage drawLogo(int n) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; clearing it also leaves the corners outside the
    // rounded square transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hueFor(n));
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 48, 48);
    p.setPen(Qt::white);
    QFont font;
    // Three digits need the smaller size to fit into the 224-pixel square.
    font.setPixelSize(n >= 100 ? 84 : 110);
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    return image;
}

QImage drawPoster(const QString& kind, int n) {
    QImage image(300, 450, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 450);
    // Neighbouring posters lie 3 * 47 = 141 degrees of hue apart. The extra 11 gives a series
    // another colour than the film of the same number: film 1 gets hue 141, series 1 gets 14 * 47
    // % 360 = 298.
    const QColor base = hueFor(n * 3 + (kind == QLatin1String("series") ? 11 : 0));
    fill.setColorAt(0, base.lighter(130));
    fill.setColorAt(1, base.darker(260));
    p.fillRect(image.rect(), fill);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    // The centre moves with n % 7 from x = 114 to x = 186. With a radius of 110 the circle spans 4
    // to 296 at the extremes and stays inside the 300-pixel width.
    p.drawEllipse(QPointF(150 + (n % 7) * 12 - 36, 170), 110, 110);
    p.setPen(Qt::white);
    QFont font;
    font.setBold(true);
    font.setPixelSize(30);
    p.setFont(font);
    const QString title = kind == QLatin1String("series") ? QStringLiteral("Series") : QStringLiteral("Film");
    p.drawText(QRect(20, 320, 260, 40), Qt::AlignHCenter | Qt::AlignVCenter, title);
    font.setPixelSize(56);
    // The painter holds its own copy of the font, so the new size takes effect only once it is set
    // again.
    p.setFont(font);
    p.drawText(QRect(20, 360, 260, 70), Qt::AlignHCenter | Qt::AlignVCenter, QString::number(n));
    return image;
}

// Pictures are drawn on first request and kept; one painter at a time keeps font access simple.
void installArt(fake::FakeServer& server) {
    struct Cache {
        std::mutex mutex;
        std::map<std::string, std::string> pictures;
    };
    // Shared with the handler, which keeps the cache alive after this function has returned.
    auto cache = std::make_shared<Cache>();
    server.get("/demo/art/(logo|film|series)/[0-9]+\\.png", [cache](const httplib::Request& req,
                                                                   httplib::Response& res) {
        // Held until the response is filled, so that two requests for the same new picture draw it
        // once and the map is not changed during a lookup.
        std::lock_guard lock(cache->mutex);
        auto found = cache->pictures.find(req.path);
        if (found == cache->pictures.end()) {
            // The leading slash yields an empty first part: "/demo/art/logo/7.png" splits into "",
            // "demo", "art", "logo", "7.png", so the kind is part 3 and the file name part 4. The
            // route's pattern guarantees this shape.
            const QStringList parts = QString::fromStdString(req.path).split(QLatin1Char('/'));
            const QString kind = parts.value(3);
            const int n = parts.value(4).section(QLatin1Char('.'), 0, 0).toInt();
            const QImage image = kind == QLatin1String("logo") ? drawLogo(n) : drawPoster(kind, n);
            found = cache->pictures.emplace(req.path, png(image).toStdString()).first;
        }
        res.set_content(found->second, "image/png");
    });
}

// Programme titles by channel theme; a channel shows them in turn from a place of its own.
const char* const kShows[] = {"Morning Briefing", "World Report",  "Match Day Live",   "Cartoon Parade",
                              "Evening News",     "Late Movie",    "Chart Countdown",  "Wild Coasts",
                              "Market Watch",     "Kitchen Stories", "Weather Outlook", "Stand-up Hour",
                              "Great Journeys",   "Science Now",   "Classic Cinema",   "History Uncovered",
                              "Regional Roundup", "The Big Quiz",  "Night Shift Talk", "Design Studio"};

// The short guide of each channel: two programmes past, the one on air and three to come, of 30 to
// 90 minutes; every seventh channel has none.
void installDemoGuide(fake::FakeProvider& provider, int live, int themes) {
    // Read once, so that the programmes of all channels are laid out around the same moment.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    constexpr int shows = static_cast<int>(std::size(kShows));
    for (int i = 1; i <= live; ++i) {
        QJsonArray listings;
        if (i % 7 != 0) {
            const int lengths[] = {30, 45, 60, 90};
            // Rounds down to a quarter of an hour, then goes back one to four quarters and two
            // more hours. At 10:07 channel 1 starts at 10:00 - 0:30 - 2:00 = 7:30, and its lengths
            // of 45, 60 and 90 minutes put the third programme at 9:15 to 10:45.
            qint64 start = now - now % 900 - 900 * (1 + i % 4) - 3600 * 2;
            for (int k = 0; k < 6 && start <= now + 6 * 3600; ++k) {
                // The third programme can end too early and is then stretched past now. At 10:07
                // channel 3 starts at 7:00 and runs 90, 30 and 45 minutes, ending at 9:45, so the
                // end moves to 10:22.
                qint64 end = start + lengths[(i + k) % 4] * 60;
                // The third programme is the one on air.
                if (k == 2 && end <= now)
                    end = now + 900 * (1 + i % 3);
                // Steps of three through twenty titles do not repeat within six programmes.
                // Channel 1 takes titles 1, 4, 7 and so on; channel 21 has the same theme, but i /
                // themes shifts it to start at 2.
                const QString title = QString::fromLatin1(kShows[(i % themes + k * 3 + i / themes) % shows]);
                listings.append(QJsonObject{{"title", QString::fromLatin1(title.toUtf8().toBase64())},
                                            {"start_timestamp", QString::number(start)},
                                            {"stop_timestamp", QString::number(end)}});
                // Each programme starts where the last one ended, including a stretched end, so
                // there are no gaps or overlaps.
                start = end;
            }
        }
        // Also runs for channels without programmes, which get an explicit empty list. The id must
        // equal the stream_id in the channel list.
        provider.setDetail("get_short_epg", std::to_string(1000 + i), json(QJsonObject{{"epg_listings", listings}}));
    }
}

} // namespace

std::shared_ptr<fake::FakeProvider> installDemoCatalogue(fake::FakeServer& server) {
    // Static, so the provider is installed on the first call only, and later calls work on and
    // return that same object.
    static std::shared_ptr<fake::FakeProvider> provider =
        fake::installProvider(server, "demo", "demo", {}, kLive, kFilms, kSeries);
    installArt(server);
    // Must match the route in installArt(). The lists below store full addresses, built from the
    // base address as it is now.
    const QString art = server.baseUrl() + QStringLiteral("/demo/art/");

    // The first ids 1, 100 and 200 must agree with the category_id formulas in the loops below.
    provider->setAnswer("get_live_categories", categories(kLiveCategories, 1));
    provider->setAnswer("get_vod_categories", categories(kFilmCategories, 100));
    provider->setAnswer("get_series_categories", categories(kSeriesCategories, 200));

    constexpr int liveCount = static_cast<int>(std::size(kLiveCategories));
    QJsonArray channels;
    for (int i = 1; i <= kLive; ++i) {
        // Channels go round the categories, and the name counts the rounds: 1 is "News 1", 20 is
        // "Shopping 1", 21 is "News 2" and 300 is "Shopping 15".
        const int category = (i - 1) % liveCount;
        // Same ids as the generated guide, so every channel has its programmes.
        channels.append(QJsonObject{
            {"num", i},
            {"name", QStringLiteral("%1 %2").arg(QString::fromLatin1(kLiveCategories[category])).arg(1 + (i - 1) / liveCount)},
            {"stream_type", "live"},
            {"stream_id", 1000 + i},
            {"stream_icon", art + QStringLiteral("logo/%1.png").arg(i)},
            {"epg_channel_id", QStringLiteral("demo%1.tv").arg(i)},
            {"added", QString::number(1700000000 + i * 60)},
            {"category_id", QString::number(1 + category)},
            {"tv_archive", i % 3 == 0 ? 0 : 1},
            {"tv_archive_duration", i % 3 == 0 ? "0" : "7"}});
    }
    provider->setAnswer("get_live_streams", json(channels));
    installDemoGuide(*provider, kLive, liveCount);

    constexpr int filmCategories = static_cast<int>(std::size(kFilmCategories));
    QJsonArray films;
    // Categories are picked by i % 12, so film 1 falls into 101 and film 12 into 100. Ratings run
    // from 4.0 to 9.4: film 1 gets 4.7, while film 8 wraps round (56 % 55 = 1) to 4.1.
    for (int i = 1; i <= kFilms; ++i) {
        films.append(QJsonObject{{"num", i},
                                 {"name", QStringLiteral("Demo Film %1").arg(i)},
                                 {"stream_type", "movie"},
                                 {"stream_id", 2000 + i},
                                 {"stream_icon", art + QStringLiteral("film/%1.png").arg(i)},
                                 {"rating", QString::number(4.0 + (i * 7 % 55) / 10.0, 'f', 1)},
                                 {"added", QString::number(1700000000 + i * 3600)},
                                 {"category_id", QString::number(100 + i % filmCategories)},
                                 {"container_extension", "mp4"}});
    }
    provider->setAnswer("get_vod_streams", json(films));

    constexpr int seriesCategories = static_cast<int>(std::size(kSeriesCategories));
    QJsonArray shows;
    // Series carry series_id, cover and last_modified where films have stream_id, stream_icon and
    // added. Ratings are whole numbers from 5 to 9.
    for (int i = 1; i <= kSeries; ++i) {
        shows.append(QJsonObject{{"num", i},
                                 {"name", QStringLiteral("Demo Series %1").arg(i)},
                                 {"series_id", 3000 + i},
                                 {"cover", art + QStringLiteral("series/%1.png").arg(i)},
                                 {"rating", QString::number(5 + i % 5)},
                                 {"last_modified", QString::number(1710000000 + i * 3600)},
                                 {"category_id", QString::number(200 + i % seriesCategories)}});
    }
    provider->setAnswer("get_series", json(shows));

    // std::endl flushes, so the addresses appear at once even when the output goes to a pipe or
    // file.
    std::cout << "demo catalogue: " << kLive << " channels in " << liveCount << " categories, " << kFilms
              << " films, " << kSeries << " series; pictures under " << art.toStdString() << std::endl;
    std::cout << "M3U playlists: " << server.baseUrl().toStdString() << "/playlist.m3u, with catch-up "
              << server.baseUrl().toStdString() << "/catchup.m3u (both name the guide)" << std::endl;
    return provider;
}
