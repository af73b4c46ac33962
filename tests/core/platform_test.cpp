#include "core/platform.h"

#include <QList>
#include <QUrl>

#include <gtest/gtest.h>

TEST(Platform, OnlyWebAddressesReachTheBrowser) {
    QList<QUrl> opened;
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
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.address;
    }
    // Without a browser nothing opens.
    platform::setBrowserOpener({});
    EXPECT_FALSE(platform::openInBrowser("https://support.example/"));
}
