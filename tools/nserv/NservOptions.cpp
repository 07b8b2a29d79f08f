/*
 * Turns the command line into an NservOptions and prints the usage text. Each argument is matched
 * in turn. Flags set a field directly, and valued options take the next argument. Numeric ones
 * must parse completely as a 64-bit integer and reach a per-option minimum before they are cast
 * into the field. The --missing-list file is read as soon as its option is seen. After the loop
 * the rules that span options are checked: a folder is required, the TLS certificate and key come
 * as a pair, and the missing offset stays below the missing interval.
 */
#include "NservOptions.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace vexlo::nserv {

// Writes to stderr, the same stream the parse errors use, so both the help path and every failure
// show it there.
void printUsage() {
    std::fputs(
        "usage: vexlo-nserv --dir DIR [options]\n"
        "  --port N                listening port (0: any free port; default 119)\n"
        "  --bind ADDR             listening address (default 127.0.0.1)\n"
        "  --port-file FILE        write the listening port to FILE once ready\n"
        "  --nzb FILE              write the NZB of the served files\n"
        "  --nzb-only              write the NZB and exit\n"
        "  --group NAME            newsgroup of every article (alt.binaries.test)\n"
        "  --poster TEXT           poster of every article\n"
        "  --domain TEXT           right side of the message-ids (nserv.vexlo)\n"
        "  --article-size N        raw bytes per article (500000)\n"
        "  --line-length N         yEnc line length (128)\n"
        "  --missing-every N       article numbers n with n % N == offset answer 430\n"
        "  --missing-offset K      offset for --missing-every (0)\n"
        "  --missing-list FILE     message-ids (one a line) that answer 430\n"
        "  --fail-every N          every Nth BODY/ARTICLE request answers --fail-code\n"
        "  --fail-code C           code for --fail-every (502)\n"
        "  --wrong-id-every N      every Nth BODY/ARTICLE reply names another message-id\n"
        "  --latency MS            every reply leaves MS ms after its command arrived\n"
        "  --cache                 keep each encoded body in memory after its first request\n"
        "  --rate KB               each connection sends at most KB kB a second\n"
        "  --cut-after-bytes N     close a connection after N bytes sent\n"
        "  --cut-after-articles N  close a connection after N articles sent\n"
        "  --stall-after-bytes N   stop sending on a connection after N bytes\n"
        "  --stall-after-articles N  no reply on a connection after N articles\n"
        "  --max-connections N     further connections get 502 and are closed\n"
        "  --refuse                greet every connection with 502\n"
        "  --user U --pass P       require AUTHINFO USER/PASS\n"
        "  --tls-cert F --tls-key F  speak TLS (PEM files)\n"
        "  -v, --verbose           log commands to stderr, with the time read\n",
        stderr);
}

// Accepts only when from_chars consumed the whole text: "12" gives 12, while "12k", an empty
// string or a value beyond the int64 range return false. A leading '+' or space also fails, since
// from_chars does not accept either.
static bool toNumber(std::string_view s, std::int64_t& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Trims trailing CR, LF and spaces and leading spaces, then drops one pair of enclosing angle
// brackets: " <a@b>\r" becomes "a@b". Text with only one of the two brackets keeps it.
static std::string stripBrackets(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    s.erase(0, b);
    if (s.size() >= 2 && s.front() == '<' && s.back() == '>') s = s.substr(1, s.size() - 2);
    return s;
}

bool parseOptions(int argc, char** argv, NservOptions& o) {
    // Reports the reason and the usage and yields false, so each error path can return its result
    // directly.
    auto fail = [](const std::string& why) {
        std::fprintf(stderr, "vexlo-nserv: %s\n", why.c_str());
        printUsage();
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // Takes the next argument as the option's value and moves i past it; false when the option
        // is the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        // Generic over the field's type: the value is checked against min as an int64 and then
        // cast to the field's own type. For example, "--line-length 1" fails because that option's
        // minimum is 2.
        auto number = [&](auto& out, std::int64_t min) {
            std::string s;
            std::int64_t v = 0;
            if (!value(s) || !toNumber(s, v) || v < min) return false;
            out = static_cast<std::remove_reference_t<decltype(out)>>(v);
            return true;
        };
        // Flag options leave ok true; valued ones set it from the lambdas, and a false ok becomes
        // the "bad or missing value" error below.
        bool ok = true;
        if (a == "--dir") ok = value(o.dir);
        else if (a == "--port") ok = number(o.port, 0) && o.port <= 65535;
        else if (a == "--bind") ok = value(o.bind);
        else if (a == "--port-file") ok = value(o.portFile);
        else if (a == "--nzb") ok = value(o.nzbFile);
        else if (a == "--nzb-only") o.nzbOnly = true;
        else if (a == "--group") ok = value(o.group);
        else if (a == "--poster") ok = value(o.poster);
        else if (a == "--domain") ok = value(o.domain);
        else if (a == "--article-size") ok = number(o.articleSize, 1);
        else if (a == "--line-length") ok = number(o.lineLength, 2) && o.lineLength <= 997;
        else if (a == "--missing-every") ok = number(o.missingEvery, 1);
        else if (a == "--missing-offset") ok = number(o.missingOffset, 0);
        else if (a == "--missing-list") {
            std::string f;
            ok = value(f);
            std::ifstream in(f);
            // An unreadable list file stops parsing with its own message rather than the generic
            // one.
            if (ok && !in) return fail("cannot read " + f);
            for (std::string line; ok && std::getline(in, line);) {
                // Each line is normalized the same way whether the id was written with or without
                // brackets. Blank lines are skipped, and duplicates merge in the set.
                line = stripBrackets(line);
                if (!line.empty()) o.missingIds.insert(line);
            }
        } else if (a == "--fail-every") ok = number(o.failEvery, 1);
        else if (a == "--fail-code") ok = number(o.failCode, 100) && o.failCode <= 599;
        else if (a == "--wrong-id-every") ok = number(o.wrongIdEvery, 1);
        else if (a == "--latency") ok = number(o.latencyMs, 0);
        else if (a == "--cache") o.cacheBodies = true;
        else if (a == "--rate") ok = number(o.rateKB, 1);
        else if (a == "--cut-after-bytes") ok = number(o.cutAfterBytes, 1);
        else if (a == "--cut-after-articles") ok = number(o.cutAfterArticles, 1);
        else if (a == "--stall-after-bytes") ok = number(o.stallAfterBytes, 1);
        else if (a == "--stall-after-articles") ok = number(o.stallAfterArticles, 1);
        else if (a == "--max-connections") ok = number(o.maxConnections, 1);
        else if (a == "--refuse") o.refuse = true;
        else if (a == "--user") ok = value(o.user);
        else if (a == "--pass") ok = value(o.pass);
        else if (a == "--tls-cert") ok = value(o.tlsCert);
        else if (a == "--tls-key") ok = value(o.tlsKey);
        else if (a == "-v" || a == "--verbose") o.verbose = true;
        else if (a == "-h" || a == "--help") {
            // Help exits with status 0 from inside the parser, so the caller never sees a return.
            printUsage();
            std::exit(0);
        } else return fail("unknown option " + std::string(a));
        if (!ok) return fail("bad or missing value for " + std::string(a));
    }
    // These checks run only after every argument has been seen, so options may come in any order.
    if (o.dir.empty()) return fail("--dir is required");
    if (o.tlsCert.empty() != o.tlsKey.empty()) return fail("--tls-cert and --tls-key go together");
    // With --missing-every 5 the offset must be 0 to 4, because n % 5 is never 5. The check is
    // skipped while the feature is off (0).
    if (o.missingEvery && o.missingOffset >= o.missingEvery) return fail("--missing-offset must be below --missing-every");
    return true;
}

}  // namespace vexlo::nserv
