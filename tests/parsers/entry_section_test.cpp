// Entries placed in a section's shared blocks live by the same rules as entries of their own:
// copies outlive the list and the section, on any thread, and dropped lists give their memory back.
#include "core/xtream/entry_section.h"
#include "core/xtream/models.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

struct Texts {
    QString name, url, logo, group, tvgId, seriesId, streamId;
};

// Every way a name is kept (ASCII lower case, ASCII mixed case, wider than ASCII, empty) and
// texts that are packed wide, narrow or not at all.
const std::vector<Texts>& variety() {
    static const std::vector<Texts> cases = {
        {"film", "http://line.example.com:8080/movie/u/p/1.mp4", "http://img.example.com/posters/1.jpg", "Drama",
         "", "", "1"},
        {"The Film Of Films", "http://line.example.com:8080/movie/u/p/2.mkv", "", "Drama", "tv.1", "", "2"},
        {"Братья", "http://line.example.com:8080/movie/u/p/Братья.mp4", "", "Кино", "", "", "3"},
        {"", "", "", "", "", "", ""},
        {"Emoji 🎬 Night", "rtmp://host.example.org/app/😀", "short/", "", "🎬", "77", ""},
    };
    return cases;
}

Entry make(const Texts& t, int number = 0) {
    EntryTexts texts;
    const QString url = number ? t.url + QString::number(number) : t.url;
    texts.url = url;
    texts.logo = t.logo;
    texts.tvgId = t.tvgId;
    texts.seriesId = t.seriesId;
    texts.streamId = t.streamId;
    texts.group = t.group;
    texts.rating = 7.5;
    texts.added = 1700000000 + number;
    return Entry(Kind::movie, t.name, texts);
}

void expectTexts(const Entry& e, const Texts& t) {
    EXPECT_EQ(e.name(), t.name);
    EXPECT_EQ(e.nameLower(), t.name.toLower());
    EXPECT_EQ(e.url(), t.url);
    EXPECT_EQ(e.logo(), t.logo);
    EXPECT_EQ(e.group(), t.group);
    EXPECT_EQ(e.tvgId(), t.tvgId);
    EXPECT_EQ(e.seriesId(), t.seriesId);
    EXPECT_EQ(e.streamId(), t.streamId);
}

// `count` entries cycling through the variety, in one section (enough to fill several blocks).
EntryList buildList(int count) {
    EntrySection section;
    const EntrySection::Scope placing(section);
    EntryList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(make(variety()[std::size_t(i) % variety().size()]));
    return list;
}

} // namespace

TEST(EntrySection, PlacedEntriesEqualEntriesOfTheirOwn) {
    const EntryList placed = buildList(int(variety().size()));
    for (std::size_t i = 0; i < variety().size(); ++i) {
        SCOPED_TRACE(variety()[i].name.toStdString());
        expectTexts(placed[qsizetype(i)], variety()[i]);
        EXPECT_EQ(placed[qsizetype(i)], make(variety()[i]));
        EXPECT_EQ(Entry::fromJson(placed[qsizetype(i)].toJson()), placed[qsizetype(i)]);
    }
}

TEST(EntrySection, CopiesOutliveTheListAndTheSection) {
    // Kept things from neighbouring entries of one block, and from the last block.
    std::optional<Entry> kept, last;
    QString name, lower, url;
    {
        const EntryList list = buildList(50000);
        kept = list[1];
        last = list.last();
        name = list[0].name();
        lower = list[1].nameLower();
        url = list[2].url();
    }
    expectTexts(*kept, variety()[1]);
    expectTexts(*last, variety()[(50000 - 1) % variety().size()]);
    EXPECT_EQ(name, variety()[0].name);
    EXPECT_EQ(lower, variety()[1].name.toLower());
    EXPECT_EQ(url, variety()[2].url);

    // Growing a copied name must not write over its neighbours in the block.
    name.append(QStringLiteral(" and more text than there was room for"));
    lower.append(u'!');
    EXPECT_EQ(name, variety()[0].name + QStringLiteral(" and more text than there was room for"));
    EXPECT_EQ(lower, variety()[1].name.toLower() + u'!');
    expectTexts(*kept, variety()[1]);

    // The last holder of a block alone: growing in place is its to do.
    kept.reset();
    last.reset();
    name.append(u'.');
    EXPECT_TRUE(name.endsWith(QStringLiteral("room for.")));
}

TEST(EntrySection, EntriesCrossThreadsWhileTheListGoes) {
    for (int round = 0; round < 20; ++round) {
        std::optional<EntryList> list;
        std::thread builder([&list] { list = buildList(20000); });
        builder.join();

        std::atomic<int> go{0};
        std::atomic<qsizetype> read{0};
        std::vector<Entry> survivors(4);
        std::vector<QString> names(4);
        std::vector<std::thread> readers;
        for (int r = 0; r < 4; ++r) {
            readers.emplace_back([&, r, copy = *list] {
                while (!go.load())
                    std::this_thread::yield();
                // Copies made and dropped while other threads drop theirs and the list itself.
                qsizetype seen = 0;
                for (qsizetype i = r; i < copy.size(); i += 97) {
                    const Entry e = copy[i];
                    seen += e.url().size() + e.name().size() + e.nameLower().size();
                }
                read += seen;
                survivors[std::size_t(r)] = copy[r * 1000 + 1];
                names[std::size_t(r)] = copy[r * 1000 + 2].name();
            });
        }
        go.store(1);
        list.reset();
        for (auto& reader : readers)
            reader.join();
        EXPECT_GT(read.load(), 0);
        for (std::size_t r = 0; r < survivors.size(); ++r) {
            expectTexts(survivors[r], variety()[(r * 1000 + 1) % variety().size()]);
            EXPECT_EQ(names[r], variety()[(r * 1000 + 2) % variety().size()].name);
        }
    }
}

TEST(EntrySection, ListsBuiltAndDroppedKeepMemoryFlat) {
#ifndef __GLIBC__
    GTEST_SKIP() << "the heap is counted through the C library";
#else
    auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    // One list's worth, to compare growth with.
    const std::size_t before = inUse();
    if (before == 0)
        GTEST_SKIP() << "the heap is not the C library's here (a sanitizer's allocator)";
    std::size_t oneList = 0;
    {
        const EntryList list = buildList(30000);
        (void)list.first().url();
        oneList = inUse() - before;
    }
    const std::size_t settled = inUse();
    for (int round = 0; round < 25; ++round) {
        EntryList list = buildList(30000);
        (void)list[round].url();
        // A reader still holding one entry while the next list is built.
        const Entry held = list[round * 7];
        list = EntryList();
        EXPECT_FALSE(held.name().isNull());
    }
    EXPECT_LT(inUse(), settled + oneList / 2) << "one list takes " << oneList << " bytes";
#endif
}
