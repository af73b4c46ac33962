#include "core/xtream/models.h"

#include <QJsonValue>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <utility>
#include <string_view>

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::movie:
        return QStringLiteral("movie");
    case Kind::series:
        return QStringLiteral("series");
    case Kind::live:
        break;
    }
    return QStringLiteral("live");
}

std::optional<Kind> kindFromName(QStringView name) {
    if (name == u"live")
        return Kind::live;
    if (name == u"movie")
        return Kind::movie;
    if (name == u"series")
        return Kind::series;
    return std::nullopt;
}

// An address prefix shared by the entries that start with it (the account part of stream
// addresses, a poster host's directory). Interned per thread among the last few seen, which is
// what a list parse or a database load produces: long runs of entries with the same prefixes.
struct Entry::Prefix {
    QAtomicInt ref;
    QString text;

    static Prefix* intern(QStringView text);
    static void release(Prefix* prefix) {
        if (prefix && !prefix->ref.deref())
            delete prefix;
    }
};

namespace {

// Shorter prefixes are not worth a shared block.
constexpr qsizetype minimumPrefix = 12;

struct PrefixCache {
    static constexpr int size = 8;
    std::array<void*, size> entries{};
    int next = 0;
};

constexpr std::size_t alignUp(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

using Cache = std::atomic<QString*>;

constexpr std::size_t cachesOffset(std::size_t dataSize) { return alignUp(dataSize, alignof(Cache)); }

const QString& emptyText() {
    static const QString empty;
    return empty;
}

bool fitsLatin1(QStringView text) {
    // No early exit: the loop vectorises, and nearly every text fits.
    char16_t seen = 0;
    for (const char16_t c : std::u16string_view(text.utf16(), std::size_t(text.size())))
        seen |= c;
    return seen <= 0xff;
}

enum class AsciiCase { lower, mixed, other };

// Whether toLower would change an ASCII text, which is simple to lower here; toLower looks every
// character up in the Unicode tables. Nearly every name is ASCII.
AsciiCase asciiCaseOf(QStringView text) {
    char16_t seen = 0;
    bool upper = false;
    for (const char16_t c : std::u16string_view(text.utf16(), std::size_t(text.size()))) {
        seen |= c;
        upper |= c >= u'A' && c <= u'Z';
    }
    return seen >= 0x80 ? AsciiCase::other : upper ? AsciiCase::mixed : AsciiCase::lower;
}

void lowerAscii(QStringView text, char16_t* out) {
    for (const char16_t c : std::u16string_view(text.utf16(), std::size_t(text.size())))
        *out++ = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// name.toLower(), sharing name when nothing changes.
QString lowerOf(const QString& name) {
    switch (asciiCaseOf(name)) {
    case AsciiCase::lower:
        return name;
    case AsciiCase::mixed: {
        QString lower(name.size(), Qt::Uninitialized);
        lowerAscii(name, reinterpret_cast<char16_t*>(lower.data()));
        return lower;
    }
    case AsciiCase::other:
        break;
    }
    QString lower = name.toLower();
    return lower == name ? name : lower;
}

// A name and its lower case, from a view. A mixed-case ASCII name has both texts in one block: two
// QStrings with their own places in it and one reference each, so the last of them frees it and a
// change to either copies it first, as for any shared text. A list parse makes one allocation per
// name instead of two.
std::pair<QString, QString> namesOf(QStringView name) {
    if (asciiCaseOf(name) != AsciiCase::mixed) {
        QString copy = name.toString();
        QString lower = lowerOf(copy);
        return {std::move(copy), std::move(lower)};
    }
    const qsizetype size = name.size();
    auto [block, chars] = QTypedArrayData<char16_t>::allocate(2 * (size + 1));
    std::copy_n(name.utf16(), size, chars);
    chars[size] = 0;
    char16_t* lower = chars + size + 1;
    lowerAscii(name, lower);
    lower[size] = 0;
    block->ref();
    return {QString(QString::DataPointer(block, chars, size)), QString(QString::DataPointer(block, lower, size))};
}

} // namespace

Entry::Prefix* Entry::Prefix::intern(QStringView text) {
    struct Owner {
        PrefixCache cache;
        ~Owner() {
            for (void* slot : cache.entries)
                release(static_cast<Prefix*>(slot));
        }
    };
    thread_local Owner owner;
    PrefixCache& cache = owner.cache;
    for (void* slot : cache.entries) {
        auto* prefix = static_cast<Prefix*>(slot);
        if (prefix && prefix->text == text) {
            prefix->ref.ref();
            return prefix;
        }
    }
    auto* prefix = new Prefix;
    prefix->text = text.toString();
    prefix->ref.storeRelaxed(2); // the caller's and the cache's
    release(static_cast<Prefix*>(cache.entries[cache.next]));
    cache.entries[cache.next] = prefix;
    cache.next = (cache.next + 1) % PrefixCache::size;
    return prefix;
}

// Layout after Data: one cache pointer and one length per present packed text, then the texts.
namespace {

struct PackedLayout {
    Cache* caches;
    quint32* lengths;
    char* texts;
    int count;
};

} // namespace

static PackedLayout layoutOf(const void* data, std::size_t dataSize, quint8 present) {
    char* base = static_cast<char*>(const_cast<void*>(data));
    const int count = std::popcount(static_cast<unsigned>(present));
    const std::size_t caches = cachesOffset(dataSize);
    const std::size_t lengths = caches + sizeof(Cache) * count;
    const std::size_t texts = lengths + sizeof(quint32) * count;
    return {reinterpret_cast<Cache*>(base + caches), reinterpret_cast<quint32*>(base + lengths), base + texts,
            count};
}

Entry::Data::~Data() {
    const PackedLayout layout = layoutOf(this, sizeof(Data), present);
    for (int i = 0; i < layout.count; ++i) {
        delete layout.caches[i].load(std::memory_order_acquire);
        layout.caches[i].~Cache();
    }
    Prefix::release(prefixes[0]);
    Prefix::release(prefixes[1]);
}

void Entry::Data::operator delete(void* block) { ::operator delete(block); }

Entry::Entry() : Entry(Kind::live, QString(), QString()) {}

Entry::Entry(Kind kind, const QString& name, const QString& logo, EntryFields fields)
    : Entry(kind, {name, lowerOf(name)},
            EntryTexts{fields.url, logo, fields.tvgId, fields.seriesId, fields.streamId, std::move(fields.group),
                       fields.rating, fields.added}) {}

Entry::Entry(Kind kind, QStringView name, EntryTexts texts) : Entry(kind, namesOf(name), std::move(texts)) {}

Entry::Entry(Kind kind, std::pair<QString, QString> names, EntryTexts texts) {
    struct Piece {
        QStringView text;
        Prefix* prefix = nullptr;
        bool wide = false;
    };
    std::array<Piece, packedCount> pieces;
    pieces[packedUrl].text = texts.url;
    pieces[packedLogo].text = texts.logo;
    pieces[packedTvgId].text = texts.tvgId;
    pieces[packedSeriesId].text = texts.seriesId;
    pieces[packedStreamId].text = texts.streamId;

    quint8 present = 0;
    quint8 wide = 0;
    std::size_t textBytes = 0;
    for (int f = 0; f < packedCount; ++f) {
        Piece& piece = pieces[f];
        if (piece.text.isEmpty())
            continue;
        present |= quint8(1u << f);
        if (f == packedUrl || f == packedLogo) {
            const qsizetype cut = piece.text.lastIndexOf(u'/') + 1;
            if (cut >= minimumPrefix) {
                piece.prefix = Prefix::intern(piece.text.first(cut));
                piece.text = piece.text.sliced(cut);
            }
        }
        piece.wide = !fitsLatin1(piece.text);
        if (piece.wide) {
            wide |= quint8(1u << f);
            textBytes = alignUp(textBytes, 2) + 2 * std::size_t(piece.text.size());
        } else {
            textBytes += std::size_t(piece.text.size());
        }
    }

    const int count = std::popcount(static_cast<unsigned>(present));
    const std::size_t total = cachesOffset(sizeof(Data)) + (sizeof(Cache) + sizeof(quint32)) * count + textBytes;
    void* block = ::operator new(total);
    auto* data = new (block) Data;
    data->kind = kind;
    data->present = present;
    data->wide = wide;
    data->rating = texts.rating;
    data->added = texts.added;
    data->name = std::move(names.first);
    data->nameLower = std::move(names.second);
    data->group = std::move(texts.group);
    data->prefixes[0] = pieces[packedUrl].prefix;
    data->prefixes[1] = pieces[packedLogo].prefix;

    const PackedLayout layout = layoutOf(data, sizeof(Data), present);
    std::size_t offset = 0;
    int index = 0;
    for (int f = 0; f < packedCount; ++f) {
        if (!(present & (1u << f)))
            continue;
        const Piece& piece = pieces[f];
        new (&layout.caches[index]) Cache(nullptr);
        layout.lengths[index] = quint32(piece.text.size());
        if (piece.wide) {
            offset = alignUp(offset, 2);
            std::memcpy(layout.texts + offset, piece.text.utf16(), 2 * std::size_t(piece.text.size()));
            offset += 2 * std::size_t(piece.text.size());
        } else {
            char* out = layout.texts + offset;
            const char16_t* in = piece.text.utf16();
            for (qsizetype i = 0; i < piece.text.size(); ++i)
                out[i] = char(in[i]);
            offset += std::size_t(piece.text.size());
        }
        ++index;
    }
    d = QExplicitlySharedDataPointer<const Data>(data);
}

QString Entry::packedCopy(Packed field) const {
    const unsigned bit = 1u << field;
    if (!(d->present & bit))
        return QString();
    const PackedLayout layout = layoutOf(d.data(), sizeof(Data), d->present);
    const int index = std::popcount(d->present & (bit - 1));
    if (const QString* ready = layout.caches[index].load(std::memory_order_acquire))
        return *ready;
    std::size_t offset = 0;
    for (int i = 0, f = 0; i < index; ++f) {
        if (!(d->present & (1u << f)))
            continue;
        if (d->wide & (1u << f))
            offset = alignUp(offset, 2) + 2 * std::size_t(layout.lengths[i]);
        else
            offset += layout.lengths[i];
        ++i;
    }
    const qsizetype length = layout.lengths[index];
    const Prefix* prefix = field == packedUrl ? d->prefixes[0] : field == packedLogo ? d->prefixes[1] : nullptr;
    const qsizetype head = prefix ? prefix->text.size() : 0;
    QString text(head + length, Qt::Uninitialized);
    QChar* out = text.data();
    if (prefix)
        std::copy_n(prefix->text.constData(), head, out);
    out += head;
    if (d->wide & bit) {
        offset = alignUp(offset, 2);
        std::memcpy(static_cast<void*>(out), layout.texts + offset, 2 * std::size_t(length));
    } else {
        const auto* in = reinterpret_cast<const uchar*>(layout.texts + offset);
        for (qsizetype i = 0; i < length; ++i)
            out[i] = QChar(in[i]);
    }
    return text;
}

const QString& Entry::packed(Packed field) const {
    const unsigned bit = 1u << field;
    if (!(d->present & bit))
        return emptyText();
    const PackedLayout layout = layoutOf(d.data(), sizeof(Data), d->present);
    Cache& cache = layout.caches[std::popcount(d->present & (bit - 1))];
    if (const QString* ready = cache.load(std::memory_order_acquire))
        return *ready;
    // Several threads may race here; one built text wins and the others are dropped.
    auto* built = new QString(packedCopy(field));
    QString* expected = nullptr;
    if (cache.compare_exchange_strong(expected, built, std::memory_order_acq_rel, std::memory_order_acquire))
        return *built;
    delete built;
    return *expected;
}

const QString& Entry::url() const { return packed(packedUrl); }
const QString& Entry::logo() const { return packed(packedLogo); }
const QString& Entry::tvgId() const { return packed(packedTvgId); }
const QString& Entry::seriesId() const { return packed(packedSeriesId); }
const QString& Entry::streamId() const { return packed(packedStreamId); }

QString Entry::uid() const {
    if (QString url = packedCopy(packedUrl); !url.isEmpty())
        return url;
    if (d->present & (1u << packedSeriesId))
        return QStringLiteral("series:") + packedCopy(packedSeriesId);
    return d->name;
}

QJsonObject Entry::toJson() const {
    return QJsonObject{
        {QStringLiteral("name"), d->name},
        {QStringLiteral("url"), packedCopy(packedUrl)},
        {QStringLiteral("logo"), packedCopy(packedLogo)},
        {QStringLiteral("group"), d->group},
        {QStringLiteral("tvgId"), packedCopy(packedTvgId)},
        {QStringLiteral("kind"), kindName(d->kind)},
        {QStringLiteral("seriesId"), packedCopy(packedSeriesId)},
        {QStringLiteral("streamId"), packedCopy(packedStreamId)},
        {QStringLiteral("rating"), d->rating},
        {QStringLiteral("added"), d->added},
    };
}

Entry Entry::fromJson(const QJsonObject& o) {
    auto text = [&o](const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    const QJsonValue rating = o.value(QLatin1String("rating"));
    const QJsonValue added = o.value(QLatin1String("added"));
    EntryFields f;
    f.url = text("url");
    f.group = text("group");
    f.tvgId = text("tvgId");
    f.seriesId = text("seriesId");
    f.streamId = text("streamId");
    f.rating = rating.isDouble() ? rating.toDouble() : 0;
    f.added = added.isDouble() ? static_cast<qint64>(added.toDouble()) : 0;
    const Kind kind = kindFromName(text("kind")).value_or(Kind::live);
    return Entry(kind, text("name"), text("logo"), std::move(f));
}

bool Entry::operator==(const Entry& o) const {
    if (d == o.d)
        return true;
    if (d->kind != o.d->kind || d->name != o.d->name || d->group != o.d->group || d->rating != o.d->rating ||
        d->added != o.d->added || d->nameLower != o.d->nameLower || d->present != o.d->present)
        return false;
    for (int f = 0; f < packedCount; ++f)
        if ((d->present & (1u << f)) && packedCopy(Packed(f)) != o.packedCopy(Packed(f)))
            return false;
    return true;
}

Library::Library(EntryList live, EntryList movies, EntryList series)
    : _lists{std::move(live), std::move(movies), std::move(series)} {}

bool Library::isEmpty() const { return _lists[0].isEmpty() && _lists[1].isEmpty() && _lists[2].isEmpty(); }

Library Library::with(Kind kind, EntryList list) const {
    Library next = *this;
    next._lists[static_cast<int>(kind)] = std::move(list);
    return next;
}
