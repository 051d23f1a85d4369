#pragma once
// The network-service browser: searches a domain for services of one type and
// tells its delegate, on the main queue, of each service found or gone and of
// a search that could not start. After stop() no report of that search
// reaches anyone.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/discovery/NetService.h"

namespace pane {

class NetServiceBrowser;

class NetServiceBrowserDelegate {
public:
    virtual ~NetServiceBrowserDelegate() = default;
    virtual void netServiceBrowserDidFindService(NetServiceBrowser& browser,
                                                 const std::shared_ptr<NetService>& service,
                                                 bool moreComing) = 0;
    virtual void netServiceBrowserDidRemoveService(NetServiceBrowser& browser,
                                                   const std::shared_ptr<NetService>& service,
                                                   bool moreComing) = 0;
    virtual void netServiceBrowserDidNotSearch(NetServiceBrowser& browser, const NetServiceError& error) = 0;
};

class NetServiceBrowser : public std::enable_shared_from_this<NetServiceBrowser> {
public:
    // The machine's browser: the system's DNS service discovery unless the
    // machine file chooses the simulated one.
    static std::shared_ptr<NetServiceBrowser> make();

    virtual ~NetServiceBrowser() = default;
    NetServiceBrowser(const NetServiceBrowser&) = delete;
    NetServiceBrowser& operator=(const NetServiceBrowser&) = delete;

    void setDelegate(std::weak_ptr<NetServiceBrowserDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<NetServiceBrowserDelegate> delegate() const { return delegate_.lock(); }

    // On the main queue; the empty domain means the default browsing domains.
    // A search already running is stopped first.
    void searchForServicesOfType(const std::string& type, const std::string& domain);
    void stop();
    bool searching() const { return searching_; }

protected:
    NetServiceBrowser() = default;

    // The backend's search number `search`; its reports go to the three
    // calls below on the main queue with that number.
    virtual void startSearch(std::uint64_t search, const std::string& type, const std::string& domain) = 0;
    virtual void stopSearch() = 0;
    void found(std::uint64_t search, const std::shared_ptr<NetService>& service, bool moreComing);
    void removed(std::uint64_t search, const std::shared_ptr<NetService>& service, bool moreComing);
    void refused(std::uint64_t search, std::int64_t code);

private:
    bool current(std::uint64_t search) const { return searching_ && search == search_; }

    std::weak_ptr<NetServiceBrowserDelegate> delegate_;
    std::uint64_t search_ = 0;
    bool searching_ = false;
};

} // namespace pane
