/*
 * Generates the configuration of a bus and an Avahi daemon, runs both from a shell script under
 * unshare, and publishes services to them through the Avahi client library. Construction writes
 * the files, spawns the script and polls until a client can connect; a failing step leaves its
 * reason in failure_ and stops what was started. The script and the fixture talk through files in
 * the temporary folder: a marker for the finished namespace and one pid file per daemon.
 * Publishing uses a client with its own poll thread, so the poll lock guards library calls and a
 * separate mutex guards the group states.
 */
#include "support/AvahiDaemons.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace pane::testing {

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* avahiProgram = "/usr/sbin/avahi-daemon";
constexpr const char* dbusProgram = "/usr/bin/dbus-daemon";
constexpr const char* unshareProgram = "/usr/bin/unshare";
constexpr const char* ipProgram = "/usr/sbin/ip";
// Limits both the start of the daemons and the wait for one service. The two failure messages
// spell out "20 s", so they have to change with it.
constexpr auto readiness = std::chrono::seconds(20);

// The process's own folder for the bus socket, removed when the process ends.
const TemporaryFolder& busFolder() {
    // Being a function-local static, the folder is made on first use and shared by every fixture
    // in the process, which keeps the bus address constant.
    static TemporaryFolder folder;
    return folder;
}

fs::path socketPath() {
    return busFolder() / "system_bus_socket";
}

// Signal 0 only tests for existence. The check for a positive pid is essential: kill() takes 0 as
// the caller's process group and -1 as every process it may signal.
bool alive(pid_t pid) {
    return pid > 0 && kill(pid, 0) == 0;
}

// Gives -1 for a missing file and for one without a number. The shell creates the file before echo
// fills it, so an empty file can be seen, and std::stol throws on it.
pid_t pidIn(const fs::path& file) {
    if (!fs::exists(file))
        return -1;
    try {
        return static_cast<pid_t>(std::stol(readFile(file)));
    } catch (const std::exception&) {
        return -1;
    }
}
} // namespace

// The fixture's own client, which publishes through entry groups.
struct AvahiDaemons::Publisher {
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    // Keyed by service name, so that unpublish can find the group again. The mutex does not cover
    // this map; only publish and unpublish touch it.
    std::map<std::string, AvahiEntryGroup*> groups;
    std::mutex mutex;
    std::condition_variable changed;
    // The last state reported for each group, written by the callback and read by the waiting
    // publish, both under the mutex.
    std::map<AvahiEntryGroup*, AvahiEntryGroupState> states;

    // Returns null while the daemon cannot be reached or is not yet running, and the half-made
    // Publisher then frees what it holds. The poll thread starts only after the client is made and
    // checked, so these calls need no poll lock.
    static std::unique_ptr<Publisher> connect() {
        auto made = std::make_unique<Publisher>();
        made->poll = avahi_threaded_poll_new();
        int error = 0;
        made->client = avahi_client_new(
            avahi_threaded_poll_get(made->poll), static_cast<AvahiClientFlags>(0),
            [](AvahiClient*, AvahiClientState, void*) {}, nullptr, &error);
        if (!made->client || avahi_client_get_state(made->client) != AVAHI_CLIENT_S_RUNNING)
            return nullptr;
        avahi_threaded_poll_start(made->poll);
        return made;
    }
    // The order matters. Stopping the thread first means no callback can run while the client is
    // freed, and the client goes before the poll object its watches belong to. Freeing the client
    // also frees its remaining entry groups.
    ~Publisher() {
        if (poll)
            avahi_threaded_poll_stop(poll);
        if (client)
            avahi_client_free(client);
        if (poll)
            avahi_threaded_poll_free(poll);
    }
    // The library hands back the Publisher that publish passed when it made the group. The waiter
    // is notified after the mutex is released, so it does not wake only to block on it.
    static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
        auto* publisher = static_cast<Publisher*>(self);
        {
            std::lock_guard lock(publisher->mutex);
            publisher->states[group] = state;
        }
        publisher->changed.notify_all();
    }
};

bool AvahiDaemons::installed() {
    for (const auto* program : {avahiProgram, dbusProgram, unshareProgram, ipProgram})
        if (!fs::exists(program))
            return false;
    return true;
}

std::string AvahiDaemons::busAddress() {
    return "unix:path=" + socketPath().string();
}

void AvahiDaemons::useBusAddress() {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress().c_str(), 1);
}

AvahiDaemons::AvahiDaemons() {
    if (!installed()) {
        failure_ = "avahi-daemon, dbus-daemon, unshare or ip is not installed";
        return;
    }
    useBusAddress();
    // An earlier fixture of this process may have left its socket file. Both the script and
    // awaitDaemons take the file's presence as a sign that the bus is up.
    fs::remove(socketPath());
    writeConfiguration();
    // If the spawn fails, no process exists and stop has nothing to end. If the wait fails, the
    // daemons may still be running and stop ends them, leaving failure_ as it was set.
    if (!spawn() || !awaitDaemons())
        stop();
}

AvahiDaemons::~AvahiDaemons() {
    stop();
}

// The script runs under "set -e", so the "namespace" marker is written only if every network and
// mount command succeeded. It then waits up to 200 x 0.05 s = 10 s for the bus socket before it
// starts the Avahi daemon. The final "wait" keeps the shell alive for as long as the daemons,
// which lets pid_ stand for them all.
void AvahiDaemons::writeConfiguration() {
    const auto dir = folder_.path().string();
    writeFile(folder_ / "bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n  <type>system</type>\n  <listen>unix:path=" +
                  socketPath().string() +
                  "</listen>\n  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
                  "    <allow send_type=\"method_call\"/>\n    <allow send_type=\"signal\"/>\n"
                  "    <allow send_type=\"method_return\"/>\n    <allow send_type=\"error\"/>\n"
                  "    <allow receive_type=\"method_call\"/>\n    <allow receive_type=\"signal\"/>\n"
                  "    <allow receive_type=\"method_return\"/>\n    <allow receive_type=\"error\"/>\n"
                  "  </policy>\n</busconfig>\n");
    writeFile(folder_ / "avahi.conf", "[server]\nhost-name=fixture\nuse-ipv4=yes\nuse-ipv6=no\n"
                                      "allow-interfaces=veth0,veth1\nenable-dbus=yes\nratelimit-burst=1000\n"
                                      "[wide-area]\nenable-wide-area=no\n"
                                      "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
    // Inside the namespace: the link, /run, then both daemons, each pid in a file.
    writeFile(folder_ / "run.sh",
              "set -e\n"
              "ip link set lo up\n"
              "ip link add veth0 type veth peer name veth1\n"
              "ip link set veth0 up\nip link set veth1 up\n"
              "ip addr add 169.254.77.1/16 dev veth0\nip addr add 169.254.77.2/16 dev veth1\n"
              "mount -t tmpfs tmpfs /run\nmkdir /run/avahi-daemon\n"
              "echo ready > " +
                  dir +
                  "/namespace\n"
                  "export DBUS_SYSTEM_BUS_ADDRESS=" +
                  busAddress() + "\n" + dbusProgram + " --config-file=" + dir +
                  "/bus.conf --nofork --nopidfile &\n"
                  "echo $! > " +
                  dir +
                  "/dbus.pid\n"
                  "i=0; while [ ! -S " +
                  socketPath().string() + " ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n" +
                  avahiProgram + " --no-chroot --no-drop-root --no-rlimits -f " + dir +
                  "/avahi.conf &\n"
                  "echo $! > " +
                  dir +
                  "/avahi.pid\n"
                  "wait\n");
}

bool AvahiDaemons::spawn() {
    const auto script = (folder_ / "run.sh").string();
    const auto log = (folder_ / "daemons.log").string();
    std::vector<std::string> arguments{unshareProgram, "-n", "-m", "--", "/bin/sh", script};
    std::vector<char*> argv;
    // argv holds pointers into these strings, so the vector must not change between here and
    // posix_spawn. The closing null ends the list.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to the log first and standard error is then duplicated from it, so the
    // daemons' messages and the script's errors share one file.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // unshare is not asked to fork, so it turns into the shell and this pid stays that of the
    // script. No pid namespace is requested either, so the pids the script writes are valid out
    // here.
    const int spawned = posix_spawn(&pid, unshareProgram, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        failure_ = "unshare could not be started";
        return false;
    }
    pid_ = pid;
    return true;
}

std::string AvahiDaemons::daemonLog() const {
    const auto log = folder_ / "daemons.log";
    return fs::exists(log) ? readFile(log) : std::string();
}

// Ready when the fixture's client finds the daemon running on the bus.
bool AvahiDaemons::awaitDaemons() {
    const auto deadline = Clock::now() + readiness;
    while (Clock::now() < deadline) {
        int status = 0;
        // The script has ended and is now reaped. Clearing pid_ keeps stop from waiting for it
        // again or signalling a pid that may have been reused.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            namespaceRefused_ = !fs::exists(folder_ / "namespace");
            failure_ =
                (namespaceRefused_ ? "the network namespace could not be made: " : "the daemons ended: ") +
                daemonLog();
            return false;
        }
        // Both files appear before the daemon is ready to answer, so they only tell when an
        // attempt is worthwhile. A null client means another try after 50 ms.
        if (fs::exists(socketPath()) && fs::exists(folder_ / "avahi.pid")) {
            publisher_ = Publisher::connect();
            if (publisher_)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    failure_ = "the daemons did not answer within 20 s: " + daemonLog();
    return false;
}

std::string AvahiDaemons::publish(const std::string& name, const std::string& host,
                                  const std::string& address, std::uint16_t port) {
    if (!publisher_)
        return "no daemon";
    AvahiAddress binary{};
    if (!avahi_address_parse(address.c_str(), AVAHI_PROTO_INET, &binary))
        return "not an IPv4 address: " + address;
    AvahiEntryGroup* group = nullptr;
    int result = 0;
    {
        avahi_threaded_poll_lock(publisher_->poll);
        group = avahi_entry_group_new(publisher_->client, &Publisher::groupChanged, publisher_.get());
        // Each step runs only if the one before it returned 0: the host's address, the service
        // that refers to that host, then the commit that sends both. A group that could not be
        // made counts as -1.
        result = group
                     ? avahi_entry_group_add_address(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                                     static_cast<AvahiPublishFlags>(0), host.c_str(), &binary)
                     : -1;
        if (result == 0)
            result = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                                   static_cast<AvahiPublishFlags>(0), name.c_str(),
                                                   "_ldap._tcp", nullptr, host.c_str(), port, nullptr);
        if (result == 0)
            result = avahi_entry_group_commit(group);
        // Released before the wait below. The poll thread holds this lock while it dispatches
        // callbacks, so waiting with it held would keep the new state from ever arriving.
        avahi_threaded_poll_unlock(publisher_->poll);
    }
    if (result != 0)
        return std::string("the daemon refused the entry group: ") + avahi_strerror(result);
    publisher_->groups[name] = group;
    std::unique_lock lock(publisher_->mutex);
    // Uncommitted and registering are passing states. Any other ends the wait, so a collision is
    // reported at once and not after the full 20 s. The predicate also covers a state that arrived
    // before the wait began.
    const bool settled = publisher_->changed.wait_for(lock, readiness, [&] {
        const auto found = publisher_->states.find(group);
        return found != publisher_->states.end() && found->second != AVAHI_ENTRY_GROUP_UNCOMMITED &&
               found->second != AVAHI_ENTRY_GROUP_REGISTERING;
    });
    if (!settled)
        return "the service was not established within 20 s";
    return publisher_->states[group] == AVAHI_ENTRY_GROUP_ESTABLISHED ? "" : "the service collided or failed";
}

void AvahiDaemons::unpublish(const std::string& name) {
    if (!publisher_ || !publisher_->groups.contains(name))
        return;
    // The group belongs to a client the poll thread is using, so it may be freed only under the
    // poll lock.
    avahi_threaded_poll_lock(publisher_->poll);
    avahi_entry_group_free(publisher_->groups[name]);
    avahi_threaded_poll_unlock(publisher_->poll);
    publisher_->groups.erase(name);
}

void AvahiDaemons::stop() {
    // The client is dropped while the bus and the daemon still run, before either is signalled.
    publisher_.reset();
    if (pid_ < 0)
        return;
    // The pids are read anew on each call, and a daemon that never started or has already ended is
    // passed over.
    const auto signalDaemons = [&](int signal) {
        for (const auto* file : {"avahi.pid", "dbus.pid"}) {
            const auto daemon = pidIn(folder_ / file);
            if (alive(daemon))
                kill(daemon, signal);
        }
    };
    signalDaemons(SIGTERM);
    // The namespace's shell ends once both daemons have.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Zero means the shell is still running. After 5 s the daemons and the shell are killed, and
    // the blocking waitpid then reaps the shell so no zombie is left.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            signalDaemons(SIGKILL);
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Makes a second call harmless, such as the destructor's after a test stopped the daemons
    // itself.
    pid_ = -1;
}

} // namespace pane::testing
