/*
 * Looks up the home shell's sections in kSections, by enum value through traitsOf or by stored
 * name, and derives the startup section and item counts from their traits.
 */
#include "core/rules/section.h"

namespace {

// traitsOf uses the enum value as an index, so a row out of enum order must stop the build.
constexpr bool tableFollowsTheEnum() {
    for (std::size_t i = 0; i < kSections.size(); ++i) {
        if (std::size_t(kSections[i].section) != i)
            return false;
    }
    return true;
}
static_assert(tableFollowsTheEnum(), "kSections is indexed by Section");

} // namespace

QString sectionName(Section section) {
    return QString::fromLatin1(traitsOf(section).name);
}

std::optional<Section> sectionFromName(QStringView name) {
    for (const SectionTraits& traits : kSections) {
        if (name == QLatin1String(traits.name))
            return traits.section;
    }
    return std::nullopt;
}

Section startupSection(const QString& preference) {
    const std::optional<Section> section = sectionFromName(preference);
    // "guide" is a known name but not startable, so it gives home, as an unknown name does.
    return section && traitsOf(*section).startable ? *section : Section::home;
}

std::optional<int> sectionCount(Section section, const Library& library, int favourites) {
    const SectionTraits& traits = traitsOf(section);
    if (traits.kind)
        return int(library.of(*traits.kind).size());
    if (traits.catalogue)
        return favourites;
    return std::nullopt;
}
