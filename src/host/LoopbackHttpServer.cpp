#include "host/LoopbackHttpServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/Log.h"

namespace pane {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

std::string lowercase(std::string text) {
    // The parameter is unsigned because tolower is undefined for negative values, which a plain
    // char can hold for bytes above 0x7F.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // For " \tclose " the first kept index is 2 and the last is 6, so 6 - 2 + 1 = 5 characters
    // remain.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "GET /path?query HTTP/1.1" and its header lines; false when it is not HTTP.
bool parseHead(const std::string& head, httplib::Request& request) {
    std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const auto firstSpace = line.find(' ');
    const auto lastSpace = line.rfind(' ');
    // Fewer than two spaces means the method, target and version cannot be told apart.
    if (firstSpace == std::string::npos || lastSpace == firstSpace)
        return false;
    request.method = line.substr(0, firstSpace);
    request.target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    request.version = line.substr(lastSpace + 1);
    if (request.version != "HTTP/1.1" && request.version != "HTTP/1.0")
        return false;
    const auto query = request.target.find('?');
    // The query is cut off before decoding, so an encoded %3F stays part of the path. The false
    // argument keeps a plus sign as it is.
    request.path = httplib::detail::decode_url(request.target.substr(0, query), false);
    if (query != std::string::npos)
        httplib::detail::parse_query_text(request.target.substr(query + 1), request.params);
    // The head passed in ends with the line break of its last header, which ends the loop. In "GET
    // / HTTP/1.1\r\nHost: a\r\n" the breaks are at 14 and 23, and 23 + 2 is the full length of 25.
    while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
        const auto start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string header =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = header.find(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        request.headers.emplace(header.substr(0, colon), trimmed(header.substr(colon + 1)));
    }
    return true;
}

// HTTP/1.1 connections stay open unless the client says close; HTTP/1.0 ones close unless it asks
// for keep-alive.
bool wantsKeepAlive(const httplib::Request& request) {
    const std::string connection = lowercase(request.get_header_value("Connection"));
    if (request.version == "HTTP/1.0")
        return connection == "keep-alive";
    return connection != "close";
}

std::string serialized(const httplib::Response& response, bool keepAlive) {
    // A negative status means the handler set none, which counts as success.
    const int status = response.status < 0 ? 200 : response.status;
    std::string out = fmt::format("HTTP/1.1 {} {}\r\n", status, reason(status));
    for (const auto& [name, value] : response.headers) {
        // Both headers are written below from the real body size and the loop's own decision, so a
        // handler's values must not appear beside them.
        if (lowercase(name) != "content-length" && lowercase(name) != "connection")
            out += fmt::format("{}: {}\r\n", name, value);
    }
    out += fmt::format("Content-Length: {}\r\n", response.body.size());
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return out + response.body;
}

// A handler's exception answers 500 instead of ending the serving thread. The
// request's path is not logged: it holds the window's token.
template <class Work> bool guarded(Work&& work) {
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        logError(fmt::format("A request to the window failed: {}", error.what()));
        return false;
    }
}

httplib::Response plainResponse(int status) {
    httplib::Response response;
    response.status = status;
    response.set_content(fmt::format("{}\n", reason(status)), "text/plain");
    return response;
}

} // namespace

// Shared by the route table and the connections being answered. An empty ready function marks a
// plain route, whose handler gives the whole answer.
struct LoopbackHttpServer::Route {
    Handler handler; // a plain request, or a long poll's arrival
    Ready ready;     // set for a long poll
    Handler answer;
};

struct LoopbackHttpServer::Connection {
    enum class Phase { head, body, waiting, writing };
    // Negative once the connection is dropped; loops over the list must skip such entries until
    // they are removed.
    int fd = -1;
    Phase phase = Phase::head;
    // When the current phase runs out. It is set as a phase begins and not extended by arriving
    // bytes, so a slow sender gains no time.
    Clock::time_point deadline;
    // Bytes received but not yet used; these may include the start of the next request.
    std::string input;
    std::string output;
    std::size_t written = 0;
    std::size_t bodyLength = 0;
    bool keepAlive = true;
    bool peerClosed = false; // it sent all it will send
    httplib::Request request;
    std::shared_ptr<Route> route;
};

// The serving thread's state: only it touches the connections.
class LoopbackHttpServer::Loop {
public:
    explicit Loop(LoopbackHttpServer& server) : server_(server), limits_(server.limits_) {}
    ~Loop() {
        for (auto& connection : connections_)
            close(connection.fd);
    }
    void run();

private:
    using Connections = std::list<Connection>;

    static short events(const Connection& connection);
    int waitMilliseconds() const;
    void acceptAll();
    bool makeRoom();
    void readFrom(Connection& connection);
    void advance(Connection& connection);
    void takeHead(Connection& connection, std::size_t headEnd);
    void dispatch(Connection& connection);
    void checkWaiting();
    void respond(Connection& connection, const Response& response);
    void refuse(Connection& connection, int status);
    void writeTo(Connection& connection);
    void expire(Connection& connection);
    void drop(Connection& connection);
    void removeClosed();

    LoopbackHttpServer& server_;
    const HttpLimits& limits_;
    Connections connections_;
};

LoopbackHttpServer::LoopbackHttpServer(HttpLimits limits) : limits_(limits) {
    // On failure this stays negative, and bind() then returns false.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The serving thread has to end before the descriptors it polls are closed.
    stop();
    if (listener_ >= 0)
        close(listener_);
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

void LoopbackHttpServer::setPreRouting(PreRouting check) {
    preRouting_ = std::move(check);
}

// The serving thread reads the route table without a lock, so routes belong before start().
// Registering the same method and path again replaces the earlier route.
void LoopbackHttpServer::Get(const std::string& path, Handler handler) {
    routes_[{"GET", path}] = std::make_shared<Route>(Route{std::move(handler), {}, {}});
}

void LoopbackHttpServer::Post(const std::string& path, Handler handler) {
    routes_[{"POST", path}] = std::make_shared<Route>(Route{std::move(handler), {}, {}});
}

void LoopbackHttpServer::longPoll(const std::string& path, Handler arrive, Ready ready, Handler answer) {
    routes_[{"GET", path}] =
        std::make_shared<Route>(Route{std::move(arrive), std::move(ready), std::move(answer)});
}

bool LoopbackHttpServer::bind(int port, std::string& error) {
    if (wakeFd_ < 0) {
        error = fmt::format("could not make the window's wake-up event: {}", std::strerror(errno));
        return false;
    }
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        error = fmt::format("could not open a socket: {}", std::strerror(errno));
        return false;
    }
    // Only SO_REUSEADDR (a restart may bind over its old closing connections);
    // never SO_REUSEPORT, which would let two programs listen on one port.
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 128) != 0) {
        const int code = errno;
        error = code == EADDRINUSE
                    ? fmt::format("port {} on 127.0.0.1 is in use by another program", port)
                    : fmt::format("could not listen on port {} of 127.0.0.1: {}", port, std::strerror(code));
        close(listener_);
        listener_ = -1;
        return false;
    }
    // With port 0 the system picks a free port, so the real number is read back from the socket.
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    return true;
}

void LoopbackHttpServer::start() {
    thread_ = std::thread([this] { Loop(*this).run(); });
}

void LoopbackHttpServer::stop() {
    // Set before the wake-up, so the loop finds it as soon as poll() returns.
    stopping_ = true;
    wake();
    // A handler runs on the serving thread, and a thread that joined itself would never finish; in
    // that case the loop ends by itself after the handler returns.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

// Adds one to the event's counter. Several calls before the loop reads it merge into one check,
// and a call made while the loop is busy is kept for the next poll().
void LoopbackHttpServer::wake() {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0) {
        // Full only when a wake-up is pending already.
    }
}

void LoopbackHttpServer::Loop::run() {
    // Rebuilt each round: the wake-up event at index 0, the listener at 1, then the connections in
    // list order.
    std::vector<pollfd> waits;
    while (!server_.stopping_) {
        waits.clear();
        waits.push_back({server_.wakeFd_, POLLIN, 0});
        waits.push_back({server_.listener_, POLLIN, 0});
        for (const auto& connection : connections_)
            waits.push_back({connection.fd, events(connection), 0});
        if (poll(waits.data(), waits.size(), waitMilliseconds()) < 0 && errno != EINTR) {
            logError(fmt::format("The window's server stopped: {}", std::strerror(errno)));
            return;
        }
        if (server_.stopping_)
            return;
        // Connections start at index 2. The list keeps its order and length until removeClosed(),
        // so each entry lines up with its poll result.
        std::size_t index = 2;
        for (auto& connection : connections_) {
            const short events = index < waits.size() ? waits[index++].revents : 0;
            if (connection.fd < 0 || events == 0)
                continue;
            // Hang-ups and errors without POLLOUT also go to readFrom(), where recv() tells what
            // happened.
            if (events & POLLOUT)
                writeTo(connection);
            else
                readFrom(connection);
        }
        if (waits[0].revents & POLLIN) {
            std::uint64_t wakes = 0;
            if (read(server_.wakeFd_, &wakes, sizeof wakes) < 0) {
                // Another read took it; the check below runs either way.
            }
            checkWaiting();
        }
        // Deadlines come after reads and wake-ups, so an answer that became ready in this round
        // wins over a timeout.
        const auto now = Clock::now();
        for (auto& connection : connections_) {
            if (connection.fd >= 0 && connection.deadline <= now)
                expire(connection);
        }
        // Removed before accepting, so dropped connections do not count against the connection
        // limit.
        removeClosed();
        if (waits[1].revents & POLLIN)
            acceptAll();
    }
}

short LoopbackHttpServer::Loop::events(const Connection& connection) {
    if (connection.phase == Connection::Phase::writing)
        return POLLOUT;
    return connection.peerClosed ? 0 : POLLIN; // an ended input reads as ready for ever
}

int LoopbackHttpServer::Loop::waitMilliseconds() const {
    // With no deadline to keep, poll() waits until a client connects or wake() is called.
    if (connections_.empty())
        return -1;
    auto soonest = connections_.front().deadline;
    for (const auto& connection : connections_)
        soonest = std::min(soonest, connection.deadline);
    // Rounded up: 0.4 ms left becomes 1, where rounding down would give 0 and make the loop spin
    // until the deadline. The upper bound only causes an extra round, which computes the wait
    // anew.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(soonest - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

void LoopbackHttpServer::Loop::acceptAll() {
    while (true) {
        const int fd = accept4(server_.listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: closing a connection that is still reading frees one, and the
            // accept is tried again.
            if ((errno == EMFILE || errno == ENFILE) && makeRoom())
                continue;
            return;
        }
        // At the limit the new client replaces an older one that is still reading; if all are
        // waiting or writing, the new one is closed instead.
        if (connections_.size() >= limits_.maxConnections && !makeRoom()) {
            close(fd);
            continue;
        }
        Connection connection;
        connection.fd = fd;
        connection.deadline = after(limits_.headSeconds);
        connections_.push_back(std::move(connection));
    }
}

bool LoopbackHttpServer::Loop::makeRoom() {
    // The oldest connection still reading a request: a silent one most likely.
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        // Kept-alive connections between requests are in the head phase too, so they can be closed
        // here. Waiting and writing ones are left alone, since their request has been taken.
        if (it->phase == Connection::Phase::head || it->phase == Connection::Phase::body) {
            close(it->fd);
            connections_.erase(it);
            return true;
        }
    }
    return false;
}

void LoopbackHttpServer::Loop::readFrom(Connection& connection) {
    char buffer[16 * 1024];
    while (true) {
        const auto got = recv(connection.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            connection.input.append(buffer, static_cast<std::size_t>(got));
            // Until the head is parsed the path is unknown, so the general body limit applies;
            // afterwards the path's own limit does.
            const std::size_t body = connection.phase == Connection::Phase::head
                                         ? limits_.maxBodyBytes
                                         : limits_.bodyLimitFor(connection.request.path);
            if (connection.input.size() <= limits_.maxHeadBytes + body)
                continue;
            if (connection.phase != Connection::Phase::head)
                return drop(connection); // far more than one request while one is answered
            // Too much input during the head phase is left to advance(), which either finds a
            // complete head or refuses with 431.
            break;
        }
        // Nothing more to read for now. Should a signal have cut the call short, poll() reports
        // the remaining bytes again.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        if (got < 0)
            return drop(connection);
        // The client sent all it will: answer what came, then close.
        connection.peerClosed = true;
        connection.keepAlive = false;
        break;
    }
    advance(connection);
    // Looked at after advance(), which may have completed the request. A half-received one can no
    // longer be finished once the client has stopped sending.
    const bool unfinished =
        connection.phase == Connection::Phase::head || connection.phase == Connection::Phase::body;
    if (connection.peerClosed && unfinished)
        drop(connection);
}

// Takes as much of the buffered input as the phase allows. While an answer is pending it does
// nothing, so later requests stay in the buffer and are answered in order.
void LoopbackHttpServer::Loop::advance(Connection& connection) {
    if (connection.phase == Connection::Phase::head) {
        const auto headEnd = connection.input.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            if (connection.input.size() > limits_.maxHeadBytes)
                refuse(connection, 431);
            return;
        }
        takeHead(connection, headEnd);
    }
    // Reached in the same call as the head, so a request without a body, whose length is 0, is
    // dispatched at once. A refused head has left the body phase out and skips this.
    if (connection.phase == Connection::Phase::body && connection.input.size() >= connection.bodyLength) {
        connection.request.body = connection.input.substr(0, connection.bodyLength);
        // Only this request's bytes go: with a length of 5 and 30 bytes buffered, 25 remain for
        // the next request.
        connection.input.erase(0, connection.bodyLength);
        dispatch(connection);
    }
}

void LoopbackHttpServer::Loop::takeHead(Connection& connection, std::size_t headEnd) {
    if (headEnd > limits_.maxHeadBytes)
        return refuse(connection, 431);
    connection.request = httplib::Request();
    // The two extra characters keep the line break of the last header, which parseHead() relies
    // on; the erase below also takes the blank line, four in all.
    if (!parseHead(connection.input.substr(0, headEnd + 2), connection.request))
        return refuse(connection, 400);
    connection.input.erase(0, headEnd + 4);
    connection.keepAlive = wantsKeepAlive(connection.request);
    // Only bodies with a stated length are read. Without one the end of this request is unknown,
    // so the connection closes after the answer.
    if (connection.request.has_header("Transfer-Encoding"))
        return refuse(connection, 411);
    connection.bodyLength = 0;
    if (connection.request.has_header("Content-Length")) {
        const std::string text = connection.request.get_header_value("Content-Length");
        // Twelve digits at most keep the value well within the range of stoull, so the conversion
        // cannot throw.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12)
            return refuse(connection, 400);
        connection.bodyLength = std::stoull(text);
        if (connection.bodyLength > limits_.bodyLimitFor(connection.request.path))
            return refuse(connection, 413);
    }
    connection.phase = Connection::Phase::body;
    connection.deadline = after(limits_.bodySeconds);
}

void LoopbackHttpServer::Loop::dispatch(Connection& connection) {
    Response response;
    const auto& request = connection.request;
    // Runs before the route lookup, so it also sees requests for unknown paths. Returning true
    // means it has filled in the answer.
    if (server_.preRouting_ && server_.preRouting_(request, response))
        return respond(connection, response);
    const auto found = server_.routes_.find({request.method, request.path});
    if (found == server_.routes_.end())
        return respond(connection, plainResponse(404));
    connection.route = found->second;
    const auto& route = *connection.route;
    bool now = true;
    const bool ran = guarded([&] {
        route.handler(request, response);
        // A long poll's arrival handler can answer by itself by setting a status; only without one
        // is readiness asked.
        if (route.ready && response.status < 0) {
            now = route.ready(request);
            if (now)
                route.answer(request, response);
        }
    });
    if (!ran)
        return refuse(connection, 500);
    if (now)
        return respond(connection, response);
    // A wake-up sent after the readiness check above is not lost: the event stays readable, so the
    // next round checks this connection again.
    connection.phase = Connection::Phase::waiting;
    connection.deadline = after(limits_.longPollSeconds);
}

// Runs only after a wake-up, so whatever makes a long poll ready must be followed by wake();
// otherwise the client gets its answer only at the deadline.
void LoopbackHttpServer::Loop::checkWaiting() {
    for (auto& connection : connections_) {
        if (connection.fd < 0 || connection.phase != Connection::Phase::waiting)
            continue;
        bool ready = false;
        Response response;
        if (!guarded([&] {
                ready = connection.route->ready(connection.request);
                if (ready)
                    connection.route->answer(connection.request, response);
            }))
            refuse(connection, 500);
        else if (ready)
            respond(connection, response);
    }
}

// Tries to send at once; what the socket does not take is sent when poll() reports room. The
// connection may be dropped, or already be on its next request, when this returns.
void LoopbackHttpServer::Loop::respond(Connection& connection, const Response& response) {
    connection.output = serialized(response, connection.keepAlive);
    connection.written = 0;
    connection.phase = Connection::Phase::writing;
    connection.deadline = after(limits_.writeSeconds);
    writeTo(connection);
}

// Always ends the connection after the answer, since the input may not be at the start of a
// request.
void LoopbackHttpServer::Loop::refuse(Connection& connection, int status) {
    connection.keepAlive = false;
    respond(connection, plainResponse(status));
}

void LoopbackHttpServer::Loop::writeTo(Connection& connection) {
    while (connection.written < connection.output.size()) {
        // MSG_NOSIGNAL makes a client that has gone an ordinary error; otherwise SIGPIPE could end
        // the program.
        const auto sent = send(connection.fd, connection.output.data() + connection.written,
                               connection.output.size() - connection.written, MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (sent <= 0)
            return drop(connection);
        connection.written += static_cast<std::size_t>(sent);
    }
    if (!connection.keepAlive)
        return drop(connection);
    connection.output.clear();
    connection.route.reset();
    connection.phase = Connection::Phase::head;
    connection.deadline = after(limits_.headSeconds);
    // Needed because those bytes are already in the buffer and poll() would not report them again.
    advance(connection); // a request sent right behind the last one
}

void LoopbackHttpServer::Loop::expire(Connection& connection) {
    switch (connection.phase) {
    case Connection::Phase::waiting: {
        Response response;
        // Time is up, so the poll is answered without being ready; the answer function must cope
        // with having nothing new.
        if (!guarded([&] { connection.route->answer(connection.request, response); }))
            return refuse(connection, 500);
        return respond(connection, response);
    }
    case Connection::Phase::head:
        // Part of a head has arrived if the input is not empty, so that client gets a 408 like one
        // with an unfinished body.
        if (connection.input.empty())
            return drop(connection); // an idle connection: nothing to answer
        [[fallthrough]];
    case Connection::Phase::body:
        refuse(connection, 408);
        if (connection.fd >= 0)
            drop(connection); // no second chance to read the answer slowly
        return;
    case Connection::Phase::writing:
        return drop(connection);
    }
}

// Closed at once; the loop removes it from the list after this round.
void LoopbackHttpServer::Loop::drop(Connection& connection) {
    // The entry stays in the list because callers are iterating over it. The check makes a second
    // drop harmless; closing twice could hit a descriptor number already in use again.
    if (connection.fd >= 0)
        close(connection.fd);
    connection.fd = -1;
}

void LoopbackHttpServer::Loop::removeClosed() {
    connections_.remove_if([](const Connection& connection) { return connection.fd < 0; });
}

} // namespace pane
