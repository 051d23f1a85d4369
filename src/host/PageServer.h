#pragma once
// The pane's window: a static page on 127.0.0.1 that draws the rendered tree
// and posts a person's actions back.
//
// The address carries a random token made at start (http://127.0.0.1:PORT/TOKEN/);
// a request without it, with a foreign Origin or for another host name is
// refused with 403 before anything else happens, so no other local user and no
// other web page can read or drive the pane. The server answers on its own
// thread (LoopbackHttpServer) and never touches the tree: the main queue hands
// it each new tree as JSON (publish), and every action it receives is handed to
// the main queue.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/Scheduler.h"
#include "host/LoopbackHttpServer.h"
#include "ui/PageTree.h"

namespace pane {

namespace ui {
class ViewHost;
}

class PageServer {
public:
    // `webFolder` holds index.html, app.js and style.css; `mainQueue` is where
    // actions go (the main queue unless a test gives another).
    explicit PageServer(std::filesystem::path webFolder, Queue* mainQueue = nullptr);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Binds 127.0.0.1:port (0: any free port) and serves; false, with the
    // reason in `error`, when the port or the page cannot be had.
    bool start(int port, std::string& error);
    // Any thread, any time, more than once.
    void stop();
    // Deadlines and sizes of the connections; before start().
    void setLimits(const HttpLimits& limits) { limits_ = limits; }

    int port() const { return port_; }
    const std::string& token() const { return token_; }
    // The address to open.
    std::string address() const;

    // Main queue: the newest tree, as JSON, sent whole to every page.
    void publish(std::string treeJson);
    // Main queue: the newest rendered tree. Each page then gets what changed
    // since the tree it has, projected for its viewport.
    void publish(ui::Frame frame);
    // Main queue: what to do with an action the page posted (already checked
    // to be an object with a known "kind").
    void onAction(std::function<void(const nlohmann::json&)> handler);
    // Main queue: the page's address asked for a deep link (`#reveal=KEY`); the
    // key as the address holds it.
    void onReveal(std::function<void(const std::string& key)> handler);
    // The key of a {"kind": "reveal", "key": …} action; none for any other.
    static std::optional<std::string> revealKeyOf(const nlohmann::json& action);
    // Main queue: the page was shown (true) or left (false). The first tree
    // request of a page counts as shown.
    void onPresence(std::function<void(bool shown)> handler);
    // Wires the server to a view host: each render is published, each action performed.
    void show(ui::ViewHost& host);

    // A fresh token: 32 random bytes in hex.
    static std::string makeToken();

    // Pictures the page sends from the person's own computer (PageServer+Uploads.cpp):
    // at most 10 MB, a PNG or JPEG by its name, stored in `folder` (the machine's
    // `machineFolder`) under a fresh name, then chosen in the open file chooser.
    // Set before start().
    void acceptUploads(std::filesystem::path folder, std::string machineFolder);
    static constexpr std::size_t maxUploadBytes = 10u * 1024u * 1024u;

private:
    void serveUploads(LoopbackHttpServer& server, const std::string& prefix);
    std::filesystem::path uploadFolder_;
    std::string uploadMachineFolder_;
    void serveTree(LoopbackHttpServer& server, const std::string& prefix);
    bool allowed(const std::string& path, const std::string& origin, const std::string& host) const;

    std::filesystem::path webFolder_;
    Queue* mainQueue_;
    std::string token_;
    int port_ = 0;
    std::map<std::string, std::pair<std::string, std::string>> assets_; // name → (type, content)
    HttpLimits limits_;
    std::unique_ptr<LoopbackHttpServer> server_;

    std::mutex mutex_;
    std::string tree_ = "null";
    std::uint64_t sequence_ = 0;

    // Made once, so the server's thread may copy it; its handler is set and run on the main queue.
    struct ActionSlot {
        std::function<void(const nlohmann::json&)> handler;
        std::function<void(bool)> presence;
        std::function<void(const std::string&)> reveal;
        std::function<void(std::vector<ui::Viewport>)> viewports;
    };
    void tellPresence(bool shown);
    // With mutex_ held: hands the rows every page asked for to the main queue,
    // where the view host realizes them.
    void tellViewports();

    // What each page was sent, by the id the page made up (at most maxPages, the
    // least recently served forgotten first). Guarded by mutex_.
    struct Page {
        std::uint64_t sequence = 0;  // of the last payload it was sent
        std::uint64_t published = 0; // the publication that payload showed
        ui::PageTree tree;
        ui::Viewport viewport;
        bool viewportChanged = false;
        std::uint64_t used = 0;
    };
    static constexpr std::size_t maxPages = 8;
    // With mutex_ held: whether `page`, having `after`, has something to be sent.
    bool hasNews(const std::string& page, std::uint64_t after) const;
    // With mutex_ held: the payload for `page` having `after`: a patch, or the whole tree.
    std::string payloadFor(const std::string& page, std::uint64_t after);
    Page& pageNamed(const std::string& page);
    void serveViewport(const std::string& body, int& status);
    std::map<std::string, Page> pages_;
    std::shared_ptr<const ui::Frame> frame_;
    std::uint64_t payloads_ = 0;
    bool shown_ = false; // guarded by mutex_
    std::shared_ptr<ActionSlot> slot_ = std::make_shared<ActionSlot>();
};

} // namespace pane
