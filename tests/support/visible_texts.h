#pragma once

// What a viewer reads on a shown widget tree, and the check that none of it is left in English once
// another language is chosen.
//
// Painted texts are caught where they end up: the tree is rendered onto a device whose paint engine
// keeps every text item instead of drawing it, so labels, buttons, delegates of item views and custom
// painted widgets are all read the same way, and only what is inside the visible area counts.
// Beside those: tooltips, accessible names and descriptions, placeholders, window titles, the items of
// drop-downs and tabs, and the tooltips and accessible texts of item models.

#include "core/i18n/strings.h"
#include "core/xtream/models.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QHash>
#include <QSet>
#include <QTabBar>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

namespace visible_texts {

// A paint engine that draws nothing and keeps the texts it is asked to draw.
class TextRecorder : public QPaintEngine {
public:
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts.append(item.text()); }
    Type type() const override { return QPaintEngine::User; }

    QStringList texts;
};

class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(QSize size) : _size(size) {}
    QPaintEngine* paintEngine() const override { return &_engine; }
    const QStringList& texts() const { return _engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return _size.width();
        case PdmHeight:
            return _size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmWidthMM:
            return _size.width() * 254 / 960;
        case PdmHeightMM:
            return _size.height() * 254 / 960;
        }
        return 0;
    }

private:
    QSize _size;
    mutable TextRecorder _engine;
};

// One text a viewer meets and where.
struct Shown {
    QString text;
    QString where;
};

inline QString describe(const QWidget* w) {
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    return name;
}

inline bool shownUnder(const QWidget* w, const QWidget* root) {
    return w == root || (w->isVisibleTo(root) && !w->size().isEmpty());
}

// Every text under `root` (shown) that a viewer can see or hear.
inline QList<Shown> collect(QWidget* root) {
    QList<Shown> found;
    const auto add = [&found](const QString& text, const QString& where) {
        if (!text.trimmed().isEmpty())
            found.append({text, where});
    };

    // A scrolled page counts whole: what is below the fold is one scroll away.
    QList<QWidget*> pages{root};
    for (QScrollArea* area : root->findChildren<QScrollArea*>())
        if (area->widget() && area->isVisibleTo(root))
            pages.append(area->widget());
    for (QWidget* page : std::as_const(pages)) {
        RecordingDevice device(page->size());
        {
            QPainter painter(&device);
            page->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        for (const QString& text : device.texts())
            add(text, QStringLiteral("painted"));
    }

    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : std::as_const(all)) {
        if (!shownUnder(w, root) || (w != root && w->isWindow()))
            continue;
        const QString where = describe(w);
        add(w->toolTip(), where + QStringLiteral(" tooltip"));
        add(w->accessibleName(), where + QStringLiteral(" accessible name"));
        add(w->accessibleDescription(), where + QStringLiteral(" accessible description"));
        add(w->windowTitle(), where + QStringLiteral(" window title"));
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            add(edit->placeholderText(), where + QStringLiteral(" placeholder"));
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                add(combo->itemText(i), where + QStringLiteral(" item"));
        if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i) {
                add(tabs->tabText(i), where + QStringLiteral(" tab"));
                add(tabs->tabToolTip(i), where + QStringLiteral(" tab tooltip"));
            }
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < std::min(model->rowCount(view->rootIndex()), 200); ++row) {
                const QModelIndex index = model->index(row, 0, view->rootIndex());
                add(index.data(Qt::ToolTipRole).toString(), where + QStringLiteral(" item tooltip"));
                add(index.data(Qt::AccessibleTextRole).toString(), where + QStringLiteral(" item accessible text"));
                add(index.data(Qt::AccessibleDescriptionRole).toString(),
                    where + QStringLiteral(" item accessible description"));
            }
        }
    }
    return found;
}

// Whether a text has a word in Latin letters (two or more letters together): numbers, times, icon
// glyphs and Arabic words have none.
inline bool hasLatinWord(const QString& text) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    return word.match(text).hasMatch();
}

// An English table value as a pattern: placeholders stand for anything; an elided text matches from
// its start.
inline QRegularExpression patternOf(const QString& english) {
    QString pattern = QRegularExpression::escape(english);
    pattern.replace(QRegularExpression(QStringLiteral("\\\\\\{\\d+\\\\\\}")), QStringLiteral(".*"));
    // Titles are often shown in capitals.
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'),
                              QRegularExpression::DotMatchesEverythingOption |
                                  QRegularExpression::CaseInsensitiveOption);
}

// Whether `text` is, or starts as (when cut short with "…"), an English table value that `lang` says
// differently. Returns the key, empty when none.
inline QString englishKeyOf(const QString& text, const QString& lang) {
    struct Known {
        QString key;
        QString english;
        QRegularExpression pattern;
    };
    static const QList<Known> known = []() {
        QList<Known> list;
        const Strings en(QStringLiteral("en"));
        for (const QString& key : Strings::keys(QStringLiteral("en")))
            list.append({key, en.t(key), patternOf(en.t(key))});
        return list;
    }();
    const Strings strings(lang);
    // A text this language's own table gives is a translation, even where English writes another key
    // the same way ("Normal" in German settings; French "Audio préféré" against "Audio {0}").
    static QHash<QString, QList<QRegularExpression>> own;
    if (!own.contains(lang)) {
        static const QRegularExpression placeholder(QStringLiteral("\\{\\d+\\}"));
        QList<QRegularExpression>& patterns = own[lang];
        for (const QString& key : Strings::keys(lang)) {
            const QString value = strings.t(key);
            const QString bare = QString(value).remove(placeholder);
            if (std::any_of(bare.cbegin(), bare.cend(), [](QChar c) { return c.isLetter(); }))
                patterns.append(patternOf(value));
        }
    }
    for (const QRegularExpression& pattern : own[lang]) {
        if (pattern.match(text).hasMatch())
            return {};
    }
    const bool cut = text.endsWith(QChar(0x2026)) && text.size() > 4;
    const QString start = cut ? text.chopped(1) : QString();
    for (const Known& k : known) {
        if (strings.t(k.key) == k.english || !hasLatinWord(k.english))
            continue;
        if (k.pattern.match(text).hasMatch() ||
            (cut && start.size() >= 4 && k.english.startsWith(start, Qt::CaseInsensitive)))
            return k.key;
    }
    return {};
}

// Names from data a screen shows as they come: a text that is one of them, a line or a cut-short start
// of one, or that holds one among translated words, is no English left.
class DataNames {
public:
    explicit DataNames(QStringList names) : _names(std::move(names)) {
        // Longer names first, so a name inside another is not cut out of it first.
        std::sort(_names.begin(), _names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        _all = QLatin1Char('\n') + _names.join(QLatin1Char('\n')) + QLatin1Char('\n');
        _whole = QSet<QString>(_names.begin(), _names.end());
    }
    // Whether `text` is one of the names, whole, or one line of a name wrapped at its spaces
    // ("Tomorrow" of "The Day After Tomorrow").
    bool isName(const QString& text) const {
        const QString t = text.trimmed();
        if (_whole.contains(t))
            return true;
        if (t.size() < 3)
            return false;
        for (const QString& name : _names) {
            for (qsizetype at = name.indexOf(t); at >= 0; at = name.indexOf(t, at + 1)) {
                const qsizetype end = at + t.size();
                if ((at == 0 || name[at - 1].isSpace()) && (end == name.size() || name[end].isSpace()))
                    return true;
            }
        }
        return false;
    }
    // `text` with the names in it blanked out.
    QString without(QString text) const {
        if (_whole.contains(text.trimmed()))
            return {};
        QString start = text.trimmed();
        if (start.endsWith(QChar(0x2026)))
            start.chop(1);
        if (start.size() >= 3 && _all.contains(start))
            return {};
        // Two-letter data (language and country codes) would cut words apart.
        for (const QString& name : _names)
            if (name.size() >= 3)
                text.replace(name, QStringLiteral(" "));
        return text;
    }

private:
    QStringList _names;
    QString _all;
    QSet<QString> _whole;
};

// A text for a problem line: characters that show nothing (direction marks, controls) written out.
inline QString readable(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Format || c.category() == QChar::Other_Control)
            out += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// The texts of `lang` that are still English: the English value of a key this language says
// otherwise, or a text that also showed in the English rendering (`english`) although it is neither
// from data (`names`) nor a table value both languages share.
inline QStringList englishLeft(const QList<Shown>& shown, const QString& lang, const QSet<QString>& english,
                               const DataNames& names) {
    // Table texts this language writes as English does ("Direct3D 11", "ID: {0}") are no English left;
    // one of placeholders alone ("{0} · {1}") would excuse anything.
    QList<QRegularExpression> shared;
    const Strings strings(lang);
    const Strings en(QStringLiteral("en"));
    static const QRegularExpression placeholder(QStringLiteral("\\{\\d+\\}"));
    for (const QString& key : Strings::keys(QStringLiteral("en")))
        if (strings.t(key) == en.t(key) && hasLatinWord(QString(en.t(key)).remove(placeholder)))
            shared.append(patternOf(en.t(key)));
    const auto isShared = [&shared](const QString& text) {
        return std::any_of(shared.begin(), shared.end(),
                           [&text](const QRegularExpression& p) { return p.match(text).hasMatch(); });
    };
    QStringList problems;
    QSet<QString> reported;
    for (const Shown& s : shown) {
        if (reported.contains(s.text) || names.isName(s.text))
            continue;
        QString problem;
        if (const QString key = englishKeyOf(s.text, lang); !key.isEmpty())
            problem = QStringLiteral("\"%1\" (%2) is the English of %3").arg(readable(s.text), s.where, key);
        else if (english.contains(s.text) && hasLatinWord(names.without(s.text)) && !isShared(s.text))
            problem = QStringLiteral("\"%1\" (%2) stayed as in English").arg(readable(s.text), s.where);
        if (!problem.isEmpty()) {
            reported.insert(s.text);
            problems.append(problem);
        }
    }
    return problems;
}

inline QSet<QString> textsOf(const QList<Shown>& shown) {
    QSet<QString> texts;
    for (const Shown& s : shown)
        texts.insert(s.text);
    return texts;
}

// What the viewer typed: fields show it as it was typed.
inline QStringList typedIn(const QWidget* root) {
    QStringList typed;
    for (const QLineEdit* edit : root->findChildren<QLineEdit*>())
        if (!edit->text().isEmpty())
            typed.append(edit->text());
    return typed;
}

// Names that are the same in every language.
inline QStringList alwaysNames() {
    // The product's, a theme's named after a brand, stream formats' and languages' own names.
    QStringList names{QStringLiteral("Kestrova Player"), QStringLiteral("Kestrova"), QStringLiteral("Vantorix"),
                      QStringLiteral("HLS (m3u8)"),      QStringLiteral("MPEG-TS (ts)"), QStringLiteral("Italiano"),
                      QStringLiteral("Español")};
    for (const AppLang& lang : appLangs())
        names.append(lang.nativeName);
    return names;
}

// The names and groups of a catalogue: what a screen may show as it comes.
inline QStringList namesOf(const Library& library) {
    QStringList names;
    for (const EntryList* list : {&library.live(), &library.movies(), &library.series()})
        for (const Entry& entry : *list) {
            names.append(entry.name());
            if (!entry.group().isEmpty())
                names.append(entry.group());
        }
    names.removeDuplicates();
    return names;
}

// What the generated fake provider names beside its entries: categories and programme titles.
inline QStringList generatedProviderNames(int live) {
    QStringList names = {"News",         "Sports",     "Kids",       "Action",
                         "Drama",        "Comedy",     "Crime",      "Documentary",
                         "Pilot",        "Cee Director", "Ann Example", "Bob Example",
                         "Dee Actor",    "Eve Actor",  "A demo series."};
    for (int film = 1; film <= 50; ++film)
        names.append(QStringLiteral("The story of demo film %1.").arg(film));
    for (int channel = 1; channel <= live; ++channel)
        for (int k = 1; k <= 4; ++k)
            names.append(QStringLiteral("Programme %1 on %2").arg(k).arg(channel));
    // The XMLTV guide's programmes: "<channel> programme <n>", a day back to two days ahead.
    for (int k = 1; k <= 144; ++k) {
        names.append(QStringLiteral("About programme %1").arg(k));
        for (int channel = 1; channel <= live; ++channel)
            names.append(QStringLiteral("Demo Channel %1 programme %2").arg(channel).arg(k));
    }
    return names;
}

// `root` shown in English, then switched in place to French, German and Arabic (`setLanguage`, then
// `settle` to let it follow): every text left in English, one line each with its language. `names` are
// the names from data the screen shows.
inline QStringList englishAfterSwitch(QWidget* root, QStringList names,
                                      const std::function<void(const QString&)>& setLanguage,
                                      const std::function<void()>& settle) {
    names += alwaysNames();
    setLanguage(QStringLiteral("en"));
    settle();
    const QSet<QString> english = textsOf(collect(root));
    QStringList problems;
    for (const QString lang : {"fr", "de", "ar"}) {
        setLanguage(lang);
        settle();
        for (const QString& problem : englishLeft(collect(root), lang, english, DataNames(names + typedIn(root))))
            problems.append(lang + QStringLiteral(": ") + problem);
    }
    setLanguage(QStringLiteral("en"));
    settle();
    return problems;
}

} // namespace visible_texts
