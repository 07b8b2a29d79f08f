#pragma once
// A Newznab indexer on loopback for the tests: t=caps, t=search/tvsearch/movie
// with paging (25 results in pages of `limit`, newznab:attr elements, either
// case of tag names), t=get with an NZB, and, chosen by the search text,
// each error code ("error100"...), a stalled reply ("slow") and a huge one ("huge").
#include <QByteArray>
#include <string>

#include "HttpFixture.h"

namespace vexlo::test {

inline constexpr const char* kNewznabKey = "s3cr3t-KEY-42";
inline constexpr int kNewznabTotal = 25;

// The reply of the fixture indexer to one request.
FixtureReply serveNewznab(const FixtureRequest& r);
// A results page of `count` items from `offset` (of `total`); titles "Show.S01E<n>.720p".
std::string newznabResultsPage(int offset, int count, int total);
std::string newznabCapsReply();
std::string newznabErrorReply(int code, const std::string& description);

}  // namespace vexlo::test
