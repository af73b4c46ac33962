#pragma once

#include "core/xtream/catalogue_parser.h"

// A list body with the account and category map the parser tests expect: categories 7 "Sports"
// and 9 "Drama", account alice / pw at http://host:8080.
inline ParsePayload samplePayload(const QByteArray& body = {}) {
    ParsePayload p;
    p.body = body;
    // Built at run time, as category maps are: literals would hide whether names are shared.
    p.categories = {{QString::fromUtf8("7"), QString::fromUtf8("Sports")},
                    {QString::fromUtf8("9"), QString::fromUtf8("Drama")}};
    p.base = QStringLiteral("http://host:8080");
    p.username = QStringLiteral("alice");
    p.password = QStringLiteral("pw");
    return p;
}
