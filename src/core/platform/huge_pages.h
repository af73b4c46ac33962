#pragma once

// Whether the C library should put its heap on 2 MB pages. Header only, on the standard library
// alone: the launcher that decides it starts before any of the program's libraries are loaded.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace huge_pages {

// The value GLIBC_TUNABLES needs for that, given its current value (null when unset), the
// kernel's transparent huge page mode (the text of /sys/kernel/mm/transparent_hugepage/enabled)
// and the C library's version ("2.36"); nothing when it would change nothing: the setting is
// already named (the viewer's own choice wins), pages are not given on request ("always" gives
// them anyway, "never" refuses them), or the library predates the setting (2.35).
inline std::optional<std::string> tunables(const char* current, std::string_view pageMode,
                                           std::string_view libraryVersion) {
    const std::string_view present = current ? std::string_view(current) : std::string_view();
    if (present.find("glibc.malloc.hugetlb") != std::string_view::npos)
        return std::nullopt;
    if (pageMode.find("[madvise]") == std::string_view::npos)
        return std::nullopt;
    int major = 0;
    int minor = 0;
    if (std::sscanf(std::string(libraryVersion).c_str(), "%d.%d", &major, &minor) != 2 ||
        std::make_pair(major, minor) < std::make_pair(2, 35))
        return std::nullopt;
    const std::string setting = "glibc.malloc.hugetlb=1";
    return present.empty() ? setting : std::string(present) + ":" + setting;
}

} // namespace huge_pages
