#pragma once
// The window's connections: HTTP/1.1 on 127.0.0.1, every connection served by one
// thread that waits on all sockets at once, so no connection holds a thread.
//
// A silent or trickling client is closed when its request head or body is not
// complete within a deadline (a total, not one per read, so a byte now and then
// does not keep it open). A long poll waits as a parked connection and is checked
// again at each wake(). When the connections are at their limit, the oldest one
// still reading its request makes room for a new one.
//
// Requests and responses are cpp-httplib's types, and Get/Post are spelled as
// cpp-httplib spells them, so handlers read as they would on its server. Paths
// match exactly; the query string goes to the request's params.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <httplib.h>

namespace pane {

struct HttpLimits {
    double headSeconds = 10;     // from the connection or the previous answer to a whole request head
    double bodySeconds = 10;     // from the head to the whole body
    double writeSeconds = 10;    // to send one answer
    double longPollSeconds = 20; // a long poll is answered by then, ready or not
    std::size_t maxHeadBytes = 16 * 1024;
    std::size_t maxBodyBytes = 64 * 1024;
    std::size_t maxConnections = 256;
    // One path that takes larger bodies (a picture sent from the page); none when empty.
    std::string uploadPath;
    std::size_t maxUploadBytes = 0;
    std::size_t bodyLimitFor(const std::string& path) const {
        return !uploadPath.empty() && path == uploadPath ? std::max(maxBodyBytes, maxUploadBytes)
                                                         : maxBodyBytes;
    }
};

class LoopbackHttpServer {
public:
    using Request = httplib::Request;
    using Response = httplib::Response;
    using Handler = std::function<void(const Request&, Response&)>;
    // True when it answered the request itself (a refusal), so no route runs.
    using PreRouting = std::function<bool(const Request&, Response&)>;
    using Ready = std::function<bool(const Request&)>;

    explicit LoopbackHttpServer(HttpLimits limits = {});
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Routes are set before start().
    void setPreRouting(PreRouting check);
    void Get(const std::string& path, Handler handler);
    void Post(const std::string& path, Handler handler);
    // A GET that waits: `arrive` runs once when the request comes (a status it sets
    // answers at once); `answer` runs when `ready` holds or the long poll's time is up.
    void longPoll(const std::string& path, Handler arrive, Ready ready, Handler answer);

    // Binds 127.0.0.1:port (0: any free port) and listens; false with the reason.
    bool bind(int port, std::string& error);
    int port() const { return port_; }
    // Serves on the server's own thread; the socket listens already, so a client
    // may connect as soon as bind() returned.
    void start();
    // Any thread, any time (before start() too), more than once: ends the serving
    // thread and closes every connection.
    void stop();
    // Any thread: the waiting long polls check `ready` again.
    void wake();

private:
    struct Route;
    struct Connection;
    class Loop;

    HttpLimits limits_;
    PreRouting preRouting_;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<Route>> routes_; // (method, path)
    int listener_ = -1;
    int wakeFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace pane
