// Writes seed inputs for every fuzz target into OUT/<target>/, made by the
// program's own writers and the reference encoders; the RAR seeds are the
// shared fixture archives, read from SHARED/testdata/rar at run time.
// Usage: vexlo_fuzz_seeds OUT [SHARED]
#include <cstdio>
#include <string>
#include <vector>

#include "Encoders.h"
#include "FuzzSupport.h"
#include "Par2Builder.h"
#include "SearchSeeds.h"
#include "config/ServerList.h"
#include "config/SettingsFile.h"
#include "queue/Downlist.h"
#include "queue/DownloadHistory.h"
#include "queue/NzbCollectionBuilder.h"
#include "queue/NzbReader.h"
#include "queue/Queue.h"
#include "queue/QueueFile.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// Output root, set from argv[1] in main before any seed is written; seed builds every path from
// it.
fs::path gOut;

// Creates the target folder on every call; a second seed with the same target and name overwrites
// the first.
void seed(const std::string& target, const std::string& name, std::string_view bytes) {
    fs::create_directories(gOut / target);
    fuzz::writeFile(gOut / target / name, bytes);
}

// Puts one selector byte in front, which the fuzz targets read as data[0].
std::string withFlag(char flag, std::string_view rest) { return std::string(1, flag) + std::string(rest); }

// The document has segments out of order with number 2 absent, entities in attributes and in text,
// a byte above 0x7F in the title, and two files with the same subject but different segment ids.
std::string nzbDocument() {
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
           "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd\">\n"
           "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n<head><meta type=\"title\">T\xe9st</meta></head>\n"
           "<file poster=\"joe &lt;j@x&gt;\" date=\"1700000000\" subject=\"Post - &quot;a.rar&quot; yEnc (1/3)\">\n"
           "<groups><group>alt.binaries.test</group></groups>\n<segments>\n"
           "<segment bytes=\"300\" number=\"3\">c@x</segment>\n<segment bytes=\"100\" number=\"1\">a@x</segment>\n"
           "</segments>\n</file>\n"
           "<file poster=\"p\" date=\"1700000001\" subject=\"Post - a.par2 (1/1)\">\n<groups><group>alt.bin</group></groups>\n"
           "<segments><segment bytes=\"5000\" number=\"1\">&lt;o@x&gt;</segment></segments>\n</file>\n"
           "<file poster=\"p\" date=\"1700000001\" subject=\"Post - a.par2 (1/1)\">\n<groups><group>alt.bin</group></groups>\n"
           "<segments><segment bytes=\"5000\" number=\"1\">dup@x</segment></segments>\n</file>\n</nzb>\n";
}

void queueSeeds() {
    const std::string doc = nzbDocument();
    // std::to_string gets the char promoted to int, so the names carry numbers: '\x0f' gives
    // "nzb-15", '\x5b' "nzb-91", '\x30' "nzb-48" and '\0' "nzb-0".
    for (char flags : {'\0', '\x0f', '\x5b', '\x30'}) seed("nzb_import", "nzb-" + std::to_string(flags), withFlag(flags, doc));

    Queue q;
    TOptions opt;
    // The same document is built into one queue twice, the second time with mode "p", so the saved
    // queue holds two collections from one NZB.
    for (const char* mode : {"", "p"}) {
        ParsedNzb nzb = NzbReader::parse(doc);
        NzbCollectionBuilder(q, opt).build({"Post", "/x/p.nzb", mode, "", "/dl", "/ex"}, nzb);
    }
    const fs::path dir = fuzz::scratchDir();
    // The queue seed exists only if the save worked; its bytes are read back from the scratch
    // folder.
    if (downloadtreeSave(q, dir, "queue.vex")) seed("queue_file", "queue-v10", fuzz::readFile(dir / "queue.vex"));

    TDownlist history;
    // Id 1 and the largest 32-bit id, with fractional times, so the history file must carry both
    // ends of the id range.
    history.addOrRefresh(1, 45000.5);
    history.addOrRefresh(0xFFFFFFFFu, 46000.25);
    if (saveDownloadHistory(history, dir / "dhistory.vex")) seed("history_file", "history", fuzz::readFile(dir / "dhistory.vex"));
}

void nntpSeeds() {
    // nntp_reply seeds begin with two selector bytes and nntp_client seeds with one; this reply
    // holds a dot-stuffed line and an empty line before the terminator.
    seed("nntp_reply", "body", std::string("\x07\x21", 2) + "222 0 <a@b> body follows\r\nline one\r\n..dotted\r\n\r\n.\r\n");
    seed("nntp_reply", "group", std::string("\x01\x05", 2) + "211 1234 3000 4233 alt.binaries.test\r\n");
    seed("nntp_client", "body", "\xff" "222 0 <a@b> body follows\r\nline one\r\n..dotted\r\n\r\n.\r\n");
    seed("nntp_client", "missing", "\xff" "430 no such article\r\n");
    // One body line of 40 characters behind a selector byte of 1.
    seed("nntp_client", "long-line", std::string("\x01", 1) + "222 0 <a@b>\r\n" + std::string(40, 'x') + "\r\n.\r\n");
    // The reply breaks off inside a line with no terminator.
    seed("nntp_client", "cut", "\xff" "222 0 <a@b>\r\nhalf a li");
    // Line ends mixed: a bare LF and a CR CR LF before the terminator.
    seed("nntp_reply", "bare-lf", std::string("\x20\x99", 2) + "220 1 <x>\r\nbare\nlf\r\r\n.\r\n");
}

void codecSeeds() {
    // 300 bytes of (i * 37) & 0xFF, which wrap round every byte value, e.g. i = 7 gives 259 & 0xFF
    // = 3.
    const std::string payload = [] {
        std::string p;
        for (int i = 0; i < 300; ++i) p += static_cast<char>((i * 37) & 0xFF);
        return p;
    }();
    seed("yenc", "article", withFlag('\0', fuzz::yencArticle(payload, 128, "file.bin")));
    // Hand-written =ybegin and =ypart lines, then the lines of a generated article minus its first
    // 39 characters, then an =yend whose size and CRC values disagree with the header.
    seed("yenc", "multipart",
         withFlag('\0', "=ybegin part=1 total=2 line=128 size=600 name=a b.bin\r\n=ypart begin=1 end=300\r\n" +
                            fuzz::yencArticle(payload, 61, "x").substr(39) + "=yend size=300 part=1 pcrc32=abc crc32=12345678\r\n"));
    // 0x7f has bit 0 set, so the yenc target encodes the payload itself with line length (0x7f >>
    // 1) + 1 = 64.
    seed("yenc", "round-trip", withFlag('\x7f', payload));

    const char* kinds[] = {"uu", "xx", "b64"};
    // For uu, xx and base64 in turn the selector byte is k or 0x80 | k for line_decoders and 0 or
    // 2 + k for detect_encoding.
    for (int k = 0; k < 3; ++k) {
        const std::string part = k == 0 ? fuzz::uuPart(payload, "a.bin") : k == 1 ? fuzz::xxPart(payload, "a.bin")
                                                                                  : fuzz::base64Part(payload, "a.bin");
        seed("line_decoders", std::string(kinds[k]) + "-part", withFlag(static_cast<char>(k), part));
        seed("line_decoders", std::string(kinds[k]) + "-round-trip", withFlag(static_cast<char>(0x80 | k), payload));
        seed("detect_encoding", std::string(kinds[k]) + "-part", withFlag('\0', part));
        seed("detect_encoding", std::string(kinds[k]) + "-round-trip", withFlag(static_cast<char>(2 + k), payload));
    }
    seed("detect_encoding", "yenc", withFlag('\0', fuzz::yencArticle(payload, 128, "file.bin")));
    seed("detect_encoding", "yenc-round-trip", withFlag('\1', payload));

    // Two sources, the second a 100-byte slice of the payload from offset 7.
    const std::vector<fuzz::Par2Source> sources = {{"a.bin", payload}, {"b.bin", payload.substr(7, 100)}};
    seed("par2", "index", withFlag('\0', fuzz::par2IndexFile(sources, 64)));
    seed("par2", "volume", withFlag('\0', fuzz::par2IndexFile(sources, 32, 3)));
    seed("par2", "built", withFlag('\1', std::string("\x0f\x10\x05", 3) + payload));
}

void configSeeds() {
    TOptions opts;
    // A byte above 0x7F and a '|' in the password, so the settings text must carry both.
    opts.Password = "p\xe4ss|word";
    opts.DownloadDir = "/tmp/d";
    const std::string text = settingsText(opts);
    seed("settings_file", "defaults", text);
    seed("ini_file", "settings", text);
    // CRLF and LF ends, a comment, padded key and value, two sections differing only in case, a
    // doubled '=', an unclosed section header and a line without '='.
    seed("ini_file", "odd", "; c\r\n k = v \r\n[S]\nA=1\n[s]\na=2\nB = = x\n[T\nnovalue\n");

    // Two groups holding two servers and one, with some fields set so the image is not all
    // defaults.
    TMultiservers table = {{Tservers{}, Tservers{}}, {Tservers{}}};
    table[0][0].ServerName = "main";
    table[0][0].Password = "secret";
    table[0][0].UseSSL = true;
    table[1][0].ReqAuth = true;
    table[1][0].Username = "u";
    const std::string image = serializeServerList(table);
    seed("server_list", "v3", image);
    seed("server_list", "v0", image.substr(4));  // no version header: the oldest layout
}

void rarSeeds(const fs::path& shared) {
    const fs::path rar = shared / "testdata" / "rar";
    std::error_code ec;
    // With the error_code form a missing folder leaves ec set and the loop empty, so there are
    // simply no RAR seeds.
    for (const auto& e : fs::directory_iterator(rar, ec)) {
        // On error file_size returns the largest uintmax_t, which is above 300000, so such a file
        // is skipped.
        if (e.path().extension() != ".rar" || e.file_size(ec) > 300000) continue;
        const std::string bytes = fuzz::readFile(e.path());
        const std::string name = e.path().stem().string();
        const bool encrypted = name.find("encrypt") != std::string::npos;
        // Selector 0x04 has low bits 0 and bit 2 set: empty password, data decryption on, one
        // volume; the second byte only matters with two volumes.
        seed("rar_stream", name, std::string("\x04\x00", 2) + bytes);
        // Byte 1 picks the password "password" in the volume header target, with the input kept as
        // one file.
        seed("rar_volume_header", name, std::string(1, encrypted ? '\x01' : '\x00') + bytes);
        if (encrypted) {
            // 0x07 picks password index 3, "12345678", and 0x06 index 2, "password", both with bit
            // 2 set; the seed's second byte is zero.
            const char flags = name.find("encryption-") != std::string::npos ? '\x07' : '\x06';
            seed("rar_stream", name + "-password", std::string(1, flags) + '\0' + bytes);
        }
    }
}

}  // namespace

// Exits with 2 when OUT is missing; RAR seeds are written only when SHARED is given.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT [SHARED]\n", argv[0]);
        return 2;
    }
    gOut = argv[1];
    queueSeeds();
    nntpSeeds();
    codecSeeds();
    configSeeds();
    // The search seeds are written through the same seed function, so they land under OUT as well.
    fuzz::searchSeeds(seed);
    if (argc > 2) rarSeeds(argv[2]);
    fuzz::drainLog();
    return 0;
}
