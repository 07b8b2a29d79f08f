/*
 * Builds the SiteCall (address, form body, GET or POST) of each site's searches, browses, page
 * turns, group lists, NZB and NFO fetches; nothing here sends anything. Each builder switches on
 * SiteKind, and empty query fields fall back to per-site defaults such as sort codes. sitePageCall
 * both builds the request and advances the SitePaging it is given. A kind without such a request
 * yields an empty SiteCall, whose empty url SiteSearch::send refuses.
 */
#include "search/sites/SiteRequests.h"

#include "base/Strings.h"
#include "config/FormEncoding.h"
#include "search/sites/SiteText.h"

namespace vexlo {

namespace {

std::string num(int n) { return std::to_string(n); }
// A size of "0" means no limit and is sent as an empty field.
std::string sizeOrEmpty(const std::string& s) { return s == "0" ? std::string() : s; }
// Typed text with blanks turned into "+" first, then form-encoded.
std::string plusEncoded(const std::string& text) { return formEncode(replaceAll(text, " ", "+")); }

// A GET carries no form body.
SiteCall get(std::string url) { return SiteCall{std::move(url), {}, false}; }
SiteCall post(std::string url, std::string form) { return SiteCall{std::move(url), std::move(form), true}; }

// Shared by search and browse; browse only drops the q= term. Sizes of "0" become the literal
// words "min" and "max". The result also serves as the paging base that sitePageCall prefixes with
// "offset=N&".
std::string newzleechBody(const SiteQuery& q, bool browse) {
    std::string b = "group=" + percentEncode(q.groupId) + "&view=Files";
    b += "&min=" + (q.minSize == "0" ? std::string("min") : q.minSize);
    b += "&max=" + (q.maxSize == "0" ? std::string("max") : q.maxSize);
    b += "&sort=" + (q.sort.empty() ? std::string("age") : q.sort) + "&age=" + q.age;  // the sort box's first item
    b += browse ? "&mode=usenet&adv=1" : "&mode=usenet&q=" + formEncode(q.text) + "&adv=1";
    return b;
}

// SiteRandom is inclusive, so x falls in 0..62 and y in 0..20.
std::string randomXY(const SiteRandom& random) {
    return "&x=" + num(random(62)) + "&y=" + num(random(20));
}

}  // namespace

SiteCall siteSearchCall(SiteKind kind, const std::string& root, const SiteQuery& q, const SiteRandom& random) {
    switch (kind) {
    case SiteKind::Newzleech:
        return post(root + "/index.php", newzleechBody(q, false));
    case SiteKind::Binsearch: {
        // server=2 selects the "others" group set, server=1 the popular one.
        std::string u = root + "/index.php/?" + (q.others ? "server=2" : "server=1");
        if (!q.group.empty()) u += "&adv_g=" + percentEncode(q.group);
        u += "&max=" + num(q.perPage) + "&adv_age=" + q.age + "&q=" + formEncode(q.text);
        u += "&adv_sort=" + (q.sort.empty() ? std::string("date") : q.sort);
        u += "&minsize=" + sizeOrEmpty(q.minSize) + "&maxsize=" + sizeOrEmpty(q.maxSize);
        if (q.collections) u += "&adv_col=on";
        if (q.nfoOnly) u += "&adv_nfo=on";
        return get(u);
    }
    case SiteKind::Bnl:
        // Without an age, Bnl is asked for the last 2 days.
        return post(root + "/search.html", "q=" + formEncode(q.text) + "&days=" + (q.age.empty() ? std::string("2") : q.age));
    case SiteKind::NzbIndex: {
        // Unlike Binsearch, the sizes go out as typed, "0" included.
        std::string u = root + "/?go=search&showmoreinfo=1&searchitem=" + plusEncoded(q.text);
        u += "&age=" + q.age + "&results=" + num(q.perPage) + "&group=" + percentEncode(q.groupId);
        u += "&sort=" + (q.sort.empty() ? std::string("age_desc") : q.sort);
        u += "&min_size=" + q.minSize + "&max_size=" + q.maxSize + "&poster=";
        if (q.complete) u += "&complete=1";
        if (q.crossposts) u += "&groupcrossposts=1";
        return get(u + "&new=1" + randomXY(random));
    }
    case SiteKind::Yabse:
        // Group without text is a browse; SiteSearch::search tests the same condition to set
        // browsing_.
        if (q.text.empty() && !q.group.empty()) return siteBrowseCall(kind, root, q);
        return get(root + "/asearch.php?q=" + plusEncoded(q.text) + "&group=" + percentEncode(q.group) +
                   "&colonly=" + (q.collections ? "1" : "0") + "&sizecond=" + (q.sizeMax ? "max" : "min") +
                   "&size=" + q.minSize + "&age=" + (q.age.empty() ? std::string("365") : q.age) +
                   "&sort=" + (q.sort.empty() ? std::string("sdanf") : q.sort) + "&lang=en");
    case SiteKind::Aeton: {
        std::string u = root + "/?q=" + formEncode(q.text) + "&adv_g=" + percentEncode(q.group) + "&adv_age=" + q.age;
        u += "&max=" + num(q.perPage) + "&adv_sort=" + (q.sort.empty() ? std::string("date") : q.sort);
        if (q.collections) u += "&adv_col=on";
        return get(u);
    }
    }
    return {};
}

SiteCall siteBrowseCall(SiteKind kind, const std::string& root, const SiteQuery& q) {
    // Encoded once and shared by the browse branches below.
    const std::string g = percentEncode(q.group);
    switch (kind) {
    case SiteKind::Newzleech:
        return post(root + "/index.php", newzleechBody(q, true));
    case SiteKind::Binsearch:
        return get(root + "/browse.php?bg=" + g + (q.others ? "&server=2" : "") + "&adv_sort=date&max=" + num(q.perPage) +
                   (q.collections ? "&adv_col=on" : ""));
    case SiteKind::Aeton:
        return get(root + "/?bg=" + g + "&adv_sort=date&max=" + num(q.perPage) + (q.collections ? "&adv_col=on" : ""));
    case SiteKind::Yabse:
        return get(root + "/browsegroups.php?group=" + g + "&sort=" + (q.sort.empty() ? std::string("sdanf") : q.sort) +
                   "&lang=en");
    // These two sites have no browse request, so the empty call makes the send fail.
    case SiteKind::Bnl:
    case SiteKind::NzbIndex:
        break;
    }
    return {};
}

// Moves page by one, never below 1. Newzleech uses 60 rows a page, page n at offset (n-1)*60: Next
// from page 3 sends offset 180 (page 4), Previous from page 3 sends 180-120 = 60 (page 2).
SiteCall sitePageCall(SiteKind kind, SitePaging& p, bool next) {
    const int oldPage = p.page;
    p.page = next ? p.page + 1 : std::max(1, p.page - 1);
    switch (kind) {
    case SiteKind::Newzleech:
        return post(p.base.url, "offset=" + num(next ? oldPage * 60 : std::max(0, oldPage * 60 - 120)) + "&" + p.base.form);
    case SiteKind::Binsearch:
    case SiteKind::Aeton:
        if (p.tokens) {
            if (next) {
                // tokenList[n-1] holds page n's token. The first visit to a page appends the token
                // the current page offered; a page seen before reuses its stored token. After
                // browse, tokenList is {"0"}: Next from page 1 appends nextToken and requests
                // tokenList[1].
                if (p.page > static_cast<int>(p.tokenList.size())) p.tokenList.push_back(p.nextToken);
                return get(p.base.url + "&s=" + percentEncode(p.tokenList[static_cast<std::size_t>(p.page - 1)]));
            }
            // Going back uses the stored token of the new page only if the current page offered a
            // Previous; otherwise the base request, page 1, is sent again.
            if (!p.prevToken.empty() && p.page <= static_cast<int>(p.tokenList.size()))
                return get(p.base.url + "&s=" + percentEncode(p.tokenList[static_cast<std::size_t>(p.page - 1)]));
            return p.base;
        }
        // Search results page by row offset, perPage at a time, clamped at 0 and sent as min=.
        p.offset = next ? p.offset + p.perPage : std::max(0, p.offset - p.perPage);
        return get(p.base.url + "&min=" + num(p.offset));
    case SiteKind::Bnl:
        return post(p.base.url, p.base.form + "&p=" + num(p.page));
    case SiteKind::NzbIndex:
        return get(p.base.url + "&page=" + num(p.page));
    case SiteKind::Yabse:
        // Yabse shows 20 rows a page. Next from page 3 sends offset 60; Previous from page 4 sends
        // 4*20-40 = 40 (page 3); from pages below 3 it sends offset 0.
        if (next) return get(p.base.url + "&limit=&offset=" + num(oldPage * 20) + "&limit=20");
        if (oldPage < 3) return get(p.base.url + "&offset=0&limit=20");
        return get(p.base.url + "&limit=&offset=" + num(oldPage * 20 - 40) + "&limit=20");
    }
    return {};
}

SiteCall siteGroupsCall(SiteKind kind, const std::string& root, bool others) {
    // aEton lists its groups on its root page.
    if (kind == SiteKind::Aeton) return get(root);
    return get(root + "/groups.php" + (others ? "?server=2" : ""));
}

SiteCall siteNzbCall(SiteKind kind, const std::string& root, const std::vector<std::string>& ids, bool others,
                     const SiteRandom& random) {
    std::string list;
    switch (kind) {
    case SiteKind::Newzleech:
        list = "getnzb=Get+NZB";
        // Each id becomes a binary[] field; %5B%5D is the encoded "[]".
        for (const auto& id : ids) list += "&binary%5B%5D=" + percentEncode(id);
        return post(root + "/index.php", list);
    case SiteKind::Binsearch:
    case SiteKind::Aeton:
        for (const auto& id : ids) list += "&" + percentEncode(id) + "=on";
        // server=2 only for Binsearch's "others" set; aEton ignores the flag.
        return get(root + "/index.php?action=nzb" + list + (kind == SiteKind::Binsearch && others ? "&server=2" : ""));
    case SiteKind::Bnl:
        for (const auto& id : ids) list += "&" + percentEncode(id) + "=on";
        return post(root + "/nzb", "action=nzb" + list);
    case SiteKind::NzbIndex:
        list = "go=nzb&searchitem=vexlo";
        // Ids are numbered from release0 in the given order.
        for (std::size_t n = 0; n < ids.size(); ++n) list += "&release" + std::to_string(n) + "=" + percentEncode(ids[n]);
        return post(root + "/?go=nzb", list + randomXY(random));
    case SiteKind::Yabse:
        for (const auto& id : ids) list += "&" + percentEncode(id) + "=on";
        return post(root + "/createnzb.php", list);
    }
    return {};
}

SiteCall siteNfoCall(SiteKind kind, const std::string& root, const std::string& link) {
    // Newzleech links are full addresses; the others' are paths appended to the root.
    return get(kind == SiteKind::Newzleech ? link : root + link);
}

}  // namespace vexlo
