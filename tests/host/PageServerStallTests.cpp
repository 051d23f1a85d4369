// The window stays quick for its person whatever other clients on the computer do:
// silent connections, request heads or bodies sent a byte at a time, many long
// polls. The tests wait on sockets with generous limits; none reads a clock.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/LoopbackHttpServer.h"
#include "host/PageServer.h"

using namespace pane;

namespace {

constexpr int generousMilliseconds = 30'000;

class DiscardingQueue final : public Queue {
public:
    void async(Work) override {}
    void asyncAfter(double, Work) override {}
};

// One raw client connection.
class Socket {
public:
    explicit Socket(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket() { close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& text) {
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // Whether the server has said anything (or closed) by now, without waiting.
    bool heardFrom() { return waitFor(0); }
    bool waitFor(int milliseconds) {
        pollfd wait{fd_, POLLIN, 0};
        return poll(&wait, 1, milliseconds) == 1;
    }
    // Everything the server sends until it closes the connection (or the limit).
    std::string untilClosed() {
        std::string all;
        while (waitFor(generousMilliseconds)) {
            char chunk[4096];
            const auto got = recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0)
                return all;
            all.append(chunk, static_cast<std::size_t>(got));
        }
        return all + "(still open)";
    }
    // One answer: its head and a body of Content-Length bytes.
    std::string answer() {
        std::string all;
        while (waitFor(generousMilliseconds)) {
            char chunk[4096];
            const auto got = recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0)
                break;
            all.append(chunk, static_cast<std::size_t>(got));
            const auto headEnd = all.find("\r\n\r\n");
            const auto length = all.find("Content-Length: ");
            if (headEnd != std::string::npos && length != std::string::npos &&
                all.size() >= headEnd + 4 + std::stoul(all.substr(length + 16)))
                break;
        }
        return all;
    }

private:
    int fd_;
    bool connected_ = false;
};

struct PageServerStallTest : ::testing::Test {
    DiscardingQueue queue;
    PageServer server{PANE_SOURCE_DIR "/src/host/web", &queue};

    void start(HttpLimits limits = {}) {
        server.setLimits(limits);
        std::string error;
        ASSERT_TRUE(server.start(0, error)) << error;
        server.publish(R"({"revision":1,"layers":[]})");
    }
    std::string request(const std::string& what) const {
        return "GET /" + server.token() + "/" + what +
               " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    }
};

} // namespace

TEST_F(PageServerStallTest, ThePageIsServedBesideIdleConnectionsTricklingHeadsAndLongPolls) {
    start();
    std::deque<Socket> idle;
    std::deque<Socket> trickling;
    std::deque<Socket> polls;
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(idle.emplace_back(server.port()).connected());
        ASSERT_TRUE(trickling.emplace_back(server.port()).send(request("") + "X-Slow: a"));
        ASSERT_TRUE(polls.emplace_back(server.port()).send(request("tree?after=1") + "\r\n"));
    }

    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(generousMilliseconds / 1000, 0);
    auto page = client.Get("/" + server.token() + "/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);

    // Served beside them, not after them: none was answered or given up meanwhile.
    for (auto* group : {&idle, &trickling, &polls}) {
        for (auto& socket : *group)
            EXPECT_FALSE(socket.heardFrom());
    }
    server.publish(R"({"revision":2,"layers":[]})");
    for (auto& poll : polls) {
        const auto answer = poll.answer();
        EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
        EXPECT_NE(answer.find("\"revision\":2"), std::string::npos) << answer;
    }
}

TEST_F(PageServerStallTest, ASlowRequestIsClosedAtItsDeadlineHoweverItTrickles) {
    HttpLimits limits;
    limits.headSeconds = 0.2;
    limits.bodySeconds = 0.2;
    start(limits);

    Socket silent(server.port());
    EXPECT_EQ(silent.untilClosed(), "") << "an idle connection is closed without a word";

    // A byte at a time, each before a per-read timeout would fire: only a
    // deadline for the whole head ends it.
    Socket trickling(server.port());
    const std::string head = request("") + std::string(4000, 'x');
    std::size_t sent = 0;
    while (sent < head.size() && trickling.send(head.substr(sent, 1)) && !trickling.waitFor(20))
        ++sent;
    EXPECT_LT(sent, head.size()) << "closed before the whole head came";
    EXPECT_NE(trickling.untilClosed().find("HTTP/1.1 408"), std::string::npos);

    Socket shortBody(server.port());
    ASSERT_TRUE(shortBody.send("POST /" + server.token() +
                               "/action HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                               "\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n{\"kind\""));
    EXPECT_NE(shortBody.untilClosed().find("HTTP/1.1 408"), std::string::npos);
}

TEST_F(PageServerStallTest, AtTheConnectionLimitTheOldestSilentOneMakesRoom) {
    HttpLimits limits;
    limits.maxConnections = 4;
    start(limits);
    std::deque<Socket> silent;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(silent.emplace_back(server.port()).send("G"));

    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(generousMilliseconds / 1000, 0);
    auto page = client.Get("/" + server.token() + "/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(silent.front().untilClosed(), "") << "the oldest made room";
    EXPECT_FALSE(silent.back().heardFrom()) << "the newest is still open";
}

TEST(LoopbackHttpServer, AStopAtAnyMomentOfTheStartEndsIt) {
    for (int trial = 0; trial < 50; ++trial) {
        LoopbackHttpServer server;
        std::string error;
        ASSERT_TRUE(server.bind(0, error)) << error;
        if (trial % 2 == 0)
            server.stop(); // before the serving thread exists
        server.start();
        server.stop(); // most likely before the thread waits on its sockets
    }
}
