#include "core/xtream/models.h"

#include <QJsonValue>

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

Entry::Entry() : Entry(Kind::live, QString(), QString()) {}

Entry::Entry(Kind kind, const QString& name, const QString& logo, EntryFields fields) {
    auto* data = new Data;
    data->kind = kind;
    data->name = name;
    data->logo = logo;
    data->url = std::move(fields.url);
    data->group = std::move(fields.group);
    data->tvgId = std::move(fields.tvgId);
    data->seriesId = std::move(fields.seriesId);
    data->streamId = std::move(fields.streamId);
    data->rating = fields.rating;
    data->added = fields.added;
    data->nameLower = name.toLower();
    // Share the text when lower-casing changed nothing.
    if (data->nameLower == name)
        data->nameLower = name;
    d = QExplicitlySharedDataPointer<const Data>(data);
}

QString Entry::uid() const {
    if (!d->url.isEmpty())
        return d->url;
    if (!d->seriesId.isEmpty())
        return QStringLiteral("series:") + d->seriesId;
    return d->name;
}

QJsonObject Entry::toJson() const {
    return QJsonObject{
        {QStringLiteral("name"), d->name},
        {QStringLiteral("url"), d->url},
        {QStringLiteral("logo"), d->logo},
        {QStringLiteral("group"), d->group},
        {QStringLiteral("tvgId"), d->tvgId},
        {QStringLiteral("kind"), kindName(d->kind)},
        {QStringLiteral("seriesId"), d->seriesId},
        {QStringLiteral("streamId"), d->streamId},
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
    return d->kind == o.d->kind && d->name == o.d->name && d->url == o.d->url && d->logo == o.d->logo &&
           d->group == o.d->group && d->tvgId == o.d->tvgId && d->seriesId == o.d->seriesId &&
           d->streamId == o.d->streamId && d->rating == o.d->rating && d->added == o.d->added &&
           d->nameLower == o.d->nameLower;
}

Library::Library(EntryList live, EntryList movies, EntryList series)
    : _lists{std::move(live), std::move(movies), std::move(series)} {}

bool Library::isEmpty() const { return _lists[0].isEmpty() && _lists[1].isEmpty() && _lists[2].isEmpty(); }

Library Library::with(Kind kind, EntryList list) const {
    Library next = *this;
    next._lists[static_cast<int>(kind)] = std::move(list);
    return next;
}
