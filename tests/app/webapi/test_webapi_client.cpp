// The download-client API driven by a client we did not write: the npm package
// sabnzbd-api talks to the headless program, which downloads from vexlo-nserv.
// It adds an NZB by upload and one by URL (served by the script itself) with a
// category, polls the queue until both are done, finds them Completed in the
// history with their folders and deletes one from it; keys, categories and config
// are read as Sonarr reads them. A second post has one job repaired from its PAR2
// volumes and one that lacks an article and has no PAR2 set: Completed and Failed.
#include <gtest/gtest.h>

#include <set>

#include "support/NservProcess.h"
#include "support/Par2Command.h"
#include "support/TestSupport.h"
#include "support_webapi.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo::test;

namespace {

// Node script run by the first test. It reads the API port, the key and two NZB paths from
// args.json in its working folder, and prints one line per finding for the C++ side to search. It
// adds the first NZB by upload as "tv" and the second by URL from its own loopback server as
// "movies". It then polls the queue every 250 ms, up to 240 times, until the queue is empty after
// at least two distinct slots were seen, and polls the history until two jobs are finished. It
// ends with a delete and a pause/resume round. Any thrown error or failed check prints FAIL and
// exits with 1.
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
  // Done in the queue, so finished in the history (Sonarr's request: category and limit).
  let done = [];
  for (let i = 0; i < 120 && done.length < 2; ++i) {
    const h = await client.history(0, 60);
    done = h.slots.filter((s) => s.status === "Completed" || s.status === "Failed");
    if (done.length < 2) await new Promise((r) => setTimeout(r, 250));
  }
  for (const s of done.sort((a, b) => a.name.localeCompare(b.name)))
    console.log("history " + [s.name, s.status, s.category, s.storage, s.fail_message, s.bytes >= (s.name.startsWith("Fetched") ? 90000 : 150000), s.nzo_id === added.nzo_ids[0] || s.nzo_id === byUrl.nzo_ids[0], s.download_time >= 0, s.completed > 1700000000].join("|"));
  const tv = await client.history(0, 10, "tv");
  console.log("tv history " + tv.slots.map((s) => s.name).join(",") + " of " + tv.noofslots);
  await client.historyDelete(added.nzo_ids[0]);
  const left = await client.history();
  console.log("history after delete " + left.slots.map((s) => s.name).join(","));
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

// Order matters here: the post and its NZB exist before the server starts, the settings are
// written before the program starts, and its port must answer before the script runs.
TEST(WebApiClient, SabnzbdApiAddsByUploadAndUrlWithCategoriesAndWatchesTheQueue) {
    TempDir work;
    // An empty reason means the npm packages are installed under work/node, where runNode later
    // executes the script.
    const std::string why = installSabnzbdApi(work / "node");
    ASSERT_EQ(why, "") << "the npm client is needed for this test";
    fs::create_directories(work / "post");
    // The sizes 150000 and 90000 are the byte floors the script checks for each job; different
    // seeds keep the two files' contents distinct.
    writeFile(work / "post" / "episode.bin", randomBytes(150000, 7));
    writeFile(work / "post" / "movie.bin", randomBytes(90000, 8));
    NservProcess server;
    // With 50000 as the article size, the episode takes three articles and the movie two (90000 /
    // 50000 rounds up).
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
    // freeLoopbackPort gives a port greater than zero on success; the same number is written into
    // the settings and into args.json.
    const int apiPort = freeLoopbackPort();
    ASSERT_GT(apiPort, 0);
    // Each category is written name=folder and separated by '|'. The script later reads them back
    // as "tv=TV" and "movies=Films", with "*" first and no folder.
    writeSettings(work / "data", webApiSettings(server.port(), apiPort, "tv=TV|movies=Films"));
    ChildProcess vexlo;
    ASSERT_TRUE(startVexlo(vexlo, work / "data", {}, false, work / "vexlo.log"));

    // The port is passed as a string. This is harmless because the script only interpolates it
    // into URLs.
    writeFile(work / "node" / "args.json", "[\"" + std::to_string(apiPort) + "\",\"" + kWebApiKey + "\",\"" +
                                               (work / "a.nzb").string() + "\",\"" + (work / "b.nzb").string() + "\"]");
    ASSERT_TRUE(vexlo.waitForPort(apiPort, 30s)) << vexlo.output();
    std::string out;
    // The 120 passed here limits how long the script may run.
    const int status = runNode(work / "node", kScript, &out, 120);
    ASSERT_EQ(status, 0) << out << "\n" << vexlo.output();
    EXPECT_NE(out.find("version 4.3.3"), std::string::npos) << out;
    // A wrong key must be refused with SABnzbd's exact JSON error body, read over raw HTTP rather
    // than through the client library.
    EXPECT_NE(out.find("wrong key {\"error\":\"API Key Incorrect\",\"status\":false}"), std::string::npos) << out;
    EXPECT_NE(out.find("cats [\"*\",\"tv\",\"movies\"]"), std::string::npos) << out;
    EXPECT_NE(out.find("complete_dir " + (work / "data" / "download").string()), std::string::npos) << out;
    EXPECT_NE(out.find("config categories [\"*=\",\"tv=TV\",\"movies=Films\"]"), std::string::npos) << out;
    EXPECT_NE(out.find("Uploaded.Show.S01E01|tv|"), std::string::npos) << "the upload in the queue with its category\n" << out;
    EXPECT_NE(out.find("Fetched.Movie.2024|movies|"), std::string::npos) << "the URL's NZB in the queue\n" << out;
    // Each seen queue entry ends in "|true" or "|false", the last part saying whether its nzo_id
    // is one the add calls returned. The absence of "|false" therefore means every queue id
    // matched.
    EXPECT_EQ(out.find("|false"), std::string::npos) << "the queue's nzo_id is the one the add answered\n" << out;
    EXPECT_NE(out.find("queue left 0"), std::string::npos) << out;
    const std::string dl = (work / "data" / "download").string();
    // Reading the fields: the storage path is the download folder, then the category's folder,
    // then the job name. The empty field between the two bars is fail_message. The four trues are
    // the byte floor, the matching id, a non-negative download time and a completion time above
    // the script's threshold.
    EXPECT_NE(out.find("history Fetched.Movie.2024|Completed|movies|" + dl + "/Films/Fetched.Movie.2024||true|true|true|true"),
              std::string::npos) << out;
    EXPECT_NE(out.find("history Uploaded.Show.S01E01|Completed|tv|" + dl + "/TV/Uploaded.Show.S01E01||true|true|true|true"),
              std::string::npos) << out;
    // "of 1" shows that noofslots counts only the jobs of the requested category, not the whole
    // history.
    EXPECT_NE(out.find("tv history Uploaded.Show.S01E01 of 1"), std::string::npos) << out;
    // The trailing newline proves Fetched.Movie.2024 is the only name left once the upload's job
    // is deleted.
    EXPECT_NE(out.find("history after delete Fetched.Movie.2024\n"), std::string::npos) << out;
    EXPECT_NE(out.find("paused true"), std::string::npos) << out;
    EXPECT_NE(out.find("resumed true"), std::string::npos) << out;

    EXPECT_TRUE(fs::exists(work / "data" / "download" / "TV" / "Uploaded.Show.S01E01" / "episode.bin")) << vexlo.output();
    EXPECT_TRUE(fs::exists(work / "data" / "download" / "Films" / "Fetched.Movie.2024" / "movie.bin")) << vexlo.output();
    // Stopping first lets the whole log be captured before it is searched for the two keys.
    vexlo.stop(30s);
    // The URL's apikey query value must not appear anywhere in the program's output.
    EXPECT_EQ(vexlo.output().find("SECRET"), std::string::npos) << "the fetched address's key is not logged";
    EXPECT_EQ(vexlo.output().find(kWebApiKey), std::string::npos) << "the API key is not logged";
}

}  // namespace

namespace {

// Script for the outcome test. It uploads the broken NZB as "tv" and the repaired one as "movies",
// and records each nzo_id's name in ids. Every 250 ms, up to 400 times, it reads the queue and the
// history, collecting "queue/history name status" strings into stages. It counts as lost any
// previously seen id now absent from both lists, and stops once two jobs are finished. It then
// prints the finished jobs and the failed-only history, deletes the failed jobs and prints what
// remains.
const char* kOutcomeScript = R"JS(
const sab = require("sabnzbd-api");
const FormData = require("form-data");
const fs = require("fs");
const [port, key, broken, repaired] = JSON.parse(fs.readFileSync("args.json"));
const fail = (m) => { console.log("FAIL " + m); process.exit(1); };
(async () => {
  const client = new sab.Client(`http://127.0.0.1:${port}`, key);
  const ids = {};
  for (const [file, name, cat] of [[broken, "Broken.Job", "tv"], [repaired, "Repaired.Job", "movies"]]) {
    const form = new FormData();
    form.append("name", fs.readFileSync(file), { filename: name + ".nzb", contentType: "application/x-nzb" });
    const added = await client.addFile(form, name, undefined, cat);
    if (!added.status || added.nzo_ids.length !== 1) fail("addfile " + name);
    ids[added.nzo_ids[0]] = name;
  }
  let done = [];
  const stages = new Set();
  // Once seen, a job is always in the queue or in the history: Sonarr never loses it.
  const seen = new Set();
  let lost = 0;
  for (let i = 0; i < 400 && done.length < 2; ++i) {
    const q = await client.queue();
    for (const s of q.slots) stages.add("queue " + s.filename + " " + s.status);
    const h = await client.history();
    for (const s of h.slots) stages.add("history " + s.name + " " + s.status);
    const present = new Set([...q.slots, ...h.slots].map((s) => s.nzo_id));
    for (const id of seen) if (!present.has(id)) ++lost;
    for (const id of present) seen.add(id);
    done = h.slots.filter((s) => s.status === "Completed" || s.status === "Failed");
    if (done.length < 2) await new Promise((r) => setTimeout(r, 250));
  }
  console.log("stages " + JSON.stringify([...stages].sort()));
  console.log("lost " + lost);
  for (const s of done.sort((a, b) => a.name.localeCompare(b.name)))
    console.log("history " + [s.name, s.status, s.category, s.storage, s.fail_message, ids[s.nzo_id] === s.name].join("|"));
  const failed = await client.history(undefined, undefined, undefined, undefined, undefined, true);
  console.log("failed only " + failed.slots.map((s) => s.name).join(","));
  await client.historyDeleteAllFailed();
  console.log("after deleting the failed " + (await client.history()).slots.map((s) => s.name).join(","));
  console.log("DONE");
})().catch((e) => fail(String(e && e.stack || e)));
)JS";

// The NZB of the post's files whose names the predicate takes.
std::string nzbOf(const std::string& all, const std::function<bool(const std::string&)>& take) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n";
    for (std::size_t from = all.find("<file"); from != std::string::npos; from = all.find("<file", from + 1)) {
        const std::size_t to = all.find("</file>", from);
        const std::string file = all.substr(from, to + 7 - from);
        const std::size_t subject = file.find("subject=\"");
        // Files the predicate rejects are left out, so the two calls below split one post into two
        // NZBs that share no file.
        if (take(file.substr(subject, file.find('"', subject + 9) - subject))) out += file + "\n";
    }
    return out + "</nzb>\n";
}

// The message-id of segment `number` of the file whose subject names `name`.
std::string segmentId(const std::string& all, const std::string& name, int number) {
    // The first occurrence of the name must come before that file's segments. The search then
    // finds the segment with the given number attribute after it and returns the text between the
    // tag's closing '>' and the next '<'. For example, number 2 of lonely.bin gives its second
    // segment's message-id.
    const std::size_t file = all.find(name);
    const std::size_t seg = all.find("number=\"" + std::to_string(number) + "\"", file);
    const std::size_t open = all.find('>', seg) + 1;
    return all.substr(open, all.find('<', open) - open);
}

}  // namespace

TEST(WebApiClient, SabnzbdApiFindsARepairedJobCompletedAndOneWithoutRecoveryFailed) {
    TempDir work;
    const std::string why = installSabnzbdApi(work / "node");
    ASSERT_EQ(why, "") << "the npm client is needed for this test";
    // The par2 tool builds the recovery set for saved.bin; without it the repaired job could not
    // end Completed.
    ASSERT_TRUE(haveProgram("par2")) << "the par2 tool is needed for this test";
    fs::create_directories(work / "post");
    // The original bytes are kept so the rebuilt saved.bin can be compared byte for byte after
    // repair.
    const std::string repairedData = randomBytes(150000, 11);
    writeFile(work / "post" / "lonely.bin", randomBytes(100000, 12));
    writeFile(work / "post" / "saved.bin", repairedData);
    // With par2's standard options, -s10000 -c10 -n2 makes 10000-byte blocks, ten recovery blocks
    // and two recovery files. saved.bin is 15 blocks. Its missing second article covers bytes
    // 50000 to 99999, which is five blocks, so the ten recovery blocks are enough to rebuild it.
    ASSERT_TRUE(par2Create(work / "post", "-s10000 -c10 -n2", "saved.bin"));
    const std::vector<std::string> size{"--article-size", "50000"};
    // The NZB covers every file in post, including the PAR2 volumes par2Create wrote there.
    ASSERT_TRUE(NservProcess::writeNzb(work / "post", work / "all.nzb", size));
    const std::string all = readFile(work / "all.nzb");
    // The second article of each data file is on no server.
    writeFile(work / "missing.txt", segmentId(all, "lonely.bin", 2) + "\n" + segmentId(all, "saved.bin", 2) + "\n");
    writeFile(work / "broken.nzb", nzbOf(all, [](const std::string& s) { return s.find("lonely.bin") != std::string::npos; }));
    // Everything except lonely.bin goes into the repaired job: saved.bin together with its PAR2
    // volumes.
    writeFile(work / "repaired.nzb", nzbOf(all, [](const std::string& s) { return s.find("lonely.bin") == std::string::npos; }));
    NservProcess server;
    std::vector<std::string> options = size;
    options.insert(options.end(), {"--missing-list", (work / "missing.txt").string()});
    // No NZB is written at start ({}), because both NZBs were cut from all.nzb above. The missing
    // list makes the server lack the two chosen articles.
    ASSERT_TRUE(server.start(work.path(), work / "post", {}, options));

    const int apiPort = freeLoopbackPort();
    ASSERT_GT(apiPort, 0);
    Settings s = webApiSettings(server.port(), apiPort, "tv=TV|movies=Films");
    // Retries are cut to one with no delay, since two articles are missing on purpose.
    s["Connection"]["RetryCount"] = "1";
    s["Connection"]["RetryDelay"] = "0";
    writeSettings(work / "data", s);
    ChildProcess vexlo;
    ASSERT_TRUE(startVexlo(vexlo, work / "data", {}, false, work / "vexlo.log"));
    writeFile(work / "node" / "args.json", "[\"" + std::to_string(apiPort) + "\",\"" + kWebApiKey + "\",\"" +
                                               (work / "broken.nzb").string() + "\",\"" + (work / "repaired.nzb").string() + "\"]");
    ASSERT_TRUE(vexlo.waitForPort(apiPort, 30s)) << vexlo.output();
    std::string out;
    ASSERT_EQ(runNode(work / "node", kOutcomeScript, &out, 150), 0) << out << "\n" << vexlo.output();

    const std::string dl = (work / "data" / "download").string();
    // A job with a missing article and no PAR2 set for it must fail with this exact message, and
    // still be stored under its category's folder.
    EXPECT_NE(out.find("history Broken.Job|Failed|tv|" + dl + "/TV/Broken.Job|Articles missing, and no PAR2 set to repair them|true"),
              std::string::npos) << out << "\n" << vexlo.output();
    EXPECT_NE(out.find("history Repaired.Job|Completed|movies|" + dl + "/Films/Repaired.Job||true"), std::string::npos)
        << out << "\n" << vexlo.output();
    // Equal contents show the PAR2 repair restored the missing article's bytes, not just that a
    // file of that name exists.
    EXPECT_TRUE(readFile(work / "data" / "download" / "Films" / "Repaired.Job" / "saved.bin") == repairedData) << vexlo.output();
    // "lost 0" means no poll ever found a known job in neither the queue nor the history, even as
    // it moved from one to the other.
    EXPECT_NE(out.find("lost 0\n"), std::string::npos) << out;
    // Every status shown is one Sonarr and Radarr know; a downloaded job shows only in the history.
    const std::size_t line = out.find("stages [");
    ASSERT_NE(line, std::string::npos) << out;
    const std::string stages = out.substr(line, out.find('\n', line) - line);
    const std::set<std::string> known{"Queued", "Downloading", "Paused", "Verifying", "Fetching", "Repairing", "Extracting", "Completed", "Failed"};
    // Walks the quoted strings of the printed JSON array. open is an opening quote, the entry runs
    // to the next quote, and the next open is the first quote after that closing one. For example,
    // `"queue Repaired.Job Downloading"` gives the entry queue Repaired.Job Downloading, whose
    // last word is the status.
    for (std::size_t open = stages.find('"'); open != std::string::npos; open = stages.find('"', stages.find('"', open + 1) + 1)) {
        const std::string entry = stages.substr(open + 1, stages.find('"', open + 1) - open - 1);
        // Taking the last space-separated word works because job names here contain no spaces.
        const std::string status = entry.substr(entry.rfind(' ') + 1);
        EXPECT_TRUE(known.count(status)) << entry;
        // Queue entries may only be waiting, downloading or paused; verifying, repairing and
        // extracting must show in the history alone.
        if (entry.rfind("queue ", 0) == 0) {
            EXPECT_TRUE(status == "Queued" || status == "Downloading" || status == "Paused") << entry << "\n" << out;
        }
    }
    // Only Broken.Job is listed by the failed-only request, and deleting all failed jobs leaves
    // just Repaired.Job.
    EXPECT_NE(out.find("failed only Broken.Job\n"), std::string::npos) << out;
    EXPECT_NE(out.find("after deleting the failed Repaired.Job\n"), std::string::npos) << out;

    // The history outlives the program: written to misc, owner only, read at the next start.
    vexlo.stop(30s);
    const fs::path file = work / "data" / "misc" / "apihistory.json";
    ASSERT_TRUE(fs::exists(file));
    // The masked permission bits must equal read and write for the owner alone, with no group or
    // other access.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The restart uses a new log file so the second run's output is separate; the same data folder
    // carries the history file across.
    ASSERT_TRUE(startVexlo(vexlo, work / "data", {}, false, work / "vexlo2.log"));
    ASSERT_TRUE(vexlo.waitForPort(apiPort, 30s)) << vexlo.output();
    const char* again = R"JS(
const sab = require("sabnzbd-api");
const fs = require("fs");
const [port, key] = JSON.parse(fs.readFileSync("args.json"));
(async () => {
  const h = await new sab.Client(`http://127.0.0.1:${port}`, key).history();
  console.log("kept " + h.slots.map((s) => s.name + " " + s.status).join(","));
})().catch((e) => { console.log("FAIL " + e); process.exit(1); });
)JS";
    ASSERT_EQ(runNode(work / "node", again, &out, 30), 0) << out;
    // Only Repaired.Job remains after the failed job was deleted, and it must come back from the
    // file with its Completed status.
    EXPECT_NE(out.find("kept Repaired.Job Completed"), std::string::npos) << out;
}
