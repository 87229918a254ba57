/* Times commands for the benchmark: runs each of them RUNS times, round robin so
 * that a change in the machine's load hits all of them alike, with their output
 * sent to /dev/null. Prints one line per command: the median and the fastest
 * wall-clock time in milliseconds and the largest peak resident set in KB.
 * Fails when a run does not exit with status 0, unless -x is given (for commands
 * that refuse their input by design). With -f FILE, FILE is removed before each
 * run, outside the timed part, so that every run writes a new file.
 *
 * A child's peak resident set counts the runner's own, which the child had until
 * its exec: build the runner static, so that its few hundred KB lie below any
 * program it measures.
 *
 *     runner [-x] [-f FILE] RUNS command [args...] [::: command [args...]]...
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { max_cmds = 8 };

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int cmp_double(const void* a, const void* b)
{
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static int any_status = 0;

/* One run of argv; its time in ms, its peak resident set in *rss_kb. */
static double run_once(char** argv, long* rss_kb)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    double start = now_ms();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &fa, NULL, argv, environ) != 0) {
        perror(argv[0]);
        exit(2);
    }
    int status;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid) {
        perror("wait4");
        exit(2);
    }
    double ms = now_ms() - start;
    posix_spawn_file_actions_destroy(&fa);
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && !any_status)) {
        fprintf(stderr, "runner: %s did not exit with status 0\n", argv[0]);
        exit(1);
    }
    *rss_kb = ru.ru_maxrss;
    return ms;
}

int main(int argc, char** argv)
{
    const char* fresh = NULL;
    if (argc > 1 && strcmp(argv[1], "-x") == 0) {
        any_status = 1;
        argc--;
        argv++;
    }
    if (argc > 2 && strcmp(argv[1], "-f") == 0) {
        fresh = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 3) {
        fprintf(stderr, "usage: runner [-x] [-f FILE] RUNS command [args...] [::: command [args...]]...\n");
        return 2;
    }
    int runs = atoi(argv[1]);
    char** cmds[max_cmds];
    int ncmds = 0;
    cmds[ncmds++] = argv + 2;
    for (int n = 2; n < argc; n++)
        if (strcmp(argv[n], ":::") == 0) {
            if (ncmds == max_cmds || n + 1 == argc) {
                fprintf(stderr, "runner: too many or empty commands\n");
                return 2;
            }
            argv[n] = NULL;
            cmds[ncmds++] = argv + n + 1;
        }
    if (runs < 1)
        runs = 1;
    double* times = malloc(sizeof(double) * (size_t)(runs * ncmds));
    long peak[max_cmds] = {0};
    if (!times)
        return 2;
    for (int r = 0; r < runs; r++)
        for (int c = 0; c < ncmds; c++) {
            long rss;
            if (fresh)
                unlink(fresh);
            times[c * runs + r] = run_once(cmds[c], &rss);
            if (rss > peak[c])
                peak[c] = rss;
        }
    for (int c = 0; c < ncmds; c++) {
        double* t = times + c * runs;
        qsort(t, (size_t)runs, sizeof(double), cmp_double);
        double median = runs % 2 ? t[runs / 2] : (t[runs / 2 - 1] + t[runs / 2]) / 2;
        printf("%.4f %.4f %ld\n", median, t[0], peak[c]);
    }
    free(times);
    return 0;
}
