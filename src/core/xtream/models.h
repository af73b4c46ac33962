#pragma once

#include <QJsonObject>
#include <QList>
#include <QSharedData>
#include <QString>

#include <array>
#include <optional>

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
};

// One playable or browsable item: a live channel, a film or a series. Immutable; copies share
// one block, so lists of 100k entries copy cheaply.
class Entry {
public:
    Entry();
    Entry(Kind kind, const QString& name, const QString& logo, EntryFields fields = {});

    const QString& name() const { return d->name; }
    const QString& url() const { return d->url; }
    const QString& logo() const { return d->logo; }
    const QString& group() const { return d->group; }
    const QString& tvgId() const { return d->tvgId; }
    Kind kind() const { return d->kind; }
    const QString& seriesId() const { return d->seriesId; }
    const QString& streamId() const { return d->streamId; }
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
    struct Data : QSharedData {
        QString name, url, logo, group, tvgId, seriesId, streamId, nameLower;
        double rating = 0;
        qint64 added = 0;
        Kind kind = Kind::live;
    };
    QExplicitlySharedDataPointer<const Data> d;
};

using EntryList = QList<Entry>;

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
