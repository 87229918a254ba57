// Reads and writes that a signal may interrupt: a call cut off by a signal is made
// again, any other result is the caller's.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "diag/fdio.h"

namespace {

// A call that fails with the given errno values first, then returns last.
struct scripted_call {
    std::vector<int> errors;
    ssize_t last;
    int calls = 0;
    ssize_t operator()()
    {
        if (size_t(calls) < errors.size()) {
            errno = errors[size_t(calls++)];
            return -1;
        }
        calls++;
        return last;
    }
};

TEST(RetryInterrupted, RepeatsOnlyACallASignalCutOff)
{
    struct row {
        const char* name;
        std::vector<int> errors;
        ssize_t last;
        ssize_t expected;
        int calls;
    };
    const row rows[] = {
        {"bytes at once", {}, 7, 7, 1},
        {"end of file at once", {}, 0, 0, 1},
        {"interrupted twice, then bytes", {EINTR, EINTR}, 5, 5, 3},
        {"interrupted, then the end", {EINTR}, 0, 0, 2},
        {"another error is returned", {EIO}, 9, -1, 1},
        {"interrupted, then another error", {EINTR, EAGAIN}, 9, -1, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        scripted_call call{r.errors, r.last};
        EXPECT_EQ(retry_interrupted([&] { return call(); }), r.expected);
        EXPECT_EQ(call.calls, r.calls);
    }
}

extern "C" void on_alarm(int) {}

// A real signal, without SA_RESTART, lands while write_all waits on a full pipe: the
// write goes on, and every byte arrives once the reader takes them.
TEST(WriteAll, ASignalInTheMiddleLosesNoByte)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        close(fds[1]);
        usleep(300 * 1000);  // the writer fills the pipe and waits, and the alarm comes
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            got.append(buf, size_t(n));
        _exit(got == std::string(1 << 20, 'k') ? 0 : 1);
    }
    close(fds[0]);
    struct sigaction act = {}, old;
    act.sa_handler = on_alarm;  // no SA_RESTART: the blocked write fails with EINTR
    sigaction(SIGALRM, &act, &old);
    itimerval timer = {{0, 20 * 1000}, {0, 50 * 1000}};  // several alarms while it waits
    setitimer(ITIMER_REAL, &timer, nullptr);
    const std::string data(1 << 20, 'k');
    size_t written = write_all(fds[1], data.data(), data.size());
    itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    close(fds[1]);
    int status = 0;
    waitpid(reader, &status, 0);
    EXPECT_EQ(written, data.size());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A reader that has gone ends the writing at once, and no byte counts as written.
TEST(WriteAll, AFailedWriteTellsHowMuchWentBefore)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    struct sigaction ignore = {}, old;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    EXPECT_EQ(write_all(fds[1], "abc", 3), 0u);
    sigaction(SIGPIPE, &old, nullptr);
    close(fds[1]);
}

}  // namespace
