/*
 * Follows pictures from address to painted widget, then checks which badges a card shows. The
 * fixture serves one generated PNG for paths under /img/ and counts those requests, so a cache hit
 * shows up as a count that does not rise. Widgets are given an address and a size, shown, and the
 * loader's state for that address is polled until it is ready or failed. The scrolling test makes
 * the server hang and watches the running loads instead. The decoded cache and the badge table
 * need no server at all.
 */
#include "fake_server.h"
#include "test_env.h"
#include "theme/app_theme.h"
#include "widgets/card_grid_view.h"
#include "widgets/catalogue_card.h"
#include "widgets/image_loader.h"
#include "widgets/poster_image.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using testing_support::TempSupportDir;
using testing_support::waitUntil;

namespace {

// Encodes a plain picture in memory. The buffer has to be open for writing before QImage can save
// into it, and the result is a std::string because the HTTP response takes one.
std::string png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A picture server that counts what it is asked for.
class PictureServer : public testing::Test {
protected:
    void SetUp() override {
        server.start();
        // The handler reads `picture` when a request comes in, so the fixture must outlive the
        // running server. TearDown stops it before the members go.
        server.get("/img/.*", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(picture, "image/png");
        });
        loader = std::make_unique<ImageLoader>(cacheDir.path());
    }
    void TearDown() override {
        server.clearFaults();
        server.stop();
    }
    QString at(const QString& path) const { return server.baseUrl() + path; }
    int imageRequests() const {
        int count = 0;
        // rfind with position 0 can match at the start only, which makes it a prefix test:
        // "/img/a.png" counts and "/broken.png" does not.
        for (const fake::RecordedRequest& r : server.requests())
            count += r.path.rfind("/img/", 0) == 0 ? 1 : 0;
        return count;
    }

    // Declared before the server and so destroyed after it, since the route's handler refers to
    // it. The size of 400 by 600 is larger than the widgets, so decoding has to scale it down.
    std::string picture = png(400, 600);
    fake::FakeServer server;
    TempSupportDir cacheDir;
    std::unique_ptr<ImageLoader> loader;
};

} // namespace

TEST_F(PictureServer, BadAddressesShowTheFallbackWithoutAnyRequest) {
    // Empty, blank, another scheme, no address at all and a local file. The ftp entry has the same
    // path as the good address below, so a request for it would raise the count.
    const QStringList bad{"", "     ", at("/img/a.png").replace("http://", "ftp://"), "not a uri at all",
                          "file:///etc/hostname"};
    // Held by pointer because a QWidget can be neither copied nor moved into a vector.
    std::vector<std::unique_ptr<PosterImage>> posters;
    for (const QString& address : bad) {
        posters.push_back(std::make_unique<PosterImage>(address, PosterFit::cover, 0xE3F4));
        posters.back()->resize(150, 220);
        posters.back()->show();
    }
    // A good address with the scheme in capitals, to know when the loader has answered.
    PosterImage good(at("/img/a.png").replace("http://", "HTTP://"), PosterFit::cover, 0xE3F4);
    good.resize(150, 220);
    good.show();
    ASSERT_TRUE(waitUntil([&]() { return loader->peek(good.address()).state == LoadedImage::State::ready; }));
    for (const auto& poster : posters) {
        // repaint() paints at once, so lastPaint() tells of the present state. update() would only
        // schedule the painting.
        poster->repaint();
        EXPECT_EQ(poster->lastPaint(), PosterPaint::fallback) << poster->address().toStdString();
    }
    // The single request belongs to the good address, which also shows that a scheme in capitals
    // is accepted.
    EXPECT_EQ(imageRequests(), 1);
    // Decoded at the width it is shown at, not at its own.
    EXPECT_EQ(loader->peek(good.address()).image.width(), 150);
    good.repaint();
    EXPECT_NE(good.lastPaint(), PosterPaint::fallback);
}

TEST_F(PictureServer, PicturesSeenOnceComeFromTheDiskCache) {
    {
        // The inner block destroys this widget before its loader is replaced, so no widget from
        // the first run lives on into the second.
        PosterImage poster(at("/img/cached.png"), PosterFit::contain, 0xE3F4);
        poster.resize(200, 120);
        poster.show();
        ASSERT_TRUE(waitUntil([&]() { return loader->peek(poster.address()).state == LoadedImage::State::ready; }));
    }
    ASSERT_EQ(imageRequests(), 1);
    // A new run: a fresh loader over the same folder.
    loader.reset();
    loader = std::make_unique<ImageLoader>(cacheDir.path());
    PosterImage again(at("/img/cached.png"), PosterFit::contain, 0xE3F4);
    again.resize(200, 120);
    again.show();
    ASSERT_TRUE(waitUntil([&]() { return loader->peek(again.address()).state == LoadedImage::State::ready; }));
    // The new loader starts with nothing decoded in memory, so a count still at 1 means the
    // picture came from the folder.
    EXPECT_EQ(imageRequests(), 1);

    // A broken picture and a missing one end on the fallback.
    server.get("/broken.png", [](const httplib::Request&, httplib::Response& res) {
        // The answer claims to be a PNG, but its bytes cannot be decoded. Failure must therefore
        // be found when decoding, not from the content type.
        res.set_content("not a picture", "image/png");
    });
    PosterImage broken(at("/broken.png"), PosterFit::cover, 0xE3F4);
    PosterImage missing(at("/nothing-here.png"), PosterFit::cover, 0xE3F4);
    for (PosterImage* poster : {&broken, &missing}) {
        poster->resize(100, 100);
        poster->show();
    }
    ASSERT_TRUE(waitUntil([&]() {
        // Both kinds of failure end in the same state, whether bytes came that were no picture or
        // the address had no route.
        return loader->peek(broken.address()).state == LoadedImage::State::failed &&
               loader->peek(missing.address()).state == LoadedImage::State::failed;
    }));
    broken.repaint();
    EXPECT_EQ(broken.lastPaint(), PosterPaint::fallback);
}

TEST_F(PictureServer, OnlyVisibleCardsLoadAndScrolledAwayLoadsAreCancelled) {
    // Every picture hangs: what is in flight is exactly what the grid wants.
    server.setFault("*", fake::Fault::of(fake::Fault::Kind::Hang));
    EntryList entries;
    for (int i = 0; i < 400; ++i) {
        EntryFields fields;
        fields.url = QStringLiteral("http://127.0.0.1:9/movie/%1.mp4").arg(i);
        // The picture's number is the row, which lets the loop at the end turn a requested path
        // back into a row.
        entries.append(Entry(Kind::movie, QStringLiteral("Film %1").arg(i), at(QStringLiteral("/img/%1.png").arg(i)),
                             fields));
    }
    CardGridView grid;
    grid.catalogue()->setEntries(entries);
    grid.resize(900, 700);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QList<int> first = grid.visibleRows();
    ASSERT_FALSE(first.isEmpty());
    // Fewer than 40 of 400 rows shows that the grid scrolls and does not treat its whole list as
    // visible.
    ASSERT_LT(first.size(), 40);
    ASSERT_TRUE(waitUntil([&]() { return loader->loadsInFlight() == first.size(); }));
    EXPECT_EQ(grid.catalogue()->count(), 400);

    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    const QList<int> last = grid.visibleRows();
    ASSERT_FALSE(last.isEmpty());
    // The two screens share no row, so loads left over from the first would keep the count above
    // `last.size()`.
    EXPECT_GT(last.first(), first.last());
    ASSERT_TRUE(waitUntil([&]() { return loader->loadsInFlight() == last.size(); }));
    // Nothing between the two screens was asked for.
    for (const fake::RecordedRequest& r : server.requests()) {
        // For "/img/37.png" the fields between slashes are "", "img" and "37.png". Field 2 cut at
        // the dot gives 37.
        const int n = QString::fromStdString(r.path).section('/', 2, 2).section('.', 0, 0).toInt();
        EXPECT_TRUE(first.contains(n) || last.contains(n)) << r.path;
    }
    grid.hide();
    EXPECT_TRUE(waitUntil([&]() { return loader->loadsInFlight() == 0; }));
}

TEST(DecodedCache, KeepsWithinItsBudgetDroppingTheLeastRecentlyUsed) {
    // Room for three pictures: RGB32 takes 4 bytes a pixel, so one of 100 by 100 needs 40,000
    // bytes and the limit is 120,000. After five insertions the two oldest have to be gone.
    ImageLoader loader(QString(), 3 * 100 * 100 * 4);
    // Its pixels are left unset, as the cache test depends on the size alone.
    QImage picture(100, 100, QImage::Format_RGB32);
    for (int i = 0; i < 5; ++i)
        loader.insertDecoded(QStringLiteral("http://h/%1.png").arg(i), picture);
    EXPECT_LE(loader.decodedBytes(), loader.decodedLimit());
    // A dropped picture reports loading and not failed, since it can be fetched again.
    EXPECT_EQ(loader.peek("http://h/0.png").state, LoadedImage::State::loading);
    EXPECT_EQ(loader.peek("http://h/4.png").state, LoadedImage::State::ready);
    // Wider pictures shrink to the given width in proportion: 800 by 400 becomes 720 by 720 * 400
    // / 800 = 360. The next one, 300 wide, is below the limit and is not enlarged.
    EXPECT_EQ(ImageLoader::decode(QByteArray::fromStdString(png(800, 400)), 720).size(), QSize(720, 360));
    EXPECT_EQ(ImageLoader::decode(QByteArray::fromStdString(png(300, 450)), 720).size(), QSize(300, 450));
    EXPECT_TRUE(ImageLoader::decode("garbage", 100).isNull());
}

// ---- what a card shows

struct BadgeCase {
    const char* what;
    bool live, hovered, focused, favourite, hasInfo, reduceMotion;
    double rating;
    // Seconds before the test's `now`. A negative value means the entry has no time of adding.
    qint64 addedAgo;
    CardBadges expected;
};

class CardBadgeTable : public testing::TestWithParam<BadgeCase> {};

TEST_P(CardBadgeTable, FollowTheCardsState) {
    const BadgeCase& c = GetParam();
    // A fixed time keeps the ages in the table independent of the clock.
    constexpr qint64 now = 1'700'000'000;
    EntryFields fields;
    fields.rating = c.rating;
    // 60 gives 1,699,999,940, a minute ago, while -1 gives 0. An age of 20 * 86400 seconds is
    // twenty days, which the table expects to be too old for the new badge.
    fields.added = c.addedAgo < 0 ? 0 : now - c.addedAgo;
    Card card;
    card.entry = Entry(c.live ? Kind::live : Kind::movie, "Item", QString(), fields);
    // The live cases set the entry's kind and the card's style together, so the table does not
    // cover a card where the two differ.
    card.liveStyle = c.live;
    card.hovered = c.hovered;
    card.focused = c.focused;
    card.favourite = c.favourite;
    card.hasInfo = c.hasInfo;
    card.reduceMotion = c.reduceMotion;
    card.nowSeconds = now;
    const CardBadges b = badgesFor(card);
    // Compared field by field without stopping, so one run names each badge that is wrong.
    EXPECT_EQ(b.veil, c.expected.veil) << c.what;
    EXPECT_EQ(b.newBadge, c.expected.newBadge) << c.what;
    // Expected as text with one decimal, 8 as "8.0" and 6.24 as "6.2". A rating of 0 shows
    // nothing, nor does a film at rest or a live card.
    EXPECT_EQ(b.rating, c.expected.rating) << c.what;
    // The star appears on hover or focus, and also at rest for a favourite, where it is gold.
    EXPECT_EQ(b.star, c.expected.star) << c.what;
    EXPECT_EQ(b.goldStar, c.expected.goldStar) << c.what;
    EXPECT_EQ(b.info, c.expected.info) << c.what;
    // Keyboard focus brings the veil just as hovering does, but with motion reduced the card must
    // not lift.
    EXPECT_EQ(b.lifted, c.expected.lifted) << c.what;
}

// veil, new, rating, star, gold, info, lifted
INSTANTIATE_TEST_SUITE_P(
    Table, CardBadgeTable,
    testing::Values(
        BadgeCase{"live, hovered, new and rated", true, true, false, false, false, false, 7.5, 60,
                  {true, false, std::nullopt, true, false, false, true}},
        BadgeCase{"film at rest, new", false, false, false, false, true, false, 8, 60,
                  {false, true, std::nullopt, false, false, false, false}},
        BadgeCase{"film hovered, rating 8", false, true, false, false, true, false, 8, -1,
                  {true, false, QString("8.0"), true, false, true, true}},
        BadgeCase{"film hovered, rating 0", false, true, false, false, true, false, 0, -1,
                  {true, false, std::nullopt, true, false, true, true}},
        BadgeCase{"favourite at rest", false, false, false, true, true, false, 6, 20 * 86400,
                  {false, false, std::nullopt, true, true, false, false}},
        BadgeCase{"keyboard focus, motion reduced", false, false, true, false, true, true, 6.24, -1,
                  {true, false, QString("6.2"), true, false, true, false}},
        BadgeCase{"no info action", false, true, false, false, false, false, 0, -1,
                  {true, false, std::nullopt, true, false, false, true}}));
