#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QSharedData>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <utility>

enum class Kind { live = 0, movie = 1, series = 2 };

QString kindName(Kind kind);
// The kind of a stored name; nothing for an unknown name.
std::optional<Kind> kindFromName(QStringView name);

// Optional fields of an entry; omitted texts are "", omitted numbers 0.
struct EntryFields {
    QString url;
    QString group;
    QString tvgId;
    QString seriesId;
    QString streamId;
    double rating = 0;
    qint64 added = 0;
    // A playlist channel's catch-up statement, packed (m3u::Catchup::pack); "" for none.
    QString catchup = {};
};

// The same fields as views, for builders whose texts lie inside a larger text (a playlist line):
// packing reads them in place, so no QString is made for a text that is only packed.
struct EntryTexts {
    QStringView url;
    QStringView logo;
    QStringView tvgId;
    QStringView seriesId;
    QStringView streamId;
    QString group;
    double rating = 0;
    qint64 added = 0;
    QStringView catchup = {};
};

// The same fields as UTF-8, as a database row holds them: ASCII texts are packed straight from
// the bytes, with no UTF-16 copy on the way.
struct EntryUtf8Texts {
    QByteArrayView url;
    QByteArrayView logo;
    QByteArrayView tvgId;
    QByteArrayView seriesId;
    QByteArrayView streamId;
    QString group;
    double rating = 0;
    qint64 added = 0;
    QByteArrayView catchup = {};
};

// One playable or browsable item: a live channel, a film or a series. Immutable; copies share
// one block, so lists of 100k entries copy cheaply.
class Entry {
public:
    Entry();
    Entry(Kind kind, const QString& name, const QString& logo, EntryFields fields = {});
    Entry(Kind kind, QStringView name, EntryTexts texts);
    // Invalid UTF-8 reads as U+FFFD, as in QString::fromUtf8.
    Entry(Kind kind, QByteArrayView nameUtf8, EntryUtf8Texts texts);

    const QString& name() const { return d->name; }
    const QString& url() const;
    const QString& logo() const;
    const QString& group() const { return d->group; }
    const QString& tvgId() const;
    Kind kind() const { return d->kind; }
    const QString& seriesId() const;
    const QString& streamId() const;
    // The playlist's catch-up statement for a channel, packed; "" when it makes none.
    const QString& catchup() const;
    double rating() const { return d->rating; }
    qint64 added() const { return d->added; }
    const QString& nameLower() const { return d->nameLower; }

    // Identity for favourites, progress and recent channels: url, else "series:" + seriesId, else name.
    QString uid() const;

    QJsonObject toJson() const;
    static Entry fromJson(const QJsonObject& object);

    bool operator==(const Entry& other) const;
    bool operator!=(const Entry& other) const { return !(*this == other); }

private:
    friend class EntryUtf8;
    friend class EntrySection;

    // 100k entries are normal, so only what searching and sorting read on every entry (name,
    // nameLower, group) is held as ready QStrings. Addresses and ids live in one variable-size
    // block after Data: addresses split into a prefix shared between entries and their own tail,
    // 8-bit text where it fits. Each becomes a QString once, on first request, and stays.
    // An ASCII name made here keeps its characters (and its lower case) in front of Data, in a
    // block of the entry's own or in the shared blocks of an EntrySection (entry_section.h).
    struct Prefix;
    struct Data {
        mutable QAtomicInt ref;
        Kind kind = Kind::live;
        quint8 present = 0; // one bit per packed text that is not empty
        quint8 wide = 0;    // packed texts stored as UTF-16 rather than Latin-1
        bool inNameBlock = false; // lives in a text block, named just in front of it
        double rating = 0;
        qint64 added = 0;
        QString name, nameLower, group;
        Prefix* prefixes[2] = {nullptr, nullptr}; // of url and logo

        Data() = default;
        Data(const Data&) = delete;
        Data& operator=(const Data&) = delete;
        ~Data();
        // The name's block is freed by the last text that refers to it, which may outlive Data.
        static void operator delete(Data* data, std::destroying_delete_t);
    };
    enum Packed { packedUrl, packedLogo, packedTvgId, packedSeriesId, packedStreamId, packedCatchup, packedCount };

    // The name and one packed text on their way in.
    struct Name;
    struct Piece;
    // From the name and the packed texts in field order.
    Entry(Kind kind, Name& name, Piece* pieces, QString group, double rating, qint64 added);

    const QString& packed(Packed field) const;
    QString packedCopy(Packed field) const;

    QExplicitlySharedDataPointer<const Data> d;
};
Q_DECLARE_TYPEINFO(Entry, Q_RELOCATABLE_TYPE);

using EntryList = QList<Entry>;

// The texts of one entry after another as UTF-8, in one buffer reused from entry to entry: what a
// writer binds straight into a database, with no text object per field and no copy of a packed
// field as a QString. The bytes are exactly those of QString::toUtf8().
class EntryUtf8 {
public:
    enum Field { name, url, logo, group, tvgId, seriesId, streamId, catchup, fieldCount };

    // Encodes the texts of `entry`; the views given for the previous entry end here.
    void load(const Entry& entry);
    // Never null: an empty text is an empty view of real memory, which binds as "" and not NULL.
    QByteArrayView text(Field field) const {
        const Span s = _spans[field];
        return QByteArrayView(_data.get() + s.offset, s.size);
    }

private:
    struct Span {
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    char* _reserve(qsizetype bytes);

    std::unique_ptr<char[]> _data = std::make_unique<char[]>(1);
    qsizetype _capacity = 1;
    std::array<Span, fieldCount> _spans{};
};

// The loaded catalogue: three lists in provider order. Replaced whole; untouched lists are shared.
class Library {
public:
    Library() = default;
    Library(EntryList live, EntryList movies, EntryList series);

    const EntryList& live() const { return _lists[0]; }
    const EntryList& movies() const { return _lists[1]; }
    const EntryList& series() const { return _lists[2]; }
    const EntryList& of(Kind kind) const { return _lists[static_cast<int>(kind)]; }
    bool isEmpty() const;

    // A new library with one list replaced; the other two are shared, not copied.
    Library with(Kind kind, EntryList list) const;

private:
    std::array<EntryList, 3> _lists;
};
