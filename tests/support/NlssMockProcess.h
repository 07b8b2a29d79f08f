#pragma once
// vexlo-nlss-mock of this build on a loopback port, with a fixture written by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/ChildProcess.h"

namespace vexlo::test {

// The key and vector of the tests (the settings' defaults are placeholders too).
inline constexpr const char* kNlssTestKey = "abcdefghijklmnopqrstuvwxyz012345";
inline constexpr const char* kNlssTestIv = "000102030405060708090a0b0c0d0e0f";

class NlssMock {
public:
    NlssMock() = default;
    ~NlssMock() { stop(); }
    NlssMock(const NlssMock&) = delete;
    NlssMock& operator=(const NlssMock&) = delete;

    // Writes `fixture` into workDir and serves it with the given behaviour.
    ::testing::AssertionResult start(const std::filesystem::path& workDir, const std::string& fixture,
                                     const std::string& behave = "normal");
    void stop();
    int port() const { return port_; }
    // "127.0.0.1:port", the host setting that reaches it.
    std::string hostSetting() const { return "127.0.0.1:" + std::to_string(port_); }
    // Everything the service logged: requests (CR as line breaks) and connection times.
    std::string log() const;

private:
    ChildProcess child_;
    std::filesystem::path log_;
    int port_ = 0;
};

}  // namespace vexlo::test
