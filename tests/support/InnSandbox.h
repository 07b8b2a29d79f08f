#pragma once
// A throw-away INN2 server through the shared inn-sandbox tool, stopped on destruction.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vexlo::test {

class InnSandbox {
public:
    InnSandbox() = default;
    ~InnSandbox() { stop(); }
    InnSandbox(const InnSandbox&) = delete;
    InnSandbox& operator=(const InnSandbox&) = delete;

    // The tool in the shared folder; empty without a shared folder.
    static std::filesystem::path tool();

    // Starts an instance kept in `dir`; `options` as the tool takes them ("--auth", "USER:PASS",
    // "--group", "NAME"). A failure carries the tool's output.
    ::testing::AssertionResult start(const std::filesystem::path& dir, const std::vector<std::string>& options = {});
    // Posts a complete article file; returns its Message-ID.
    std::string post(const std::filesystem::path& article);
    // Posts several article files in one run of the tool; returns their Message-IDs in order.
    std::vector<std::string> postAll(const std::vector<std::filesystem::path>& articles);
    // Posts a file as yEnc articles of `partSize` bytes to alt.binaries.test; returns the NZB
    // (empty on failure).
    std::string postYenc(const std::filesystem::path& file, int partSize);
    void stop();
    int port() const { return port_; }

private:
    std::string command(const std::string& verb) const;

    std::filesystem::path dir_;
    int port_ = 0;
};

}  // namespace vexlo::test
