/*
 * Helpers for the web API tests. webApiSettings extends serverSettings with a [WebApi] section.
 * installSabnzbdApi uses the machine's npm to put the client package into a test folder. runNode
 * writes a script as client.js into a folder and runs it with node. Run installSabnzbdApi on the
 * same folder first, so that node can resolve the package from that folder's node_modules when the
 * script requires it.
 */
#include "support_webapi.h"

#include <QProcess>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace vexlo::test {

Settings webApiSettings(int nntpPort, int apiPort, const std::string& categories) {
    // The news server gets two connections. Keys set below replace any keys of the same name that
    // serverSettings returned.
    Settings s = serverSettings(nntpPort, 2);
    s["WebApi"]["Enabled"] = "1";
    s["WebApi"]["Host"] = "127.0.0.1";
    s["WebApi"]["Port"] = std::to_string(apiPort);
    s["WebApi"]["ApiKey"] = kWebApiKey;
    s["WebApi"]["Categories"] = categories;
    return s;
}

std::string installSabnzbdApi(const fs::path& dir) {
    // A missing tool is returned as a reason, not raised as a failure, so the caller chooses what
    // to do with it.
    if (!haveProgram("npm") || !haveProgram("node")) return "npm and node are needed (Debian packages nodejs and npm)";
    fs::create_directories(dir);
    QProcess npm;
    npm.setWorkingDirectory(QString::fromStdString(dir.string()));
    npm.setProcessChannelMode(QProcess::MergedChannels);
    npm.start("npm", {"install", "--no-audit", "--no-fund", "--loglevel=error", "--prefix", QString::fromStdString(dir.string()),
                      "sabnzbd-api@1"});
    // The install gets up to four minutes. On a time-out or a non-zero exit, the merged npm output
    // becomes part of the reason.
    if (!npm.waitForFinished(240000) || npm.exitCode() != 0)
        return "npm install sabnzbd-api failed: " + npm.readAll().toStdString();
    if (!fs::exists(dir / "node_modules" / "sabnzbd-api")) return "npm did not install sabnzbd-api";
    return {};
}

int runNode(const fs::path& dir, const std::string& script, std::string* out, int timeoutSeconds) {
    writeFile(dir / "client.js", script);
    QProcess node;
    node.setWorkingDirectory(QString::fromStdString(dir.string()));
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start("node", {"client.js"});
    const bool ended = node.waitForFinished(timeoutSeconds * 1000);
    // On a time-out the child is killed and given up to five seconds to end, and -1 is returned in
    // place of an exit code.
    if (!ended) node.kill(), node.waitForFinished(5000);
    if (out) *out = node.readAll().toStdString();
    return ended ? node.exitCode() : -1;
}

}  // namespace vexlo::test
