// vexlo-nserv: serves the files of a folder as yEnc articles over NNTP, for tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "ArticleStore.h"
#include "NntpSession.h"
#include "NservOptions.h"
#include "NzbWriter.h"

using namespace vexlo::nserv;

// Writes the port to a temporary file and renames it, so a reader polling the path sees either no
// file or the complete number.
static bool writePortFile(const std::string& path, int port) {
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "%d\n", port);
    if (std::fclose(f) != 0) return false;
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

// Loads the certificate chain and the key and checks that they match. On any failure it prints the
// OpenSSL errors, frees the context and returns null.
static SSL_CTX* makeTls(const NservOptions& o) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) return nullptr;
    if (SSL_CTX_use_certificate_chain_file(ctx, o.tlsCert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, o.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
        ERR_print_errors_fp(stderr);
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

int main(int argc, char** argv) {
    NservOptions opt;
    // Exit code 2 marks a usage error and 1 a runtime failure.
    if (!parseOptions(argc, argv, opt)) return 2;
    ::signal(SIGPIPE, SIG_IGN);
    // SIGTERM and SIGINT are read from a descriptor, so a stop ends every session and exits cleanly.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // The signals are blocked before any thread starts, so session threads inherit the mask. A
    // stop then arrives only through this descriptor.
    const int stopFd = ::signalfd(-1, &stops, SFD_CLOEXEC);
    if (stopFd < 0) {
        std::perror("vexlo-nserv: signalfd");
        return 1;
    }

    ArticleStore store;
    std::string error;
    if (!store.load(opt.dir, opt.articleSize, opt.domain, error)) {
        std::fprintf(stderr, "vexlo-nserv: %s\n", error.c_str());
        return 1;
    }
    if (!opt.nzbFile.empty() && !NzbWriter::write(opt.nzbFile, store, opt, error)) {
        std::fprintf(stderr, "vexlo-nserv: %s\n", error.c_str());
        return 1;
    }
    // With --nzb-only the process ends after the NZB is written, before any TLS or socket setup.
    if (opt.nzbOnly) return 0;

    ServerContext ctx;
    ctx.options = &opt;
    ctx.store = &store;
    if (!opt.tlsCert.empty() && !(ctx.tls = makeTls(opt))) {
        std::fprintf(stderr, "vexlo-nserv: cannot load the TLS certificate or key\n");
        return 1;
    }

    const int ls = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(opt.port));
    if (::inet_pton(AF_INET, opt.bind.c_str(), &addr.sin_addr) != 1) {
        std::fprintf(stderr, "vexlo-nserv: bad address %s\n", opt.bind.c_str());
        return 2;
    }
    if (::bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(ls, 128) != 0) {
        std::perror("vexlo-nserv: bind");
        return 1;
    }
    // Reads back the bound address, so that with --port 0 the port the system chose is the one
    // reported.
    socklen_t len = sizeof addr;
    ::getsockname(ls, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    if (!opt.portFile.empty() && !writePortFile(opt.portFile, port)) {
        std::fprintf(stderr, "vexlo-nserv: cannot write %s\n", opt.portFile.c_str());
        return 1;
    }
    // The port also goes to stdout, flushed at once so a parent reading the pipe sees it without
    // waiting.
    std::printf("PORT=%d\n", port);
    std::fflush(stdout);

    for (;;) {
        pollfd fds[2] = {{ls, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // A failed poll, such as an interrupted one, just polls again. A readable stop descriptor
        // ends the loop before any further accept.
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) break;
        const int fd = ::accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            // The socket is registered and counted before its thread starts, as the session
            // constructor requires; the session removes it when it ends.
            std::lock_guard<std::mutex> lock(ctx.sessionsMutex);
            ctx.sessionFds.insert(fd);
            ++ctx.openConnections;
        }
        // Detached threads hold ctx by reference, so main must not return while any of them
        // remain; the wait below sees to that.
        std::thread([&ctx, fd] {
            NntpSession session(ctx, fd);
            session.run();
        }).detach();
    }
    ::close(ls);
    std::unique_lock<std::mutex> lock(ctx.sessionsMutex);
    // Shutting down each socket makes the sessions' blocked reads and writes return, so every
    // session ends on its own.
    for (int fd : ctx.sessionFds) ::shutdown(fd, SHUT_RDWR);
    // Waits up to 10 seconds for every session to remove its socket. If some remain, _exit ends
    // the process without running destructors, so ctx and store are not torn down under running
    // threads.
    const bool ended = ctx.sessionEnded.wait_for(lock, std::chrono::seconds(10), [&] { return ctx.sessionFds.empty(); });
    if (!ended) {
        std::fprintf(stderr, "vexlo-nserv: sessions still running at the stop\n");
        std::fflush(stderr);
        ::_exit(1);
    }
    lock.unlock();
    // The TLS context is freed only after every session has ended.
    if (ctx.tls) SSL_CTX_free(ctx.tls);
    return 0;
}
