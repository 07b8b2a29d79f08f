// The download-client API driven by a client we did not write: the npm package
// sabnzbd-api talks to the headless program, which downloads from vexlo-nserv.
// It adds an NZB by upload and one by URL (served by the script itself) with a
// category, polls the queue until both are done and finds the files in the
// category's folder; keys, categories and config are read as Sonarr reads them.
#include <gtest/gtest.h>

#include "support/NservProcess.h"
#include "support/TestSupport.h"
#include "support_webapi.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo::test;

namespace {

const char* kScript = R"JS(
const sab = require("sabnzbd-api");
const FormData = require("form-data");
const fs = require("fs");
const http = require("http");
const [port, key, nzbA, nzbB] = JSON.parse(fs.readFileSync("args.json"));
const fail = (m) => { console.log("FAIL " + m); process.exit(1); };
(async () => {
  const client = new sab.Client(`http://127.0.0.1:${port}`, key);
  const version = await client.version();
  console.log("version " + version);
  const refused = await new Promise((r) => http.get(`http://127.0.0.1:${port}/api?mode=queue&output=json&apikey=wrong`,
    (res) => { let b = ""; res.on("data", (d) => (b += d)); res.on("end", () => r(b)); }));
  console.log("wrong key " + refused);
  const cats = await client.getCats();
  console.log("cats " + JSON.stringify(cats));
  const config = (await client.getConfig()).config;
  console.log("complete_dir " + config.misc.complete_dir);
  console.log("config categories " + JSON.stringify(config.categories.map((c) => c.name + "=" + c.dir)));

  const form = new FormData();
  form.append("name", fs.readFileSync(nzbA), { filename: "upload.nzb", contentType: "application/x-nzb" });
  const added = await client.addFile(form, "Uploaded.Show.S01E01", undefined, "tv");
  console.log("addfile " + JSON.stringify(added));
  if (!added.status || added.nzo_ids.length !== 1) fail("addfile");

  const served = http.createServer((req, res) => {
    res.writeHead(200, { "Content-Type": "application/x-nzb" });
    res.end(fs.readFileSync(nzbB));
  });
  await new Promise((r) => served.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${served.address().port}/getnzb/Fetched.Movie.2024.nzb?apikey=SECRET`;
  const byUrl = await client.addUrl(url, undefined, undefined, "movies");
  console.log("addurl " + JSON.stringify(byUrl));
  if (!byUrl.status || byUrl.nzo_ids.length !== 1) fail("addurl");

  let seen = new Set();
  for (let i = 0; i < 240; ++i) {
    const q = await client.queue();
    for (const s of q.slots) seen.add(s.filename + "|" + s.cat + "|" + s.nzo_id + "|" + (s.nzo_id === added.nzo_ids[0] || s.nzo_id === byUrl.nzo_ids[0]));
    if (i > 2 && q.slots.length === 0 && seen.size >= 2) break;
    await new Promise((r) => setTimeout(r, 250));
  }
  console.log("seen " + JSON.stringify([...seen].sort()));
  const q = await client.queue();
  console.log("queue left " + q.slots.length + " paused " + q.paused);
  await client.queuePause();
  console.log("paused " + (await client.queue()).paused);
  await client.queueResume();
  console.log("resumed " + !(await client.queue()).paused);
  served.close();
  console.log("DONE");
})().catch((e) => fail(String(e && e.stack || e)));
)JS";

TEST(WebApiClient, SabnzbdApiAddsByUploadAndUrlWithCategoriesAndWatchesTheQueue) {
    TempDir work;
    const std::string why = installSabnzbdApi(work / "node");
    ASSERT_EQ(why, "") << "the npm client is needed for this test";
    fs::create_directories(work / "post");
    writeFile(work / "post" / "episode.bin", randomBytes(150000, 7));
    writeFile(work / "post" / "movie.bin", randomBytes(90000, 8));
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb", {"--article-size", "50000"}));
    // One NZB per file: the upload gets the episode, the URL the movie.
    const std::string all = readFile(work / "post.nzb");
    auto nzbOf = [&](const std::string& file) {
        const std::size_t at = all.find(file);
        const std::size_t from = all.rfind("<file", at), to = all.find("</file>", at);
        EXPECT_TRUE(at != std::string::npos && from != std::string::npos && to != std::string::npos) << all;
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n" +
               all.substr(from, to + 7 - from) + "\n</nzb>\n";
    };
    writeFile(work / "a.nzb", nzbOf("episode.bin"));
    writeFile(work / "b.nzb", nzbOf("movie.bin"));
    const int apiPort = freeLoopbackPort();
    ASSERT_GT(apiPort, 0);
    writeSettings(work / "data", webApiSettings(server.port(), apiPort, "tv=TV|movies=Films"));
    ChildProcess vexlo;
    ASSERT_TRUE(startVexlo(vexlo, work / "data", {}, false, work / "vexlo.log"));

    writeFile(work / "node" / "args.json", "[\"" + std::to_string(apiPort) + "\",\"" + kWebApiKey + "\",\"" +
                                               (work / "a.nzb").string() + "\",\"" + (work / "b.nzb").string() + "\"]");
    ASSERT_TRUE(vexlo.waitForPort(apiPort, 30s)) << vexlo.output();
    std::string out;
    const int status = runNode(work / "node", kScript, &out, 120);
    ASSERT_EQ(status, 0) << out << "\n" << vexlo.output();
    EXPECT_NE(out.find("version 4.3.3"), std::string::npos) << out;
    EXPECT_NE(out.find("wrong key {\"error\":\"API Key Incorrect\",\"status\":false}"), std::string::npos) << out;
    EXPECT_NE(out.find("cats [\"*\",\"tv\",\"movies\"]"), std::string::npos) << out;
    EXPECT_NE(out.find("complete_dir " + (work / "data" / "download").string()), std::string::npos) << out;
    EXPECT_NE(out.find("config categories [\"*=\",\"tv=TV\",\"movies=Films\"]"), std::string::npos) << out;
    EXPECT_NE(out.find("Uploaded.Show.S01E01|tv|"), std::string::npos) << "the upload in the queue with its category\n" << out;
    EXPECT_NE(out.find("Fetched.Movie.2024|movies|"), std::string::npos) << "the URL's NZB in the queue\n" << out;
    EXPECT_EQ(out.find("|false"), std::string::npos) << "the queue's nzo_id is the one the add answered\n" << out;
    EXPECT_NE(out.find("queue left 0"), std::string::npos) << out;
    EXPECT_NE(out.find("paused true"), std::string::npos) << out;
    EXPECT_NE(out.find("resumed true"), std::string::npos) << out;

    EXPECT_TRUE(fs::exists(work / "data" / "download" / "TV" / "Uploaded.Show.S01E01" / "episode.bin")) << vexlo.output();
    EXPECT_TRUE(fs::exists(work / "data" / "download" / "Films" / "Fetched.Movie.2024" / "movie.bin")) << vexlo.output();
    vexlo.stop(30s);
    EXPECT_EQ(vexlo.output().find("SECRET"), std::string::npos) << "the fetched address's key is not logged";
    EXPECT_EQ(vexlo.output().find(kWebApiKey), std::string::npos) << "the API key is not logged";
}

}  // namespace
