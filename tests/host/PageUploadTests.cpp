// Pictures the page sends from the person's own computer: only with the token,
// as the page's own script sends them, of a picture's name and at most 10 MB;
// stored under a name of the server's own and chosen in the file chooser.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <mutex>

#include <httplib.h>

#include "host/PageServer.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;

namespace {

// Main-queue work from the server's threads, kept for the test to look at.
class KeptQueue final : public Queue {
public:
    // Work is only stored here, under the lock because the server's threads call it. Nothing runs
    // until the test calls runAll.
    void async(Work work) override {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    // The delay is dropped: delayed work joins the same list and runs in the order it was queued.
    void asyncAfter(double, Work work) override { async(std::move(work)); }
    // The list is swapped out under the lock and run without it. Work that queues more work would
    // otherwise lock a mutex its own thread already holds. Such new work waits for the next
    // runAll.
    void runAll() {
        std::deque<Work> now;
        {
            std::lock_guard lock(mutex_);
            now.swap(work_);
        }
        for (auto& work : now)
            work();
    }

private:
    std::mutex mutex_;
    std::deque<Work> work_;
};

struct PageUploadTest : ::testing::Test {
    TemporaryFolder folder;
    KeptQueue queue;
    // The server is given a pointer to queue, so queue is declared first and outlives it.
    PageServer server{PANE_SOURCE_DIR "/src/host/web", &queue};
    std::vector<nlohmann::json> actions;

    void SetUp() override {
        // The first path is where the files land and where stored() counts them; the second is the
        // folder named in the action's value.
        server.acceptUploads(folder / "chosen", "/private/var/tmp/Chosen Pictures");
        std::string error;
        // Port 0 lets the system pick a free port, which send() then reads from server.port().
        ASSERT_TRUE(server.start(0, error)) << error;
        server.onAction([this](const nlohmann::json& action) { actions.push_back(action); });
    }
    // The name goes into the header as given, so a caller that wants it percent-encoded must
    // encode it first.
    httplib::Result send(const std::string& path, const std::string& name, const std::string& body,
                         const std::string& type = "application/octet-stream") {
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(30, 0);
        return client.Post(path, {{"X-File-Name", name}}, body, type.c_str());
    }
    std::string prefix() const { return "/" + server.token() + "/"; }
    std::size_t stored() const {
        std::error_code error;
        // Iterating a folder that does not exist would throw, so a missing folder counts as
        // nothing stored.
        if (!std::filesystem::exists(folder / "chosen", error))
            return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder / "chosen"),
                                                      std::filesystem::directory_iterator()));
    }
};

} // namespace

TEST_F(PageUploadTest, APictureIsStoredUnderAFreshNameAndChosen) {
    // The name decodes to ../../evil.png, and only its ending may survive. The body is four bytes:
    // 0x89, P, N, G.
    const auto answer = send(prefix() + "upload", "..%2F..%2Fevil.png", std::string("\x89PNG", 4));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 202);
    // The 202 comes back while the action is still queued; running the queue delivers it to
    // onAction.
    queue.runAll();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["kind"], "chooseFile");
    const std::string path = actions[0]["value"];
    EXPECT_EQ(path.rfind("/private/var/tmp/Chosen Pictures/chosen-", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".png");
    EXPECT_EQ(stored(), 1u);
}

TEST_F(PageUploadTest, WhatThePageScriptWouldNotSendIsRefused) {
    struct Case {
        std::string what;
        std::string path;
        std::string name;
        std::string body;
        std::string type;
        int status;
    };
    // Each case breaks one condition and keeps the others valid, so its status can only come from
    // that condition.
    const std::vector<Case> cases{
        {"no token", "/upload", "me.png", "x", "application/octet-stream", 403},
        {"a form's type", prefix() + "upload", "me.png", "x", "text/plain", 415},
        {"not a picture's name", prefix() + "upload", "me.sh", "x", "application/octet-stream", 415},
        {"nothing sent", prefix() + "upload", "me.png", "", "application/octet-stream", 413},
    };
    for (const auto& c : cases) {
        const auto answer = send(c.path, c.name, c.body, c.type);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, c.status) << c.what;
    }
    // Run the queue before looking, or an action queued by mistake would go unseen.
    queue.runAll();
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(stored(), 0u);
}

TEST(UploadLimits, OnlyTheUploadPathTakesBodiesOfUpTo10MB) {
    HttpLimits limits;
    limits.uploadPath = "/token/upload";
    limits.maxUploadBytes = PageServer::maxUploadBytes;
    EXPECT_EQ(limits.bodyLimitFor("/token/upload"), PageServer::maxUploadBytes);
    EXPECT_EQ(limits.bodyLimitFor("/token/action"), limits.maxBodyBytes);
    // This path also ends in /upload but gets the ordinary limit: the whole path must match, token
    // included.
    EXPECT_EQ(limits.bodyLimitFor("/other/upload"), limits.maxBodyBytes);
    // The server refuses a longer body by its announced length, before reading it.
}
