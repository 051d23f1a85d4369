// The accounts-pane program as a person starts and stops it: one program per
// machine file, a port in use, stop signals at any moment of the start. Each test
// runs the built program in a temporary folder and waits on its output and its
// exit, with generous limits, never on a clock.

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Machine.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;

extern char** environ;

namespace {

constexpr int generousMilliseconds = 60'000; // sanitizer builds start slowly

// Reads one pipe line by line.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    ~LineReader() { close(fd_); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, or nullopt at the end of the output (or past the limit).
    std::optional<std::string> next() {
        while (true) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd wait{fd_, POLLIN, 0};
            if (poll(&wait, 1, generousMilliseconds) <= 0)
                return std::nullopt;
            char chunk[4096];
            const auto got = read(fd_, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // Everything up to the end of the output.
    std::string rest() {
        std::string all;
        while (auto line = next())
            all += *line + "\n";
        return all + buffer_;
    }

private:
    int fd_;
    std::string buffer_;
};

class Program {
public:
    explicit Program(const std::vector<std::string>& arguments) {
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipes");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> all{PANE_PROGRAM};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, PANE_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("the program did not start");
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_.emplace(out[0]);
        err_.emplace(err[0]);
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The window's address, once the program printed it.
    std::optional<std::string> address() {
        const std::string said = "The pane's window: ";
        while (auto line = out_->next()) {
            if (line->rfind(said, 0) == 0)
                return line->substr(said.size());
        }
        return std::nullopt;
    }
    void signal(int number) { kill(pid_, number); }
    // The exit status (128 + the signal's number when a signal ended it), or -1
    // when it did not end within the limit.
    int exitStatus() {
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        pollfd wait{pidfd, POLLIN, 0};
        const bool ended = pidfd < 0 || poll(&wait, 1, generousMilliseconds) == 1;
        if (pidfd >= 0)
            close(pidfd);
        if (!ended)
            return -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string errors() { return err_->rest(); }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    std::optional<LineReader> out_;
    std::optional<LineReader> err_;
};

struct ProgramTest : ::testing::Test {
    TemporaryFolder folder;
    std::string machine = (folder / "machine.json").string();

    void SetUp() override { writeMachine(12); }

    void writeMachine(int users) {
        MachineBuilder builder(folder / "root");
        builder.admin("ana", "Ana", 501).loggedIn("ana");
        for (int i = 0; i < users; ++i)
            builder.user("user" + std::to_string(i), "User " + std::to_string(i), 600 + i);
        builder.build()->saveTo(machine);
    }
    static int portOf(const std::string& address) {
        const auto colon = address.find(':', 7);
        return std::stoi(address.substr(colon + 1));
    }
    static std::string tokenPath(const std::string& address) { return address.substr(address.find('/', 7)); }
};

} // namespace

TEST_F(ProgramTest, ASecondProgramOnTheSameMachineFileSaysWhoHasItAndExits) {
    Program first({"--machine", machine});
    ASSERT_TRUE(first.address());
    Program second({"--machine", machine});
    EXPECT_EQ(second.exitStatus(), 2);
    EXPECT_EQ(second.errors(), "accounts-pane: " + machine + " is in use by another accounts-pane (pid " +
                                   std::to_string(first.pid()) + ")\n");
    first.signal(SIGTERM);
    EXPECT_EQ(first.exitStatus(), 0);
}

TEST_F(ProgramTest, APortInUseIsRefusedWithAClearLine) {
    Program first({"--machine", machine});
    const auto address = first.address();
    ASSERT_TRUE(address);
    const std::string other = (folder / "other.json").string();
    std::filesystem::copy_file(machine, other);
    Program second({"--machine", other, "--port", std::to_string(portOf(*address))});
    EXPECT_EQ(second.exitStatus(), 2);
    EXPECT_NE(second.errors().find("accounts-pane: port " + std::to_string(portOf(*address)) +
                                   " on 127.0.0.1 is in use by another program\n"),
              std::string::npos);
    first.signal(SIGTERM);
    EXPECT_EQ(first.exitStatus(), 0);
}

TEST_F(ProgramTest, AFolderGivenAsTheMachineIsNamedAsAFolder) {
    Program program({"--machine", folder.path().string()});
    EXPECT_EQ(program.exitStatus(), 2);
    EXPECT_EQ(program.errors(),
              "accounts-pane: " + folder.path().string() + ": is a folder, not a machine file\n");
}

TEST_F(ProgramTest, AStopSignalRightAfterTheAddressEndsTheProgram) {
    for (int trial = 0; trial < 5; ++trial) {
        Program program({"--machine", machine});
        ASSERT_TRUE(program.address()) << trial;
        program.signal(SIGTERM);
        EXPECT_EQ(program.exitStatus(), 0) << trial;
        EXPECT_EQ(program.errors().find("Sanitizer"), std::string::npos) << trial;
    }
}

TEST_F(ProgramTest, AStopSignalBeforeTheAddressEndsTheProgram) {
    Program program({"--machine", machine});
    program.signal(SIGTERM); // most likely before the run loop, perhaps before the signals are taken
    const int status = program.exitStatus();
    EXPECT_TRUE(status == 0 || status == 128 + SIGTERM) << status;
}

TEST_F(ProgramTest, AStopSignalDuringTheFirstLoadEndsItCleanly) {
    writeMachine(500);
    for (int trial = 0; trial < 3; ++trial) {
        Program program({"--machine", machine});
        const auto address = program.address();
        ASSERT_TRUE(address) << trial;
        // The page's first tree request shows the pane, which starts the first load.
        httplib::Client client("127.0.0.1", portOf(*address));
        auto tree = client.Get(tokenPath(*address) + "tree?after=0");
        ASSERT_TRUE(tree) << trial;
        program.signal(SIGTERM);
        EXPECT_EQ(program.exitStatus(), 0) << trial;
        // A sanitizer build reports what it finds there (ThreadSanitizer without failing the exit).
        const std::string errors = program.errors();
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << trial << "\n" << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << trial << "\n" << errors;
    }
}
