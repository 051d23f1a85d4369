/*
 * Serves the window's page over loopback HTTP and passes what the page posts to the main queue.
 * start() loads the assets, registers the routes under the token's path, then binds and starts the
 * serving thread. A tree request waits until a publish raises sequence_ and wakes the server.
 * Actions, reveals and presence go the other way as queued tasks that hold slot_ weakly, so a task
 * left over after destruction does nothing. mutex_ guards the published tree, the page records and
 * shown_, which both threads use.
 */
#include "host/PageServer.h"

#include <fstream>
#include <sstream>
#include <utility>

#include <fmt/format.h>
#include <httplib.h>
#include <sys/random.h>

#include "foundation/Log.h"
#include "platform/KeyState.h"
#include "ui/Actions.h"
#include "ui/JsonRenderer.h"
#include "ui/ViewHost.h"

namespace pane {

namespace {

// XOR gives zero only for equal bytes, and OR keeps a difference once found. Unequal lengths start
// the result at 1, and positions past the end of b compare with 0, so b is not read beyond its
// end.
bool sameText(const std::string& a, const std::string& b) {
    // Compares the whole text whatever differs, so timing tells nothing of the token.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return difference == 0;
}

void secureHeaders(httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_header("X-Frame-Options", "DENY");
    // Everything is denied first, then each kind the page needs is opened by name. An inline
    // script or an asset from another host would be blocked until this list allows it.
    response.set_header("Content-Security-Policy",
                        "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                        "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
}

// Someone who opened the address without its token (a bookmark of an earlier
// run, the port alone) learns what to open instead.
constexpr const char* refusalPage =
    "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Accounts</title></head>\n"
    "<body><h1>This address needs its token</h1>\n"
    "<p>The accounts window opens only at the full address that accounts-pane printed when it started: "
    "http://127.0.0.1:PORT/ followed by a long token. Open that address; after a restart, open the new "
    "one it printed.</p></body></html>\n";

void forbid(httplib::Response& response) {
    response.status = 403;
    secureHeaders(response);
    response.set_content(refusalPage, "text/html; charset=utf-8");
}

} // namespace

// getrandom may deliver fewer bytes than asked, so the loop continues from where the last call
// ended until all 32 are there.
std::string PageServer::makeToken() {
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const auto got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            // A signal interrupted the call before it gave anything; the same request is simply
            // repeated.
            if (errno == EINTR)
                continue;
            // The constructor calls this, so without random bytes no server comes into being,
            // rather than one with a guessable address.
            throw std::runtime_error("no random bytes for the window's token");
        }
        filled += static_cast<std::size_t>(got);
    }
    std::string token;
    // Two digits per byte, with a leading zero kept: 10 becomes "0a". The token is therefore 64
    // characters long whatever its bytes.
    for (unsigned char byte : bytes)
        token += fmt::format("{:02x}", byte);
    return token;
}

PageServer::PageServer(std::filesystem::path webFolder, Queue* mainQueue)
    : webFolder_(std::move(webFolder)), mainQueue_(mainQueue), token_(makeToken()) {}

// Stopping first ends the serving thread, so no handler copies slot_ while it is let go.
PageServer::~PageServer() {
    stop();
    slot_.reset();
}

// The port is 0 until start() has succeeded, so the address is of use only after that.
std::string PageServer::address() const {
    return fmt::format("http://127.0.0.1:{}/{}/", port_, token_);
}

// The closing slash belongs to the prefix, so a path that ends right after the token is refused.
// The length test comes first, so that sameText gets two texts of equal length.
bool PageServer::allowed(const std::string& path, const std::string& origin, const std::string& host) const {
    const std::string prefix = "/" + token_ + "/";
    if (path.size() < prefix.size() || !sameText(path.substr(0, prefix.size()), prefix))
        return false;
    const std::string self = fmt::format("127.0.0.1:{}", port_);
    if (!origin.empty() && origin != "http://" + self)
        return false;
    // Another host name pointing at loopback is another site.
    return host == self;
}

bool PageServer::start(int port, std::string& error) {
    for (const auto& [name, type] :
         {std::pair<const char*, const char*>{"index.html", "text/html; charset=utf-8"},
          {"app.js", "text/javascript; charset=utf-8"},
          {"icons.js", "text/javascript; charset=utf-8"},
          {"style.css", "text/css; charset=utf-8"},
          {"favicon.svg", "image/svg+xml"}}) {
        // Reading every file now makes a missing one fail the start, not a later request. The map
        // is not changed after this loop, so the serving thread reads it without a lock.
        std::ifstream file(webFolder_ / name, std::ios::binary);
        if (!file) {
            error = fmt::format("the window's page is missing: {}", (webFolder_ / name).string());
            return false;
        }
        std::ostringstream content;
        content << file.rdbuf();
        assets_[name] = {type, content.str()};
    }

    // The server takes its limits when it is constructed, so the larger body size for the upload
    // path must be set before that.
    if (!uploadFolder_.empty()) {
        limits_.uploadPath = "/" + token_ + "/upload";
        limits_.maxUploadBytes = maxUploadBytes;
    }
    server_ = std::make_unique<LoopbackHttpServer>(limits_);
    auto& server = *server_;
    server.setPreRouting([this](const httplib::Request& request, httplib::Response& response) {
        if (!allowed(request.path, request.get_header_value("Origin"), request.get_header_value("Host"))) {
            forbid(response);
            return true;
        }
        return false;
    });

    const std::string prefix = "/" + token_ + "/";
    auto asset = [this](const std::string& name) {
        return [this, name](const httplib::Request&, httplib::Response& response) {
            secureHeaders(response);
            const auto& [type, content] = assets_.at(name);
            response.set_content(content, type);
        };
    };
    server.Get(prefix, asset("index.html"));
    server.Get(prefix + "app.js", asset("app.js"));
    server.Get(prefix + "style.css", asset("style.css"));
    server.Get(prefix + "icons.js", asset("icons.js"));
    server.Get(prefix + "favicon.svg", asset("favicon.svg"));

    serveTree(server, prefix);
    serveUploads(server, prefix);

    server.Post(prefix + "action", [this](const httplib::Request& request, httplib::Response& response) {
        secureHeaders(response);
        // With exceptions off, a body that does not parse gives a discarded value, which is not an
        // object and so ends in the 400 below.
        auto action = nlohmann::json::parse(request.body, nullptr, false);
        const auto reveal = revealKeyOf(action);
        // rfind at position 0 tests only the start, so "application/json; charset=utf-8" passes
        // too. A reveal is let through on its own, whether or not its kind is a known ui action.
        if (request.get_header_value("Content-Type").rfind("application/json", 0) != 0 ||
            !action.is_object() || !action.contains("kind") || !action["kind"].is_string() ||
            (!ui::actionKindNamed(action["kind"].get<std::string>()) && !reveal)) {
            response.status = 400;
            response.set_content("{\"error\":\"not an action\"}", "application/json");
            return;
        }
        std::weak_ptr<ActionSlot> slot = slot_;
        Queue& queue = mainQueue_ ? *mainQueue_ : Scheduler::main();
        queue.async([slot, action = std::move(action), reveal] {
            auto target = slot.lock();
            // A reveal goes only to the reveal handler. If none is set it is dropped, not handed
            // to the action handler.
            if (target && reveal && target->reveal)
                target->reveal(*reveal);
            else if (target && !reveal && target->handler)
                target->handler(action);
        });
        // 202 says that the action was queued, not that it was performed; a later refusal does not
        // reach the page.
        response.status = 202;
        response.set_content("{}", "application/json");
    });

    server.Post(prefix + "presence", [this](const httplib::Request& request, httplib::Response& response) {
        secureHeaders(response);
        auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (request.get_header_value("Content-Type").rfind("application/json", 0) != 0 || !body.is_object() ||
            !body.contains("visible") || !body["visible"].is_boolean()) {
            response.status = 400;
            return;
        }
        const bool visible = body["visible"].get<bool>();
        bool changed = false;
        {
            std::lock_guard lock(mutex_);
            // exchange returns the earlier value, so only a real change is told: two posts of true
            // in a row give at most one notice.
            changed = std::exchange(shown_, visible) != visible;
        }
        if (changed)
            tellPresence(visible);
        response.status = 202;
        response.set_content("{}", "application/json");
    });

    server.Post(prefix + "viewport", [this](const httplib::Request& request, httplib::Response& response) {
        secureHeaders(response);
        // 400 stands unless serveViewport replaces it, with 202 when the rows are taken or 404 for
        // an unknown page.
        int status = 400;
        if (request.get_header_value("Content-Type").rfind("application/json", 0) == 0)
            serveViewport(request.body, status);
        response.status = status;
        response.set_content("{}", "application/json");
    });

    if (!server.bind(port, error))
        return false;
    // The serving thread compares Host and Origin with port_, so it must be set before start().
    // When 0 was asked for, the real port is known only once bind() has returned.
    port_ = server.port();
    server.start();
    return true;
}

// The tree as a long poll: answered at once when the page is behind, else when
// the next tree is published or the poll's time is up; it holds no thread meanwhile.
void PageServer::serveTree(LoopbackHttpServer& server, const std::string& prefix) {
    // No parameter counts as 0, which asks for the whole tree. Text that is no number, or one too
    // large for the type, makes stoull throw and gives none, which arrive answers with 400.
    auto after = [](const httplib::Request& request) -> std::optional<std::uint64_t> {
        try {
            return request.has_param("after") ? std::stoull(request.get_param_value("after")) : 0;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    auto arrive = [this, after](const httplib::Request& request, httplib::Response& response) {
        // The page's id becomes a key in pages_, so its length is bounded here, as it is for
        // viewport posts.
        if (!after(request) || (request.has_param("page") && request.get_param_value("page").size() > 64)) {
            response.status = 400;
            return;
        }
        bool arrived = false;
        {
            std::lock_guard lock(mutex_);
            arrived = !std::exchange(shown_, true);
        }
        if (arrived)
            tellPresence(true);
    };
    auto page = [](const httplib::Request& request) {
        return request.has_param("page") ? request.get_param_value("page") : std::string();
    };
    // Runs again at each wake, so it takes the lock itself; hasNews relies on its being held.
    auto ready = [this, after, page](const httplib::Request& request) {
        std::lock_guard lock(mutex_);
        return hasNews(page(request), after(request).value_or(0));
    };
    // Also runs when the poll's time is up with nothing new. Once a frame is published, the page
    // then still gets a payload with a new sequence number, and must send that number next time to
    // be given a patch.
    auto answer = [this, after, page](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        secureHeaders(response);
        response.set_content(payloadFor(page(request), after(request).value_or(0)), "application/json");
    };
    server.longPoll(prefix + "tree", arrive, ready, answer);
}

void PageServer::stop() {
    if (server_)
        server_->stop();
}

// This text is sent only while no frame has been published; from then on payloadFor projects the
// frame instead. The wake comes after the lock is released, because the woken polls take the same
// mutex.
void PageServer::publish(std::string treeJson) {
    {
        std::lock_guard lock(mutex_);
        tree_ = std::move(treeJson);
        ++sequence_;
    }
    if (server_)
        server_->wake();
}

void PageServer::tellPresence(bool shown) {
    std::weak_ptr<ActionSlot> slot = slot_;
    Queue& queue = mainQueue_ ? *mainQueue_ : Scheduler::main();
    queue.async([slot, shown] {
        if (auto target = slot.lock(); target && target->presence)
            target->presence(shown);
    });
}

void PageServer::onPresence(std::function<void(bool)> handler) {
    slot_->presence = std::move(handler);
}

void PageServer::onReveal(std::function<void(const std::string& key)> handler) {
    slot_->reveal = std::move(handler);
}

// Comparing the JSON value itself lets a kind that is not a string count as unequal, where
// converting it first would throw.
std::optional<std::string> PageServer::revealKeyOf(const nlohmann::json& action) {
    if (!action.is_object())
        return std::nullopt;
    const auto kind = action.find("kind");
    const auto key = action.find("key");
    if (kind == action.end() || *kind != "reveal" || key == action.end() || !key->is_string())
        return std::nullopt;
    return key->get<std::string>();
}

void PageServer::onAction(std::function<void(const nlohmann::json&)> handler) {
    slot_->handler = std::move(handler);
}

// The callbacks hold plain references both ways: the host must outlive the actions queued for it,
// and this server must outlive the host's renders.
void PageServer::show(ui::ViewHost& host) {
    host.onRender([this, &host] { publish(ui::frameOf(host)); });
    slot_->viewports = [&host](std::vector<ui::Viewport> viewports) {
        host.setViewports(std::move(viewports));
    };
    // The render hook sees only later renders, so layers that exist already are published here.
    if (!host.layers().empty())
        publish(ui::frameOf(host));
    onAction([&host](const nlohmann::json& json) {
        const auto found = json.find("kind");
        const auto kind = found != json.end() && found->is_string()
                              ? ui::actionKindNamed(found->get<std::string>())
                              : std::nullopt;
        if (!kind)
            return;
        ui::Action action;
        action.kind = *kind;
        // A field that is missing or of another type reads as empty text, and likewise as false in
        // flag below, so it does not stop the action.
        auto text = [&](const char* name) {
            const auto field = json.find(name);
            return field != json.end() && field->is_string() ? field->get<std::string>() : std::string();
        };
        action.path = text("path");
        action.value = text("value");
        auto flag = [&](const char* name) {
            const auto field = json.find(name);
            return field != json.end() && field->is_boolean() && field->get<bool>();
        };
        action.flag = flag("flag");
        if (flag("command"))
            action.modifiers |= ui::command;
        if (flag("shift"))
            action.modifiers |= ui::shift;
        if (flag("option"))
            action.modifiers |= ui::option;
        if (flag("control"))
            action.modifiers |= ui::control;
        // The keys held at the action, for code that asks the key state.
        std::vector<std::uint16_t> held;
        if (const auto keys = json.find("keys"); keys != json.end() && keys->is_array()) {
            // Names without a key code are skipped, and the other keys still count.
            for (const auto& key : *keys) {
                if (const auto code =
                        key.is_string() ? key_state::keyCodeNamed(key.get<std::string>()) : std::nullopt)
                    held.push_back(*code);
            }
        }
        // Set before perform, since the code it runs may ask for the key state. An action without
        // keys passes an empty list.
        key_state::setHeldKeys(std::move(held));
        const auto result = ui::perform(host, action);
        if (!result.performed)
            logDebug("The window's action was refused: " + result.refusal + ".");
    });
}

} // namespace pane
