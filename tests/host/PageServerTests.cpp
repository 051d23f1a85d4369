// The window's server: the token, the origin check, the tree and the actions.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <httplib.h>

#include "host/PageServer.h"

using namespace pane;

namespace {

// Main-queue work posted from the server's threads, run by the test when it asks.
class HandOverQueue final : public Queue {
public:
    // Called on the server's threads. The lock covers only the push and is released before the
    // notify, so the woken test thread need not wait for it again.
    void async(Work work) override {
        {
            std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
        }
        ready_.notify_all();
    }
    // Drops the delay: the work is ready at once and runs when the test asks for it, so no test
    // has to wait out a timer.
    void asyncAfter(double, Work work) override { async(std::move(work)); }
    // Runs the next item; false when none came within a generous bound.
    bool runNext() {
        std::unique_lock lock(mutex_);
        // The condition is checked before waiting, so work posted earlier is taken at once, and a
        // wake-up without work goes back to waiting.
        if (!ready_.wait_for(lock, std::chrono::seconds(10), [&] { return !work_.empty(); }))
            return false;
        auto work = std::move(work_.front());
        work_.pop_front();
        // Released before the work runs, because work that posts to this queue again would
        // otherwise lock the same mutex twice on one thread and hang.
        lock.unlock();
        work();
        return true;
    }
    // Looks without waiting, so it speaks only of work posted up to now.
    bool empty() {
        std::lock_guard lock(mutex_);
        return work_.empty();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Work> work_;
};

// The queue is declared before the server that holds its address, so it is built first and
// destroyed last. The action handler runs only inside runNext, on the test's thread, which is why
// `actions` needs no lock.
struct PageServerTest : ::testing::Test {
    HandOverQueue queue;
    PageServer server{PANE_SOURCE_DIR "/src/host/web", &queue};
    std::vector<nlohmann::json> actions;

    void SetUp() override {
        std::string error;
        // Port 0 lets the system pick a free port, so tests running side by side do not collide;
        // port() then gives the real one.
        ASSERT_TRUE(server.start(0, error)) << error;
        server.onAction([this](const nlohmann::json& action) { actions.push_back(action); });
        // The first tree published gets sequence 1, which the tree test below counts on.
        server.publish(R"({"revision":1,"layers":[]})");
    }

    // Makes a new client for each call, so requests do not share a connection. The read timeout is
    // long because the server holds a long poll open until a new tree comes.
    httplib::Client client() {
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(30, 0);
        return client;
    }
    std::string prefix() const { return "/" + server.token() + "/"; }
    // The page's own origin, without the token or a trailing slash, as a browser would send it in
    // the Origin header.
    std::string self() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
};

} // namespace

TEST_F(PageServerTest, TheAddressCarriesARandomTokenOnLoopback) {
    EXPECT_EQ(server.token().size(), 64u);
    // makeToken gives a fresh value on each call, so the server's token must differ from a new
    // one.
    EXPECT_NE(server.token(), PageServer::makeToken());
    EXPECT_EQ(server.address(), self() + prefix());
    auto page = client().Get(prefix());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("app.js"), std::string::npos);
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
    auto icon = client().Get(prefix() + "favicon.svg");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->status, 200);
    EXPECT_EQ(icon->get_header_value("Content-Type"), "image/svg+xml");
}

TEST_F(PageServerTest, RequestsWithoutTheTokenOrFromElsewhereAreRefusedAndChangeNothing) {
    struct Case {
        std::string what;
        std::string path;
        httplib::Headers headers;
    };
    // Has the form of a real token but is not this server's, so only a comparison of the value can
    // refuse it.
    const std::string wrongToken = "/" + PageServer::makeToken() + "/";
    // The first four cases fail on the path. The last three carry the right token and fail on a
    // header alone: the same address with port 1 is another origin, and a foreign Host name is
    // refused although its port is right and the connection came over loopback.
    const std::vector<Case> cases{
        {"no token", "/", {}},
        {"no token, the tree", "/tree", {}},
        {"a wrong token", wrongToken + "action", {}},
        {"the token as a longer path", "/" + server.token() + "x/action", {}},
        {"a foreign origin", prefix() + "action", {{"Origin", "http://evil.example"}}},
        {"another port's origin", prefix() + "action", {{"Origin", "http://127.0.0.1:1"}}},
        {"another host name",
         prefix() + "action",
         {{"Host", "evil.example:" + std::to_string(server.port())}}},
    };
    for (const auto& c : cases) {
        auto get = client().Get(c.path, c.headers);
        ASSERT_TRUE(get) << c.what;
        EXPECT_EQ(get->status, 403) << c.what;
        // The published tree contains this word, so its absence shows that the refusal gives away
        // no part of the tree.
        EXPECT_EQ(get->body.find("revision"), std::string::npos) << c.what;
        EXPECT_NE(get->body.find("This address needs its token"), std::string::npos) << c.what;
        auto posted =
            client().Post(c.path, c.headers, R"({"kind":"tap","path":"w1/root"})", "application/json");
        ASSERT_TRUE(posted) << c.what;
        EXPECT_EQ(posted->status, 403) << c.what;
    }
    EXPECT_TRUE(queue.empty()) << "nothing reached the main queue";
}

TEST_F(PageServerTest, ActionsFromThePageAreHandedToTheMainQueue) {
    auto posted = client().Post(prefix() + "action", {{"Origin", self()}},
                                R"({"kind":"type","path":"w1/root/b","value":"Zoe"})", "application/json");
    ASSERT_TRUE(posted);
    // 202 means accepted but not yet done: the handler has not run, and `actions` stays empty
    // until the test runs the queue.
    EXPECT_EQ(posted->status, 202);
    EXPECT_TRUE(actions.empty()) << "not on the server's thread";
    ASSERT_TRUE(queue.runNext());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["value"], "Zoe");

    // Refused for three reasons: text that is no JSON, a kind the server does not know, and JSON
    // that is an array rather than an object.
    for (const std::string& body :
         {std::string("not json"), std::string(R"({"kind":"explode"})"), std::string(R"(["tap"])")}) {
        auto refused = client().Post(prefix() + "action", body, "application/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << body;
    }
    auto plain = client().Post(prefix() + "action", R"({"kind":"tap"})", "text/plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 400) << "only JSON is an action";
    EXPECT_TRUE(queue.empty());
}

TEST_F(PageServerTest, ARevealFromThePagesAddressGoesToTheMainQueueAsItsKey) {
    std::vector<std::string> keys;
    server.onReveal([&keys](const std::string& key) { keys.push_back(key); });
    // The key holds capitals and %20 on purpose: it must arrive just as it was sent, neither
    // decoded nor put into lower case.
    auto posted = client().Post(prefix() + "action", {{"Origin", self()}},
                                R"({"kind":"reveal","key":"SHOWINFO*User:Sam%20Lee"})", "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 202);
    EXPECT_TRUE(keys.empty()) << "not on the server's thread";
    ASSERT_TRUE(queue.runNext());
    EXPECT_EQ(keys, (std::vector<std::string>{"SHOWINFO*User:Sam%20Lee"}));
    EXPECT_TRUE(actions.empty()) << "a reveal is not a person's action on the tree";

    // Checked like any other action: without its key, as text, or without the token it is refused.
    for (const std::string& body :
         {std::string(R"({"kind":"reveal"})"), std::string(R"({"kind":"reveal","key":7})")}) {
        auto refused = client().Post(prefix() + "action", body, "application/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << body;
    }
    // One reveal sent three times, each wrong in its own way: as plain text it gets 400, from a
    // foreign origin 403, and on a path without the token 403.
    const std::string body = R"({"kind":"reveal","key":"showinfo"})";
    auto plain = client().Post(prefix() + "action", body, "text/plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 400);
    auto foreign =
        client().Post(prefix() + "action", {{"Origin", "http://evil.example"}}, body, "application/json");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    auto tokenless = client().Post("/action", body, "application/json");
    ASSERT_TRUE(tokenless);
    EXPECT_EQ(tokenless->status, 403);
    EXPECT_TRUE(queue.empty());
}

TEST_F(PageServerTest, TheTreeIsServedAndALongPollReturnsWithTheNextOne) {
    // 0 lies below the current sequence 1, so the answer comes at once instead of waiting for a
    // newer tree.
    auto first = client().Get(prefix() + "tree?after=0");
    ASSERT_TRUE(first);
    auto json = nlohmann::json::parse(first->body);
    EXPECT_EQ(json["sequence"], 1);
    EXPECT_EQ(json["tree"]["revision"], 1);

    // Published from another thread because the request below blocks this one. Either order works:
    // a tree published first is already newer than 1, and one published later ends the wait.
    std::thread later([&] { server.publish(R"({"revision":2,"layers":[]})"); });
    auto next = client().Get(prefix() + "tree?after=1");
    // Joined before the assertion, which returns from the test when it fails; destroying a thread
    // that is still joinable would end the whole program.
    later.join();
    ASSERT_TRUE(next);
    EXPECT_EQ(nlohmann::json::parse(next->body)["tree"]["revision"], 2);
}

namespace {

// Builds a window w1 with a single text child w1/0. Two frames made here with different texts
// differ in one node, which keeps the expected patch to one step.
ui::Frame frameWithText(std::uint64_t revision, const std::string& text) {
    auto label = std::make_shared<ui::Node>();
    label->role = ui::Role::text;
    label->text = text;
    label->path = "w1/0";
    auto window = std::make_shared<ui::Node>();
    window->role = ui::Role::window;
    window->path = "w1";
    window->children.push_back(label);
    ui::Frame frame;
    frame.revision = revision;
    frame.layers.push_back(window);
    frame.undo = "null";
    return frame;
}

} // namespace

TEST_F(PageServerTest, APageGetsTheWholeTreeOnceThenPatchesAndTheWholeTreeAgainWhenItLostTrack) {
    server.publish(frameWithText(1, "Ana"));
    auto first = client().Get(prefix() + "tree?after=0&page=p1");
    ASSERT_TRUE(first);
    const auto whole = nlohmann::json::parse(first->body);
    ASSERT_TRUE(whole.contains("tree")) << first->body;
    EXPECT_EQ(whole["tree"]["layers"][0]["children"][0]["text"], "Ana");

    server.publish(frameWithText(2, "Ben"));
    // Taken from the answer rather than assumed to be 1, since SetUp has already published a tree
    // before this frame.
    const auto after = whole["sequence"].get<std::uint64_t>();
    auto next = client().Get(prefix() + "tree?after=" + std::to_string(after) + "&page=p1");
    ASSERT_TRUE(next);
    const auto patch = nlohmann::json::parse(next->body);
    ASSERT_TRUE(patch.contains("patch")) << next->body;
    // Only the label's text changed, so one replace is enough and the window around it is not sent
    // again.
    ASSERT_EQ(patch["patch"].size(), 1u);
    EXPECT_EQ(patch["patch"][0]["op"], "replace");
    EXPECT_EQ(patch["patch"][0]["node"]["text"], "Ben");

    // A gap in the sequence (or another page) gets the whole tree.
    for (const std::string& query :
         {"tree?after=" + std::to_string(after) + "&page=p1", std::string("tree?after=0&page=p2")}) {
        // The first query repeats the old sequence although p1 has since been sent the patch, so
        // the server cannot build on what it last sent. The second comes from a page that was
        // never sent a tree. Both start afresh with the whole tree.
        auto again = client().Get(prefix() + query);
        ASSERT_TRUE(again);
        EXPECT_TRUE(nlohmann::json::parse(again->body).contains("tree")) << query;
    }
}

TEST_F(PageServerTest, AViewportFromAPageItDoesNotKnowOrThatIsMalformedIsRefused) {
    server.publish(frameWithText(1, "Ana"));
    // Fetching the tree is what makes p1 known to the server; without it the first case would get
    // 404, as the page named nobody does.
    ASSERT_TRUE(client().Get(prefix() + "tree?after=0&page=p1"));
    // Rows are given as a start and an end for a node's path. 0 to 40 is accepted, while a start
    // after its end, an end of 100000, and an array in place of the object each count as malformed
    // and get 400.
    const std::pair<std::string, int> cases[] = {
        {R"({"page":"p1","rows":{"w1/0":[0,40]}})", 202},
        {R"({"page":"nobody","rows":{}})", 404},
        {R"({"page":"p1","rows":{"w1/0":[40,0]}})", 400},
        {R"({"page":"p1","rows":{"w1/0":[0,100000]}})", 400},
        {R"({"page":"p1","rows":[]})", 400},
    };
    for (const auto& [body, status] : cases) {
        auto answer = client().Post(prefix() + "viewport", body, "application/json");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status) << body;
    }
}
