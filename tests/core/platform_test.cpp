/*
 * Checks two platform decisions from tables: which addresses are passed on to the browser, and
 * when the C library is asked for huge pages. The browser opener is replaced by a function that
 * records its calls, and the huge page rule takes its inputs as strings, so neither result depends
 * on the machine that runs the test.
 */
#include "core/platform/huge_pages.h"
#include "core/platform/platform.h"

#include <QList>
#include <QUrl>

#include <gtest/gtest.h>

TEST(Platform, OnlyWebAddressesReachTheBrowser) {
    QList<QUrl> opened;
    // The opener holds a reference to the local list, so it must be replaced before this test
    // returns; the empty opener set at the end does that.
    platform::setBrowserOpener([&opened](const QUrl& address) {
        opened.append(address);
        return true;
    });
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"https://support.example/page?x=1", true},
        {"HTTP://support.example/", true},
        {"  https://support.example/padded  ", true},
        {"https://", false},
        {"http:///no-host", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://support.example/", false},
        {"mailto:help@support.example", false},
        {"support.example/page", false},
        {"", false},
    };
    for (const auto& c : cases) {
        opened.clear();
        EXPECT_EQ(platform::openInBrowser(c.address), c.opens) << c.address;
        // The list is cleared for each row, so this shows that a refused address never reached the
        // opener, which the return value alone would not.
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.address;
    }
    // Without a browser nothing opens.
    platform::setBrowserOpener({});
    EXPECT_FALSE(platform::openInBrowser("https://support.example/"));
}

// A string is the complete value to set, and nullopt means the setting stays as it is. The
// bracketed mode must be madvise and the version at least 2.35. The 3.0 row shows that the major
// number counts first, as its minor number is below 35.
TEST(Platform, HugePageHeapIsAskedForOnlyWhereItChangesSomething) {
    const char* madvise = "always [madvise] never\n";
    const struct {
        const char* current;
        const char* mode;
        const char* version;
        std::optional<std::string> tunables;
    } cases[] = {
        {nullptr, madvise, "2.36", "glibc.malloc.hugetlb=1"},
        {"", madvise, "2.36", "glibc.malloc.hugetlb=1"},
        // The viewer's own settings are kept, and theirs wins when it names this one.
        {"glibc.malloc.arena_max=2", madvise, "2.39", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", madvise, "2.36", std::nullopt},
        {"glibc.malloc.hugetlb=1", madvise, "2.36", std::nullopt},
        {nullptr, "[always] madvise never\n", "2.36", std::nullopt},
        {nullptr, "always madvise [never]\n", "2.36", std::nullopt},
        {nullptr, "", "2.36", std::nullopt},
        {nullptr, madvise, "2.34", std::nullopt},
        {nullptr, madvise, "2.35", "glibc.malloc.hugetlb=1"},
        {nullptr, madvise, "3.0", "glibc.malloc.hugetlb=1"},
        {nullptr, madvise, "unknown", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(huge_pages::tunables(c.current, c.mode, c.version), c.tunables)
            << (c.current ? c.current : "(unset)") << " | " << c.mode << " | " << c.version;
}
