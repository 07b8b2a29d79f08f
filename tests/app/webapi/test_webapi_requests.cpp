// The download-client API of the headless program, spoken to with raw HTTP:
// the request shapes Sonarr, Radarr and Prowlarr send (tables: the queue, then the
// history of a finished job and the answers in XML), and hostile
// requests (no key, wrong key, a 1 GB upload, paths outside the allowed
// folders, file:// addresses, a client that stalls), each refused with nothing
// written while the program goes on downloading.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpSocket>
#include <cctype>
#include <thread>

#include "support/NservProcess.h"
#include "support/TestSupport.h"
#include "support_webapi.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo::test;

namespace {

// The application is created once per process and never deleted, so later fixtures find it through
// instance(). argc and argv are static because QCoreApplication keeps references to them.
struct QtApp {
    QtApp() {
        if (QCoreApplication::instance()) return;
        static int argc = 1;
        static char name[] = "webapi-test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
};

struct Reply {
    bool answered = false;
    QByteArray status, body;
};

// One request on a connection of its own; the reply read to its end.
Reply request(int port, const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
              const QByteArray& contentType = {}) {
    QTcpSocket s;
    s.connectToHost("127.0.0.1", static_cast<quint16>(port));
    if (!s.waitForConnected(5000)) return {};
    QByteArray head = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!contentType.isEmpty()) head += "Content-Type: " + contentType + "\r\n";
    if (method == "POST") head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    s.write(head + "\r\n" + body);
    // Read up to the end of the body its Content-Length announces (the server may keep the connection).
    QByteArray all;
    int end = -1;
    qint64 length = -1;
    while (true) {
        // 15 is the length of "content-length:", so mid(15) is the header's value.
        if (end < 0 && (end = all.indexOf("\r\n\r\n")) >= 0) {
            for (const QByteArray& line : all.left(end).split('\n'))
                if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        }
        // With a length, the read stops once the body has arrived. For example, a header ending at
        // 100 plus 4 delimiter bytes and a length of 20 needs 124 bytes in all. Without a length,
        // it stops when the server closes the connection.
        if (end >= 0 && (length < 0 ? s.state() != QAbstractSocket::ConnectedState : all.size() - end - 4 >= length)) break;
        // Five seconds without new data ends the read with whatever has arrived.
        if (!s.waitForReadyRead(5000)) {
            all += s.readAll();
            break;
        }
        all += s.readAll();
    }
    Reply r;
    // No complete header means no answer: answered stays false and the caller's ASSERT reports it.
    if (end < 0) return r;
    r.answered = true;
    r.status = all.left(all.indexOf("\r\n"));
    r.body = all.mid(end + 4);
    return r;
}

// The boundary XyZ must match the one the callers give in their Content-Type.
QByteArray multipart(const QByteArray& field, const QByteArray& fileName, const QByteArray& data) {
    return "--XyZ\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" + fileName +
           "\"\r\nContent-Type: application/x-nzb\r\n\r\n" + data + "\r\n--XyZ--\r\n";
}

// The 3000000-byte file in 100000-byte articles makes a 30-article download. NZBDir and
// DownloadDir fix the only folder addlocalfile accepts and where downloads land.
struct WebApiRequests : ::testing::Test {
    QtApp app;
    TempDir work;
    NservProcess server;
    ChildProcess vexlo;
    int port = 0;
    std::string nzb;

    void SetUp() override {
        fs::create_directories(work / "post");
        writeFile(work / "post" / "big.bin", randomBytes(3000000, 3));
        ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb", {"--article-size", "100000"}));
        nzb = readFile(work / "post.nzb");
        port = freeLoopbackPort();
        Settings s = webApiSettings(server.port(), port, "tv=TV|movies=Movies");
        s["Basic"]["NZBDir"] = (work / "nzbs").string();
        s["Basic"]["DownloadDir"] = (work / "dl").string();
        fs::create_directories(work / "nzbs");
        fs::create_directories(work / "dl");
        writeSettings(work / "data", s);
        ASSERT_TRUE(startVexlo(vexlo, work / "data", {}, false, work / "vexlo.log"));
        ASSERT_TRUE(vexlo.waitForPort(port, 30s)) << vexlo.output();
    }
    void TearDown() override { vexlo.stop(30s); }
    QByteArray key() const { return kWebApiKey; }
    // All entries in the NZB folder are counted, including the symlink and the text file the
    // hostile test puts there.
    int nzbFiles() const { return static_cast<int>(listFiles(work / "nzbs").size()); }
};

TEST_F(WebApiRequests, TheShapesSonarrRadarrAndProwlarrSend) {
    struct Case {
        const char* client;
        QByteArray method, target, body, type;
        const char* expect;  // a piece of the JSON answer
    };
    const QByteArray k = "&apikey=" + key();
    const QByteArray upload = multipart("name", "Show.S01E02.nzb", QByteArray::fromStdString(nzb));
    // Cases run in order, and later ones depend on earlier ones: pause comes before the adds so
    // they stay queued for the queue answers.
    const Case cases[] = {
        {"Sonarr", "GET", "/api?mode=version&output=json", {}, {}, "\"version\":\"4.3.3\""},
        // Paused, so that the adds below stay in the queue to be looked at.
        {"Sonarr", "GET", "/api?mode=pause&output=json" + k, {}, {}, "\"status\":true"},
        {"Sonarr", "GET", "/api?mode=get_config&output=json" + k, {}, {}, "\"complete_dir\":\""},
        {"Sonarr", "GET", "/api?mode=get_config&output=json" + k, {}, {}, "{\"dir\":\"TV\",\"name\":\"tv\""},
        {"Sonarr", "GET", "/api?mode=get_cats&output=json" + k, {}, {}, "\"categories\":[\"*\",\"tv\",\"movies\"]"},
        {"Sonarr", "POST", "/api?mode=addfile&cat=tv&priority=-100&output=json" + k, upload, "multipart/form-data; boundary=XyZ",
         "\"nzo_ids\":[\"SABnzbd_nzo_"},
        {"Sonarr", "GET", "/api?mode=queue&start=0&limit=0&output=json" + k, {}, {}, "\"filename\":\"Show.S01E02\""},
        {"Sonarr", "GET", "/api?mode=queue&start=0&limit=0&output=json" + k, {}, {}, "\"cat\":\"tv\""},
        {"Sonarr", "GET", "/api?mode=history&start=0&limit=60&category=tv&output=json" + k, {}, {}, "\"history\":{"},
        {"Radarr", "POST", "/api?mode=addfile&cat=movies&priority=-2&output=json" + k,
         multipart("nzbfile", "Film.2024.nzb", QByteArray::fromStdString(nzb)), "multipart/form-data; boundary=XyZ", "\"status\":true"},
        {"Radarr", "GET", "/api?mode=queue&start=0&limit=10&cat=movies&output=json" + k, {}, {}, "\"status\":\"Paused\""},
        {"Radarr", "GET", "/api?mode=fullstatus&skip_dashboard=1&output=json" + k, {}, {}, "\"completedir\":\""},
        {"Prowlarr", "GET", "/sabnzbd/api?mode=auth&output=json" + k, {}, {}, "\"auth\":\"apikey\""},
        {"Sonarr", "GET", "/api?mode=queue&name=delete&del_files=1&value=" + QByteArray("SABnzbd_nzo_none") + "&output=json" + k, {}, {},
         "\"status\":false"},
        {"Sonarr", "GET", "/api?mode=config&name=speedlimit&value=50&output=json" + k, {}, {}, "\"status\":true"},
        {"Sonarr", "POST", "/api", "mode=get_cats&output=json" + k, "application/x-www-form-urlencoded", "\"tv\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.client) + " " + c.target.toStdString());
        Reply r = request(port, c.method, c.target, c.body, c.type);
        // The import runs on its own thread: a queue answer may need a moment.
        for (int i = 0; i < 25 && c.method == "GET" && r.answered && !r.body.contains(c.expect); ++i) {
            std::this_thread::sleep_for(200ms);
            r = request(port, c.method, c.target, c.body, c.type);
        }
        ASSERT_TRUE(r.answered) << vexlo.output();
        EXPECT_TRUE(r.status.contains(" 200")) << r.status.toStdString();
        EXPECT_TRUE(r.body.contains(c.expect)) << r.body.toStdString();
    }
    // The paused Radarr add is in the queue paused, in its category's folder.
    const Reply q = request(port, "GET", "/api?mode=queue&output=json" + k);
    EXPECT_TRUE(q.body.contains("\"filename\":\"Film.2024\"")) << q.body.toStdString();
    // value=all empties the queue, which the empty slots answer then confirms.
    const Reply del = request(port, "GET", "/api?mode=queue&name=delete&value=all&output=json" + k);
    EXPECT_TRUE(del.body.contains("\"status\":true")) << del.body.toStdString();
    EXPECT_TRUE(request(port, "GET", "/api?mode=queue&output=json" + k).body.contains("\"slots\":[]"));
    EXPECT_EQ(vexlo.output().find(kWebApiKey), std::string::npos) << "the key is never logged";
}

TEST_F(WebApiRequests, HostileRequestsAreRefusedAndNothingIsWritten) {
    const QByteArray k = "&apikey=" + key();
    // Something to download while the requests come.
    const QByteArray upload = multipart("name", "Download.Goes.On.nzb", QByteArray::fromStdString(nzb));
    // The download started here must finish despite everything below, as the end of the test
    // checks.
    ASSERT_TRUE(request(port, "POST", "/api?mode=addfile&output=json" + k, upload, "multipart/form-data; boundary=XyZ")
                    .body.contains("\"status\":true"));

    // A client that sends half a request and stalls is closed; the others are answered meanwhile.
    QTcpSocket stalled;
    stalled.connectToHost("127.0.0.1", static_cast<quint16>(port));
    ASSERT_TRUE(stalled.waitForConnected(5000));
    // The request headers are never closed by a blank line, so the server waits on an incomplete
    // request.
    stalled.write("GET /api?mode=version HTTP/1.1\r\nHost: x\r\n");
    stalled.waitForBytesWritten(1000);

    fs::create_directories(work / "outside");
    writeFile(work / "outside" / "evil.nzb", nzb);
    fs::create_symlink(work / "outside" / "evil.nzb", work / "nzbs" / "link.nzb");
    writeFile(work / "nzbs" / "notes.txt", nzb);
    // The count is taken after the link and the text file are added, so any refused add that saved
    // an NZB would raise it.
    const int before = nzbFiles();
    struct Case {
        QByteArray target;
        const char* expect;
    };
    // The left(31) plus "X" case keeps the key's first 31 characters and changes the rest, so a
    // prefix match alone would not pass. A GET addfile with an unknown category still reports the
    // missing upload, so the upload is checked before the category.
    const Case cases[] = {
        {"/api?mode=queue&output=json", "\"error\":\"API Key Required\""},
        {"/api?mode=addurl&name=http://127.0.0.1:1/x.nzb&output=json", "\"error\":\"API Key Required\""},
        {"/api?mode=queue&output=json&apikey=" + key().left(31) + "X", "\"error\":\"API Key Incorrect\""},
        {"/api?mode=queue&output=text&apikey=nope", "API Key Incorrect"},
        {"/api?mode=addurl&name=file:///etc/passwd&output=json" + k, "only http and https"},
        {"/api?mode=addurl&name=ftp://127.0.0.1/x.nzb&output=json" + k, "only http and https"},
        {"/api?mode=addlocalfile&name=" + QByteArray::fromStdString((work / "outside" / "evil.nzb").string()) + "&output=json" + k,
         "outside the NZB folder"},
        {"/api?mode=addlocalfile&name=" + QByteArray::fromStdString((work / "nzbs").string()) + "/../outside/evil.nzb&output=json" + k,
         "outside the NZB folder"},
        {"/api?mode=addlocalfile&name=" + QByteArray::fromStdString((work / "nzbs" / "link.nzb").string()) + "&output=json" + k,
         "outside the NZB folder"},
        {"/api?mode=addlocalfile&name=" + QByteArray::fromStdString((work / "nzbs" / "notes.txt").string()) + "&output=json" + k,
         "only .nzb, .zip and .gz"},
        {"/api?mode=addlocalfile&name=relative.nzb&output=json" + k, "outside the NZB folder"},
        {"/api?mode=addfile&output=json" + k, "No file uploaded"},
        {"/api?mode=addfile&cat=nosuch&output=json" + k, "No file uploaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const Reply r = request(port, "GET", c.target);
        ASSERT_TRUE(r.answered);
        EXPECT_TRUE(r.body.contains(c.expect)) << r.body.toStdString();
    }
    // With a real upload, the unknown category is what gets refused.
    const Reply unknownCat = request(port, "POST", "/api?mode=addfile&cat=nosuch&output=json" + k, upload, "multipart/form-data; boundary=XyZ");
    EXPECT_TRUE(unknownCat.body.contains("unknown category")) << unknownCat.body.toStdString();
    EXPECT_TRUE(request(port, "GET", "/elsewhere?mode=version").status.contains(" 404"));

    // A 1 GB upload: the connection is cut long before, nothing is saved.
    {
        QTcpSocket s;
        s.connectToHost("127.0.0.1", static_cast<quint16>(port));
        ASSERT_TRUE(s.waitForConnected(5000));
        // The headers announce 1073741824 bytes, and then 1 MiB blocks are sent until the server
        // closes the connection or a write fails.
        s.write("POST /api?mode=addfile&output=json" + k + " HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
                "Content-Length: 1073741824\r\n\r\n--XyZ\r\nContent-Disposition: form-data; name=\"name\"; filename=\"huge.nzb\"\r\n\r\n");
        const QByteArray block(1 << 20, 'x');
        qint64 sent = 0;
        while (sent < (qint64{1} << 30) && s.state() == QAbstractSocket::ConnectedState) {
            if (s.write(block) < 0) break;
            s.waitForBytesWritten(2000);
            sent += block.size();
        }
        EXPECT_LT(sent, qint64{200} << 20) << "the server reads no more than its cap (plus socket buffers)";
    }

    // Meanwhile the stalled client was closed.
    EXPECT_TRUE(stalled.state() != QAbstractSocket::ConnectedState || stalled.waitForDisconnected(30000));
    EXPECT_EQ(nzbFiles(), before) << "no refused request wrote a file";
    EXPECT_TRUE(request(port, "GET", "/api?mode=version&output=json").body.contains("4.3.3")) << "the API still answers";

    // The download went on and finished.
    bool done = false;
    // The loop waits up to 300 tries of 200 ms for the file to exist and the queue to be empty.
    for (int i = 0; i < 300 && !done; ++i) {
        done = fs::exists(work / "dl" / "Download.Goes.On" / "big.bin") &&
               request(port, "GET", "/api?mode=queue&output=json" + k).body.contains("\"slots\":[]");
        if (!done) std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(done) << vexlo.output();
    EXPECT_NE(vexlo.output().find("A request larger than"), std::string::npos) << vexlo.output();
}

}  // namespace

TEST(WebApiKeyCommand, PrintsTheKeyAndMakesOneWhenThereIsNone) {
    TempDir work;
    std::string first, second;
    ASSERT_EQ(runVexlo(work / "data", {"--api-key"}, &first), 0);
    // The output is 33 characters: a 32-digit hexadecimal key plus a newline.
    ASSERT_EQ(first.size(), 33u) << first;
    for (char ch : first.substr(0, 32)) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(ch))) << first;
    ASSERT_EQ(runVexlo(work / "data", {"--api-key"}, &second), 0);
    EXPECT_EQ(second, first) << "kept, not made again";
    const std::string config = readFile(work / "data" / "misc" / "config.vex");
    // The stored line must not hold the printed key in plain text; its value begins with '|'.
    EXPECT_EQ(config.find(first.substr(0, 32)), std::string::npos) << "stored protected";
    EXPECT_NE(config.find("ApiKey=|"), std::string::npos) << config;
    TempDir other;
    std::string another;
    ASSERT_EQ(runVexlo(other / "data", {"--api-key"}, &another), 0);
    EXPECT_NE(another, first) << "each data folder its own random key";
    // A key written by hand without that prefix is printed exactly as stored, followed by a
    // newline.
    writeSettings(other / "data", {{"WebApi", {{"ApiKey", "typed-by-hand"}}}});
    std::string typed;
    ASSERT_EQ(runVexlo(other / "data", {"--api-key"}, &typed), 0);
    EXPECT_EQ(typed, "typed-by-hand\n") << "a plain key is read as it stands";
}

namespace {

// The text of a compact answer from the opening `key` up to the next quote.
std::string field(const QByteArray& body, const std::string& key) {
    // This returns the text after key up to the next quote, or empty when key is absent. For
    // example, `{"nzo_ids":["SABnzbd_nzo_abc"]}` with the key `"nzo_ids":["` gives
    // SABnzbd_nzo_abc. It assumes compact JSON with no spaces after colons.
    const std::string b = body.toStdString();
    const std::size_t at = b.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    return b.substr(from, b.find('"', from) - from);
}

}  // namespace

TEST_F(WebApiRequests, HistoryAndXmlAnswerTheShapesSonarrAndRadarrSend) {
    const QByteArray k = "&apikey=" + key();
    const Reply added = request(port, "POST", "/api?mode=addfile&cat=tv&priority=-100&output=json" + k,
                                multipart("name", "Show.S01E03.nzb", QByteArray::fromStdString(nzb)), "multipart/form-data; boundary=XyZ");
    const std::string id = field(added.body, "\"nzo_ids\":[\"");
    ASSERT_FALSE(id.empty()) << added.body.toStdString();
    // Downloaded, then in the history as Completed.
    Reply h;
    // The loop waits up to 300 tries of 200 ms for the history to show the job Completed.
    for (int i = 0; i < 300; ++i) {
        h = request(port, "GET", "/api?mode=history&output=json" + k);
        if (h.body.contains("\"status\":\"Completed\"")) break;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(h.body.contains("\"status\":\"Completed\"")) << h.body.toStdString() << "\n" << vexlo.output();
    // field takes the first nzo_id in the history, which is the only job there at this point.
    EXPECT_EQ(field(h.body, "\"nzo_id\":\""), id) << "the history's id is the one the add answered";

    struct Case {
        const char* client;
        QByteArray target;
        std::vector<const char*> expect;  // pieces of the answer
    };
    const std::string storage = "\"storage\":\"" + (work / "dl" / "TV" / "Show.S01E03").string() + "\"";
    // With start=1, noofslots still counts the one matching job while slots is empty: the count
    // covers every match, and the page only what the window takes. The delete cases come last, and
    // the tv history that follows them is empty.
    const Case cases[] = {
        {"Sonarr", "/api?mode=history&start=0&limit=60&category=tv&output=json" + k,
         {"\"name\":\"Show.S01E03\"", "\"status\":\"Completed\"", "\"category\":\"tv\"", "\"fail_message\":\"\"", "\"noofslots\":1"}},
        {"Sonarr", "/api?mode=history&start=0&limit=60&category=tv&output=json" + k, {storage.c_str()}},
        {"Radarr", "/api?mode=history&start=0&limit=60&category=movies&output=json" + k, {"\"noofslots\":0", "\"slots\":[]"}},
        {"Sonarr", "/api?mode=history&start=1&limit=10&output=json" + k, {"\"noofslots\":1", "\"slots\":[]"}},
        {"Sonarr", "/api?mode=history&failed_only=1&output=json" + k, {"\"noofslots\":0"}},
        {"Sonarr", "/api?mode=history&nzo_ids=" + QByteArray::fromStdString(id) + "&output=json" + k, {"\"noofslots\":1"}},
        {"xml", "/api?mode=history&start=0&limit=60&output=xml" + k,
         {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<history>", "<slots><slot>", "<status>Completed</status>",
          "<category>tv</category>", "<name>Show.S01E03</name>", "<noofslots>1</noofslots>"}},
        {"xml", "/api?mode=version&output=xml", {"<version>4.3.3</version>"}},
        {"xml", "/api?mode=queue&output=xml" + k, {"<queue>", "<slots></slots>", "<paused>False</paused>"}},
        {"xml", "/api?mode=get_cats&output=xml" + k, {"<categories><category>*</category>\n<category>tv</category>"}},
        {"xml", "/api?mode=queue&output=xml&apikey=wrong", {"<result>", "<error>API Key Incorrect</error>", "<status>False</status>"}},
        {"xml", "/api?mode=queue&output=xml", {"<error>API Key Required</error>"}},
        {"xml", "/api?mode=addurl&name=file:///etc/passwd&output=xml" + k, {"<error>only http and https", "<status>False</status>"}},
        {"Sonarr", "/api?mode=history&name=delete&del_files=1&value=" + QByteArray::fromStdString(id) + "&archive=1&output=json" + k,
         {"\"status\":true"}},
        {"Sonarr", "/api?mode=history&start=0&limit=60&category=tv&output=json" + k, {"\"noofslots\":0", "\"slots\":[]"}},
        {"Sonarr", "/api?mode=history&name=delete&value=all&output=xml" + k, {"<result>", "<status>True</status>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.client) + " " + c.target.toStdString());
        const Reply r = request(port, "GET", c.target);
        ASSERT_TRUE(r.answered) << vexlo.output();
        EXPECT_TRUE(r.status.contains(" 200")) << r.status.toStdString();
        for (const char* piece : c.expect) EXPECT_TRUE(r.body.contains(piece)) << piece << "\n" << r.body.toStdString();
    }
    // An upload answered in XML, paused so that it waits in the queue.
    const Reply x = request(port, "POST", "/api?mode=addfile&cat=movies&priority=-2&output=xml" + k,
                            multipart("nzbfile", "Film.2025.nzb", QByteArray::fromStdString(nzb)), "multipart/form-data; boundary=XyZ");
    // In XML, the add's answer lists the new id inside result before the True status.
    EXPECT_TRUE(x.body.contains("<result><nzo_ids><nzo_id>SABnzbd_nzo_")) << x.body.toStdString();
    EXPECT_TRUE(x.body.contains("<status>True</status>")) << x.body.toStdString();
    Reply q;
    // The queue is polled for up to 25 tries of 200 ms until the paused upload appears with its
    // filename.
    for (int i = 0; i < 25 && !q.body.contains("<filename>Film.2025</filename>"); ++i) {
        q = request(port, "GET", "/api?mode=queue&output=xml" + k);
        if (!q.body.contains("<filename>Film.2025</filename>")) std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(q.body.contains("<slot>")) << q.body.toStdString();
    EXPECT_TRUE(q.body.contains("<filename>Film.2025</filename>")) << q.body.toStdString();
    EXPECT_TRUE(q.body.contains("<cat>movies</cat>")) << q.body.toStdString();
}
