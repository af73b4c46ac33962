#pragma once

#include "core/xtream/models.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <stdexcept>

// Everything one list parse needs, moved whole to a worker: the raw list body (UTF-8 bytes),
// the category map (id -> name) and the account the stream addresses are built from.
struct ParsePayload {
    QByteArray body;
    QHash<QString, QString> categories;
    QString base;
    QString username;
    QString password;
};

// A list body that is not valid JSON (an error page, a cut or damaged list): the section failed.
class ListSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The three list parsers: pure functions, safe to run on any thread. A well-formed JSON value that
// is not a list gives an empty list; records of the wrong shape are skipped; a body that is not
// valid JSON raises ListSyntaxError.
EntryList parseLive(const ParsePayload& payload);
EntryList parseMovies(const ParsePayload& payload);
EntryList parseSeries(const ParsePayload& payload);

// An ISO date with an optional time after "T" or a blank and an optional zone, as Unix seconds;
// no zone means local time; anything else gives 0.
qint64 parseDateTimeText(QStringView text);

// A user name or password as it goes into a stream address path.
QString streamCredential(const QString& value);

namespace xtream_detail {

// Parses JSON list texts into entries of one kind, keeping its buffers from one text to the next:
// a whole answer, or a list that is still arriving, cut between records.
class ListParser {
public:
    // Only the category map and the account of `account` are used.
    ListParser(Kind kind, const ParsePayload& account);
    ~ListParser();
    ListParser(const ListParser&) = delete;
    ListParser& operator=(const ListParser&) = delete;

    enum class Outcome { list, notList, malformed };
    // Appends the entries of `text`, a JSON text of `size` bytes with `capacity` readable bytes
    // (at least size + padding()). Unless the outcome is `list`, what was appended is the caller's
    // to drop.
    Outcome parse(const char* text, std::size_t size, std::size_t capacity, EntryList& entries);
    static std::size_t padding();

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace xtream_detail
