// Signals through the built xfrm program: Ctrl-C (SIGINT) while it waits on standard input
// or on a full standard output ends the command with 130, SIGTERM ends it by that signal,
// and neither leaves an output or a temporary file behind. The program is signalled only
// once it is seen blocked in that read or write, and every wait is bounded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kProgram[] = XFRM_BINARY_DIR "/bin/xfrm";
constexpr auto kLongestWait = std::chrono::seconds(20);

// The program running in a folder of its own, its standard input and output on pipes.
struct Child {
    pid_t pid = -1;
    int input = -1;  // write end of its standard input
    int output = -1; // read end of its standard output
};

Child start(const fs::path &folder, const std::vector<std::string> &args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        int null = open(getenv("XFRM_SIGNALS_ERR") ? getenv("XFRM_SIGNALS_ERR") : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(null, STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], null}) close(fd);
        setenv("LC_ALL", "C", 1);
        std::vector<char *> argv{const_cast<char *>(kProgram)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(kProgram, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    child.input = in[1];
    child.output = out[0];
    return child;
}

// The system call the process is blocked in and its first argument, as /proc/PID/syscall
// gives them ("0 0x0 ..." is a read of file descriptor 0), or "".
std::string blockedCall(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, first;
    in >> number >> first;
    return number + " " + first;
}

// Whether the program (not the forked test, before its exec) comes to block in a read of
// standard input (read = true) or a write to standard output.
bool waitUntilBlocked(pid_t pid, bool read) {
    const std::string wanted = read ? "0 0x0" : "1 0x1";
    const auto until = std::chrono::steady_clock::now() + kLongestWait;
    const fs::path exe = "/proc/" + std::to_string(pid) + "/exe";
    while (std::chrono::steady_clock::now() < until) {
        std::error_code error;
        if (fs::read_symlink(exe, error) == fs::path(kProgram) && blockedCall(pid) == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Reads the output to its end, then waits for the program; its raw wait status, or -1
// when it did not end in time (it is then killed).
int finish(Child &child) {
    close(child.input);
    char buffer[65536];
    fcntl(child.output, F_SETFL, O_NONBLOCK);
    const auto until = std::chrono::steady_clock::now() + kLongestWait;
    int raw = 0;
    for (;;) {
        while (read(child.output, buffer, sizeof buffer) > 0) {
        }
        if (waitpid(child.pid, &raw, WNOHANG) == child.pid) break;
        if (std::chrono::steady_clock::now() > until) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &raw, 0);
            raw = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    close(child.output);
    return raw;
}

class Signals : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
        std::string pattern = (fs::temp_directory_path() / "xfrm-signals-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        std::ofstream data(folder / "data.csv");
        data << "x\n";
        for (long i = 1; i <= 32767; ++i) data << i * 1000003 << "\n"; // far beyond a pipe
    }
    void TearDown() override { fs::remove_all(folder); }

    std::vector<std::string> filesBesides(const std::string &kept) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder))
            if (entry.path().filename() != kept) names.push_back(entry.path().filename());
        return names;
    }

    fs::path folder;
};

TEST_F(Signals, InterruptWhileWaitingOnStandardInputEndsTheRun) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"check", "-"},
          std::vector<std::string>{"run", "-d", "-", "-o", "out.csv", "-e", "cell(1,1)=1"}}) {
        SCOPED_TRACE(args[0]);
        Child child = start(folder, args);
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(waitUntilBlocked(child.pid, true));
        kill(child.pid, SIGINT);
        int raw = finish(child); // standard input ends here: a swallowed Ctrl-C would go on
        ASSERT_TRUE(WIFEXITED(raw)) << raw;
        EXPECT_EQ(WEXITSTATUS(raw), 130);
        EXPECT_EQ(filesBesides("data.csv"), std::vector<std::string>{});
    }
}

TEST_F(Signals, InterruptWhileStandardOutputIsFullStopsTheWriting) {
    Child child = start(folder, {"run", "-d", "data.csv", "-e", "cell(2, 1) = 1"});
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(waitUntilBlocked(child.pid, false)); // the pipe is full: nobody reads it yet
    kill(child.pid, SIGINT);
    int raw = finish(child);
    ASSERT_TRUE(WIFEXITED(raw)) << raw;
    EXPECT_EQ(WEXITSTATUS(raw), 130);
}

TEST_F(Signals, TerminationEndsByItsSignalAndLeavesNothing) {
    Child child = start(folder, {"run", "-d", "-", "-o", "out.csv", "-e", "cell(1,1)=1"});
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(waitUntilBlocked(child.pid, true));
    kill(child.pid, SIGTERM);
    int raw = finish(child);
    ASSERT_TRUE(WIFSIGNALED(raw)) << raw;
    EXPECT_EQ(WTERMSIG(raw), SIGTERM);
    EXPECT_EQ(filesBesides("data.csv"), std::vector<std::string>{});
}

} // namespace
