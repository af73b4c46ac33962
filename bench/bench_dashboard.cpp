// The dashboard's matching of film-database lists against a generated catalogue of 100,000 films.
//
//   bench_dashboard --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// BM_MatchTrending     the week's trending and popular lists (40 titles) resolved against the index:
//                      a quarter hit the index, a quarter hit by substring, half are not in the catalogue
//                      (the slow path: a search through every name)
// BM_BuildTitleIndex   the index by normalised title, built once per library
#include "catalogue_generator.h"
#include "core/rules/discovery_rules.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kFilms = 100000;

const EntryList& films() {
    static const EntryList list = benchgen::movieEntries(kFilms);
    return list;
}

// Twenty titles per list, as the service sends them.
QList<TmdbCredit> titles(int from) {
    const EntryList& all = films();
    QList<TmdbCredit> list;
    for (int i = 0; i < 20; ++i) {
        TmdbCredit credit;
        credit.id = from + i + 1;
        const Entry& film = all[(from + i) * 4099 % kFilms];
        if (i % 4 == 0) // exact after normalisation
            credit.title = film.name();
        else if (i % 4 == 1) // contained in a longer name
            credit.title = film.name().left(film.name().size() - 3);
        else // unknown here
            credit.title = QStringLiteral("Zyx Unheard Title %1").arg(from + i);
        list.append(credit);
    }
    return list;
}

void BM_MatchTrending(benchmark::State& state) {
    const auto index = discovery::titleIndexFor(films());
    const QList<TmdbCredit> trending = titles(0);
    const QList<TmdbCredit> popular = titles(20);
    qsizetype matched = 0;
    for (auto _ : state) {
        const QList<discovery::Discovered> a = discovery::resolve(*index, trending);
        const QList<discovery::Discovered> b = discovery::resolve(*index, popular);
        matched = a.size() + b.size();
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = double(matched);
    state.SetLabel("40 titles vs 100k films");
}
BENCHMARK(BM_MatchTrending)->Unit(benchmark::kMillisecond);

void BM_BuildTitleIndex(benchmark::State& state) {
    const EntryList& list = films();
    for (auto _ : state) {
        discovery::TitleIndex index(list);
        benchmark::DoNotOptimize(index.films().size());
    }
    state.SetLabel("100k films");
}
BENCHMARK(BM_BuildTitleIndex)->Unit(benchmark::kMillisecond);

} // namespace
