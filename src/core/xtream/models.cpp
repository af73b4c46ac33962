#include "core/xtream/models.h"

#include "core/xtream/entry_section.h"

#include <QJsonValue>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <type_traits>
#include <cstring>
#include <new>
#include <utility>
#include <string_view>

#if defined(__linux__)
#include <sys/mman.h>
#ifdef MADV_HUGEPAGE
#define KESTROVA_HUGE_PAGE_BLOCKS
#endif
#endif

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

namespace {

thread_local EntrySection* openSection = nullptr;

} // namespace

// An address prefix shared by the entries that start with it (the account part of stream
// addresses, a poster host's directory). While an EntrySection is open on a thread, prefixes are
// interned among the last few seen, which is what a list parse or a database load produces: long
// runs of entries with the same prefixes.
struct Entry::Prefix {
    QAtomicInt ref;
    QString text;
    QByteArray utf8; // for writers; a prefix is shared by thousands of entries

    static Prefix* intern(QStringView text);
    // The same for a prefix whose bytes are all ASCII.
    static Prefix* intern(QByteArrayView ascii);
    // Drops the thread's recent prefixes; called when its outermost section scope closes, so that
    // nothing is left for the thread's exit to free.
    static void forgetRecent();
    template <typename Text> void setText(Text from) {
        if constexpr (std::is_same_v<Text, QStringView>) {
            text = from.toString();
            utf8 = text.toUtf8();
        } else {
            text = QString::fromLatin1(from);
            utf8 = from.toByteArray();
        }
    }
    bool matches(QStringView other) const { return text == other; }
    bool matches(QByteArrayView ascii) const { return QByteArrayView(utf8) == ascii; }
    static void release(Prefix* prefix) {
        if (prefix && !prefix->ref.deref())
            delete prefix;
    }

private:
    // The most recent prefixes of this thread while a section is open; the cache holds one
    // reference to each. Trivially destructible on purpose: no work at thread exit.
    struct Recent {
        static constexpr int size = 8;
        std::array<Prefix*, size> entries{};
        int next = 0;
    };
    static thread_local Recent recent;
    template <typename Text>
    static Prefix* internAny(Text text);
};

namespace {

// Shorter prefixes are not worth a shared block.
constexpr qsizetype minimumPrefix = 12;

// Set bits of a mask of packed fields: a table, where std::popcount may be a library call.
constexpr std::array<quint8, 64> bitCounts = [] {
    std::array<quint8, 64> counts{};
    for (unsigned mask = 0; mask < 64; ++mask)
        for (unsigned bits = mask; bits; bits >>= 1)
            counts[mask] = quint8(counts[mask] + (bits & 1));
    return counts;
}();

int countOf(unsigned mask) { return bitCounts[mask & 63]; }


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

} // namespace

thread_local Entry::Prefix::Recent Entry::Prefix::recent;

void Entry::Prefix::forgetRecent() {
    for (Prefix*& prefix : recent.entries) {
        release(prefix);
        prefix = nullptr;
    }
    recent.next = 0;
}

template <typename Text>
Entry::Prefix* Entry::Prefix::internAny(Text text) {
    if (!openSection) {
        auto* prefix = new Prefix;
        prefix->ref.storeRelaxed(1);
        prefix->setText(text);
        return prefix;
    }
    Recent& cache = recent;
    for (Prefix* prefix : cache.entries) {
        if (prefix && prefix->matches(text)) {
            prefix->ref.ref();
            return prefix;
        }
    }
    auto* prefix = new Prefix;
    prefix->setText(text);
    prefix->ref.storeRelaxed(2); // the caller's and the cache's
    release(cache.entries[cache.next]);
    cache.entries[cache.next] = prefix;
    cache.next = (cache.next + 1) % Recent::size;
    return prefix;
}

Entry::Prefix* Entry::Prefix::intern(QStringView text) { return internAny(text); }
Entry::Prefix* Entry::Prefix::intern(QByteArrayView ascii) { return internAny(ascii); }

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
    const int count = countOf(present);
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

namespace {

// A Data that lives in a text block finds the block just in front of it.
QArrayData*& blockBefore(void* data) { return *(static_cast<QArrayData**>(data) - 1); }

} // namespace

void Entry::Data::operator delete(Data* data, std::destroying_delete_t) {
    if (!data->inNameBlock) {
        data->~Data();
        ::operator delete(data);
        return;
    }
    // Data's own reference keeps the block while the names inside it are released.
    QArrayData* block = blockBefore(data);
    data->~Data();
    if (!block->ref_.deref())
        QTypedArrayData<char16_t>::deallocate(block);
}

namespace {

// A block's count while its section still places entries in it: far above any real count, so
// holders released meanwhile never free it; the references handed out replace it on retiring.
constexpr int placingBias = 1 << 30;

// Blocks grow from small (a list of a few entries) to large; an entry larger than a fraction of
// a block has a block of its own.
constexpr std::size_t firstBlock = 64 * 1024;
constexpr std::size_t largestBlock = 4 * 1024 * 1024;
constexpr std::size_t maximumPlacedEntry = firstBlock / 8;
#ifdef KESTROVA_HUGE_PAGE_BLOCKS
constexpr std::size_t hugePage = 2 * 1024 * 1024;
#endif

} // namespace

EntrySection::Scope::Scope(EntrySection& section) : _previous(openSection) { openSection = &section; }

EntrySection::Scope::~Scope() {
    openSection = _previous;
    if (!openSection)
        forgetPrefixes();
}

EntrySection::~EntrySection() { retire(); }

void EntrySection::forgetPrefixes() { Entry::Prefix::forgetRecent(); }

void EntrySection::retire() {
    if (!_block)
        return;
    const int unused = placingBias - _handed;
    if (_block->ref_.fetchAndSubOrdered(unused) == unused)
        QTypedArrayData<char16_t>::deallocate(_block);
    _block = nullptr;
    _next = _end = nullptr;
    _handed = 0;
}

EntrySection::Room EntrySection::take(std::size_t bytes, int holders) {
    bytes = alignUp(bytes, 8);
    if (std::size_t(_end - _next) < bytes) {
        retire();
        const std::size_t size = std::min(largestBlock, firstBlock << (2 * std::min(_opened, 8)));
        ++_opened;
        std::size_t extra = 8;
#ifdef KESTROVA_HUGE_PAGE_BLOCKS
        // Room to start the block on a 2 MB boundary; the pages skipped are never touched.
        const bool huge = size >= hugePage;
        if (huge)
            extra = hugePage;
#endif
        auto [header, chars] = QTypedArrayData<char16_t>::allocate(qsizetype((size + extra) / 2));
        if (!header)
            throw std::bad_alloc();
        header->ref_.storeRelaxed(placingBias);
        _block = header;
        _next = reinterpret_cast<char*>(alignUp(reinterpret_cast<quintptr>(chars), 8));
#ifdef KESTROVA_HUGE_PAGE_BLOCKS
        if (huge) {
            // Faulting a large list in 4 kB at a time costs more than building it.
            _next = reinterpret_cast<char*>(alignUp(reinterpret_cast<quintptr>(chars), hugePage));
            ::madvise(_next, size, MADV_HUGEPAGE);
        }
#endif
        _end = _next + size;
    }
    const Room room{_block, _next};
    _next += bytes;
    _handed += holders;
    return room;
}

Entry::Entry() : Entry(Kind::live, QString(), QString()) {}


namespace {

// Where the text after the last '/' starts (0 without one); the C library's search is vectorised.
qsizetype afterLastSlash(QByteArrayView text) {
#ifdef __GLIBC__
    const void* at = text.isEmpty() ? nullptr : ::memrchr(text.data(), '/', std::size_t(text.size()));
    return at ? static_cast<const char*>(at) - text.data() + 1 : 0;
#else
    qsizetype cut = text.size();
    while (cut > 0 && text[cut - 1] != '/')
        --cut;
    return cut;
#endif
}

} // namespace

struct Entry::Piece {
    // Either UTF-16 units or bytes that are all ASCII (and so Latin-1 as they are).
    QStringView utf16;
    QByteArrayView ascii;
    bool bytes = false;
    Prefix* prefix = nullptr;
    bool wide = false; // kept as UTF-16

    qsizetype size() const { return bytes ? ascii.size() : utf16.size(); }

    // Splits off a shared prefix (addresses only) and settles how the rest is kept.
    void prepare(bool address) {
        if (bytes) {
            if (address) {
                const qsizetype cut = afterLastSlash(ascii);
                if (cut >= minimumPrefix) {
                    prefix = Prefix::intern(ascii.first(cut));
                    ascii = ascii.sliced(cut);
                }
            }
            return;
        }
        if (address) {
            const qsizetype cut = utf16.lastIndexOf(u'/') + 1;
            if (cut >= minimumPrefix) {
                prefix = Prefix::intern(utf16.first(cut));
                utf16 = utf16.sliced(cut);
            }
        }
        wide = !fitsLatin1(utf16);
    }
};

namespace {

// Eight bytes at a time: nearly every text of a catalogue is ASCII.
bool isAscii(QByteArrayView text) {
    const char* data = text.data();
    const qsizetype size = text.size();
    quint64 seen = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        seen |= word;
    }
    for (; i < size; ++i)
        seen |= static_cast<unsigned char>(data[i]);
    return (seen & 0x8080808080808080ULL) == 0;
}

} // namespace

// Either ready texts, shared with the caller, or ASCII characters for the entry's own block.
struct Entry::Name {
    QString text;
    QString lower;
    QStringView utf16;
    QByteArrayView ascii;
    bool copy = false;  // from utf16 or ascii
    bool bytes = false; // from ascii
    bool mixed = false; // has upper-case letters: its lower case follows it in the block

    qsizetype size() const { return bytes ? ascii.size() : utf16.size(); }

    static Name ready(QString text) {
        Name name;
        name.lower = lowerOf(text);
        name.text = std::move(text);
        return name;
    }
    static Name of(QStringView text) {
        const AsciiCase kind = asciiCaseOf(text);
        if (kind == AsciiCase::other)
            return ready(text.toString());
        Name name;
        name.utf16 = text;
        name.copy = true;
        name.mixed = kind == AsciiCase::mixed;
        return name;
    }
    static Name ofUtf8(QByteArrayView text) {
        if (!isAscii(text))
            return ready(QString::fromUtf8(text));
        Name name;
        name.ascii = text;
        name.copy = true;
        name.bytes = true;
        for (const char c : text)
            name.mixed |= unsigned(c - 'A') < 26u;
        return name;
    }

    // Writes the characters (and the lower case) at `out`, each followed by a 0.
    void write(char16_t* out) const {
        const qsizetype n = size();
        if (bytes) {
            for (qsizetype i = 0; i < n; ++i)
                out[i] = static_cast<unsigned char>(ascii[i]);
        } else {
            std::copy_n(utf16.utf16(), n, out);
        }
        out[n] = 0;
        if (mixed) {
            lowerAscii(QStringView(out, n), out + n + 1);
            out[2 * n + 1] = 0;
        }
    }
};

Entry::Entry(Kind kind, const QString& name, const QString& logo, EntryFields fields) {
    std::array<Piece, packedCount> pieces;
    pieces[packedUrl].utf16 = fields.url;
    pieces[packedLogo].utf16 = logo;
    pieces[packedTvgId].utf16 = fields.tvgId;
    pieces[packedSeriesId].utf16 = fields.seriesId;
    pieces[packedStreamId].utf16 = fields.streamId;
    pieces[packedCatchup].utf16 = fields.catchup;
    Name whole = Name::ready(name);
    *this = Entry(kind, whole, pieces.data(), std::move(fields.group), fields.rating, fields.added);
}

Entry::Entry(Kind kind, QStringView name, EntryTexts texts) {
    std::array<Piece, packedCount> pieces;
    pieces[packedUrl].utf16 = texts.url;
    pieces[packedLogo].utf16 = texts.logo;
    pieces[packedTvgId].utf16 = texts.tvgId;
    pieces[packedSeriesId].utf16 = texts.seriesId;
    pieces[packedStreamId].utf16 = texts.streamId;
    pieces[packedCatchup].utf16 = texts.catchup;
    Name whole = Name::of(name);
    *this = Entry(kind, whole, pieces.data(), std::move(texts.group), texts.rating, texts.added);
}

Entry::Entry(Kind kind, QByteArrayView name, EntryUtf8Texts texts) {
    const std::array<QByteArrayView, packedCount> sources{texts.url, texts.logo, texts.tvgId, texts.seriesId,
                                                          texts.streamId, texts.catchup};
    std::array<Piece, packedCount> pieces;
    // Room for the rare text that is not ASCII, decoded to UTF-16 here.
    std::array<QVarLengthArray<char16_t, 128>, packedCount> decoded;
    for (int f = 0; f < packedCount; ++f) {
        const QByteArrayView source = sources[size_t(f)];
        Piece& piece = pieces[size_t(f)];
        if (isAscii(source)) {
            piece.ascii = source;
            piece.bytes = true;
            continue;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        auto& buffer = decoded[size_t(f)];
        buffer.resize(decoder.requiredSpace(source.size()));
        const QChar* begin = reinterpret_cast<const QChar*>(buffer.constData());
        const QChar* end = decoder.appendToBuffer(reinterpret_cast<QChar*>(buffer.data()), source);
        piece.utf16 = QStringView(begin, end - begin);
    }
    Name whole = Name::ofUtf8(name);
    *this = Entry(kind, whole, pieces.data(), std::move(texts.group), texts.rating, texts.added);
}

Entry::Entry(Kind kind, Name& name, Piece* pieces, QString group, double rating, qint64 added) {
    quint8 present = 0;
    quint8 wide = 0;
    std::size_t textBytes = 0;
    for (int f = 0; f < packedCount; ++f) {
        Piece& piece = pieces[f];
        if (piece.size() == 0)
            continue;
        present |= quint8(1u << f);
        piece.prepare(f == packedUrl || f == packedLogo);
        if (piece.wide) {
            wide |= quint8(1u << f);
            textBytes = alignUp(textBytes, 2) + 2 * std::size_t(piece.size());
        } else {
            textBytes += std::size_t(piece.size());
        }
    }

    const int count = countOf(present);
    const std::size_t total = cachesOffset(sizeof(Data)) + (sizeof(Cache) + sizeof(quint32)) * count + textBytes;
    // [name 0][lower 0, when it differs][block][Data][packed texts], in a block of the entry's own
    // or of the open section; a name given whole and an entry of its own need no block.
    EntrySection* const section = openSection;
    Data* data = nullptr;
    if (!name.copy && !section) {
        data = new (::operator new(total)) Data;
        data->name = std::move(name.text);
        data->nameLower = std::move(name.lower);
    } else {
        const qsizetype n = name.copy ? name.size() : 0;
        const std::size_t charBytes = name.copy ? 2 * std::size_t((name.mixed ? 2 : 1) * (n + 1)) : 0;
        const std::size_t bytes = alignUp(charBytes + sizeof(QArrayData*), alignof(Data)) + total;
        const int holders = name.copy ? 3 : 1; // Data, name and lower case
        EntrySection::Room room{};
        if (section && bytes <= maximumPlacedEntry) {
            room = section->take(bytes, holders);
        } else {
            // Text blocks start aligned for any object.
            auto [header, start] = QTypedArrayData<char16_t>::allocate(qsizetype((bytes + 1) / 2));
            if (!header)
                throw std::bad_alloc();
            header->ref_.storeRelaxed(holders); // not shared with anyone yet: no atomic add needed
            room = {header, reinterpret_cast<char*>(start)};
        }
        data = new (room.at + alignUp(charBytes + sizeof(QArrayData*), alignof(Data))) Data;
        blockBefore(data) = room.block;
        data->inNameBlock = true;
        if (!name.copy) {
            data->name = std::move(name.text);
            data->nameLower = std::move(name.lower);
        } else {
            auto* const chars = reinterpret_cast<char16_t*>(room.at);
            name.write(chars);
            auto* header = static_cast<QTypedArrayData<char16_t>*>(room.block);
            data->name = QString(QString::DataPointer(header, chars, n));
            data->nameLower = QString(QString::DataPointer(header, name.mixed ? chars + n + 1 : chars, n));
        }
    }
    data->kind = kind;
    data->present = present;
    data->wide = wide;
    data->rating = rating;
    data->added = added;
    data->group = std::move(group);
    data->prefixes[0] = pieces[packedUrl].prefix;
    data->prefixes[1] = pieces[packedLogo].prefix;

    const PackedLayout layout = layoutOf(data, sizeof(Data), present);
    std::size_t offset = 0;
    int index = 0;
    for (int f = 0; f < packedCount; ++f) {
        if (!(present & (1u << f)))
            continue;
        const Piece& piece = pieces[f];
        const qsizetype size = piece.size();
        new (&layout.caches[index]) Cache(nullptr);
        layout.lengths[index] = quint32(size);
        if (piece.bytes) {
            std::memcpy(layout.texts + offset, piece.ascii.data(), std::size_t(size));
            offset += std::size_t(size);
        } else if (piece.wide) {
            offset = alignUp(offset, 2);
            std::memcpy(layout.texts + offset, piece.utf16.utf16(), 2 * std::size_t(size));
            offset += 2 * std::size_t(size);
        } else {
            char* out = layout.texts + offset;
            const char16_t* in = piece.utf16.utf16();
            for (qsizetype i = 0; i < size; ++i)
                out[i] = char(in[i]);
            offset += std::size_t(size);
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
    const int index = countOf(d->present & (bit - 1));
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
    Cache& cache = layout.caches[countOf(d->present & (bit - 1))];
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
const QString& Entry::catchup() const { return packed(packedCatchup); }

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

namespace {

// Room for 3 bytes per unit. The bytes of QString::toUtf8(), which writes "?" for a lone surrogate.
char* appendUtf8(QStringView text, char* out) {
    const char16_t* in = text.utf16();
    const qsizetype size = text.size();
    char16_t seen = 0;
    for (qsizetype i = 0; i < size; ++i)
        seen |= in[i];
    if (seen < 0x80) {
        for (qsizetype i = 0; i < size; ++i)
            out[i] = char(in[i]);
        return out + size;
    }
    for (qsizetype i = 0; i < size; ++i) {
        const char32_t c = in[i];
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xE000) {
            const bool pair = c < 0xDC00 && i + 1 < size && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000;
            if (!pair) {
                *out++ = '?';
                continue;
            }
            const char32_t point = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
            *out++ = char(0xF0 | (point >> 18));
            *out++ = char(0x80 | ((point >> 12) & 0x3F));
            *out++ = char(0x80 | ((point >> 6) & 0x3F));
            *out++ = char(0x80 | (point & 0x3F));
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Room for 2 bytes per character.
char* appendLatin1AsUtf8(const char* in, qsizetype size, char* out) {
    unsigned char seen = 0;
    for (qsizetype i = 0; i < size; ++i)
        seen |= static_cast<unsigned char>(in[i]);
    if (seen < 0x80) {
        std::memcpy(out, in, std::size_t(size));
        return out + size;
    }
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            *out++ = char(c);
        } else {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

char* EntryUtf8::_reserve(qsizetype bytes) {
    if (bytes > _capacity) {
        const qsizetype grown = std::max(bytes, 2 * _capacity);
        _data = std::make_unique_for_overwrite<char[]>(std::size_t(grown));
        _capacity = grown;
    }
    return _data.get();
}

void EntryUtf8::load(const Entry& entry) {
    const Entry::Data& d = *entry.d;
    const PackedLayout layout = layoutOf(&d, sizeof(Entry::Data), d.present);

    qsizetype bound = 3 * (d.name.size() + d.group.size());
    for (int i = 0, f = 0; i < layout.count; ++f) {
        if (!(d.present & (1u << f)))
            continue;
        const bool wide = d.wide & (1u << f);
        bound += (wide ? 3 : 2) * qsizetype(layout.lengths[i]);
        if (f == Entry::packedUrl && d.prefixes[0])
            bound += d.prefixes[0]->utf8.size();
        if (f == Entry::packedLogo && d.prefixes[1])
            bound += d.prefixes[1]->utf8.size();
        ++i;
    }
    char* const start = _reserve(bound);
    char* out = start;
    auto close = [&](Field field, char* begin) {
        _spans[field] = {begin - start, out - begin};
    };

    char* begin = out;
    out = appendUtf8(d.name, out);
    close(name, begin);
    begin = out;
    out = appendUtf8(d.group, out);
    close(group, begin);

    static constexpr Field fieldOf[Entry::packedCount] = {url, logo, tvgId, seriesId, streamId, catchup};
    for (int f = 0; f < Entry::packedCount; ++f)
        _spans[fieldOf[f]] = {0, 0};
    std::size_t offset = 0;
    for (int i = 0, f = 0; i < layout.count; ++f) {
        if (!(d.present & (1u << f)))
            continue;
        const qsizetype length = layout.lengths[i];
        begin = out;
        const Entry::Prefix* prefix =
            f == Entry::packedUrl ? d.prefixes[0] : f == Entry::packedLogo ? d.prefixes[1] : nullptr;
        if (prefix) {
            std::memcpy(out, prefix->utf8.constData(), std::size_t(prefix->utf8.size()));
            out += prefix->utf8.size();
        }
        if (d.wide & (1u << f)) {
            offset = alignUp(offset, 2);
            const auto* units = reinterpret_cast<const char16_t*>(layout.texts + offset);
            out = appendUtf8(QStringView(units, length), out);
            offset += 2 * std::size_t(length);
        } else {
            out = appendLatin1AsUtf8(layout.texts + offset, length, out);
            offset += std::size_t(length);
        }
        close(fieldOf[f], begin);
        ++i;
    }
}

Library::Library(EntryList live, EntryList movies, EntryList series)
    : _lists{std::move(live), std::move(movies), std::move(series)} {}

bool Library::isEmpty() const { return _lists[0].isEmpty() && _lists[1].isEmpty() && _lists[2].isEmpty(); }

Library Library::with(Kind kind, EntryList list) const {
    Library next = *this;
    next._lists[static_cast<int>(kind)] = std::move(list);
    return next;
}
