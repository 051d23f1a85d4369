// What the window's server sends each page: the whole tree once, then patches
// from the tree that page has, projected for the viewport it reported.

#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "host/PageServer.h"
#include "ui/JsonWriter.h"

namespace pane {

namespace {

constexpr std::size_t maxViewportEntries = 32;
constexpr std::size_t maxRowsAsked = 65536; // a long picker's menu asks for all its options

} // namespace

void PageServer::publish(ui::Frame frame) {
    auto shared = std::make_shared<const ui::Frame>(std::move(frame));
    {
        std::lock_guard lock(mutex_);
        // The old frame is let go here on the main queue, where its views belong.
        std::swap(frame_, shared);
        ++sequence_;
    }
    if (server_)
        server_->wake();
}

bool PageServer::hasNews(const std::string& page, std::uint64_t after) const {
    if (!frame_)
        return sequence_ > after;
    const auto found = pages_.find(page);
    if (found == pages_.end() || found->second.sequence != after)
        return true; // a page that lost track gets the whole tree at once
    return found->second.published < sequence_ || found->second.viewportChanged;
}

PageServer::Page& PageServer::pageNamed(const std::string& page) {
    auto found = pages_.find(page);
    if (found == pages_.end()) {
        if (pages_.size() >= maxPages) {
            auto oldest = pages_.begin();
            for (auto it = pages_.begin(); it != pages_.end(); ++it)
                if (it->second.used < oldest->second.used)
                    oldest = it;
            pages_.erase(oldest);
        }
        found = pages_.emplace(page, Page{}).first;
        tellViewports();
    }
    return found->second;
}

void PageServer::tellViewports() {
    std::vector<ui::Viewport> viewports;
    viewports.reserve(pages_.size());
    for (const auto& [name, state] : pages_)
        viewports.push_back(state.viewport);
    std::weak_ptr<ActionSlot> slot = slot_;
    Queue& queue = mainQueue_ ? *mainQueue_ : Scheduler::main();
    queue.async([slot, viewports = std::move(viewports)]() mutable {
        if (auto target = slot.lock(); target && target->viewports)
            target->viewports(std::move(viewports));
    });
}

std::string PageServer::payloadFor(const std::string& page, std::uint64_t after) {
    if (!frame_)
        return fmt::format("{{\"sequence\":{},\"tree\":{}}}", sequence_, tree_);
    Page& state = pageNamed(page);
    const bool whole = state.sequence != after || state.sequence == 0;
    ui::PageTree tree = ui::project(*frame_, state.viewport);
    std::string out;
    ui::JsonWriter json(out);
    json.beginObject();
    json.member("sequence", ++payloads_);
    if (whole) {
        json.key("tree");
        ui::writePageTree(json, tree);
    } else {
        json.member("revision", tree.revision);
        json.key("patch");
        ui::writePatch(json, state.tree, tree);
        json.key("undo").raw(tree.undo);
    }
    json.endObject();
    state.sequence = payloads_;
    state.published = sequence_;
    state.viewportChanged = false;
    state.used = payloads_;
    state.tree = std::move(tree);
    return out;
}

// {"page": ID, "rows": {CONTAINER_PATH: [FIRST, LAST], …}}: the rows a page shows.
void PageServer::serveViewport(const std::string& body, int& status) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object() || !json.contains("page") || !json["page"].is_string() || !json.contains("rows") ||
        !json["rows"].is_object() || json["rows"].size() > maxViewportEntries)
        return;
    const auto page = json["page"].get<std::string>();
    if (page.size() > 64)
        return;
    ui::Viewport viewport;
    for (const auto& [path, range] : json["rows"].items()) {
        if (path.size() > 4096 || !range.is_array() || range.size() != 2 || !range[0].is_number_unsigned() ||
            !range[1].is_number_unsigned())
            return;
        const auto first = range[0].get<std::size_t>();
        const auto last = range[1].get<std::size_t>();
        if (last < first || last - first > maxRowsAsked)
            return;
        viewport[path] = {first, last};
    }
    {
        std::lock_guard lock(mutex_);
        auto found = pages_.find(page);
        if (found == pages_.end()) {
            status = 404; // not a page this server knows (any more): it reloads the tree
            return;
        }
        if (found->second.viewport != viewport) {
            found->second.viewport = std::move(viewport);
            found->second.viewportChanged = true;
            tellViewports();
        }
    }
    if (server_)
        server_->wake();
    status = 202;
}

} // namespace pane
