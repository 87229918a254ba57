#include "harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

const char* const usage_text =
    "Usage: zeb <flags> <command> <arguments>\n"
    "Commands:\n"
    "   zeb [-c <channel>] [-n <patch number>] [-x]  kit  <kit file> [<output file>]\n"
    "\t \t-c: the XD-5's MIDI channel.\n"
    "\t\t-n: the kit patch's patch-number.\n"
    "\t\t-x: use the external card.\n"
    "      Makes a binary sysex file from the kit file.\n"
    "\n"
    "   zeb [flags] template <kit file>\n"
    "      Writes a commented template kit file.\n"
    "      Flags are the same as for the KIT command.\n"
    "\n"
    "   zeb help\n"
    "      Displays this help.\n"
    "\n"
    "Examples:\n"
    "   zeb -n16 kit disco666\n"
    "      Converts disco666.kit to disco666.bin, a sysex dump.\n"
    "zeb " ZEB_VERSION ": kit files to XD-5 sysex dumps.\n";

const char* const tagline_text = "zeb " ZEB_VERSION ": kit files to XD-5 sysex dumps.\n";

void write_file(const std::string& path, const std::string& contents)
{
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream f(path, std::ios::binary);
    f << contents;
}

std::string file_text(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bytes read_bytes(const std::string& path)
{
    std::string text = file_text(path);
    return bytes(text.begin(), text.end());
}

bool make_private_device(const std::string& path, unsigned minor)
{
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

bool is_char_device(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool can_make_devices()
{
    char tmpl[] = "/tmp/zeb-mknod-XXXXXX";
    if (!mkdtemp(tmpl))
        return false;
    std::string dev = std::string(tmpl) + "/null";
    bool made = make_private_device(dev, null_device);
    unlink(dev.c_str());
    rmdir(tmpl);
    return made;
}

// Reads both pipes to their end, so that neither can fill up and stall the child.
static void drain(int outfd, int errfd, std::string& out, std::string& err)
{
    pollfd fds[2] = {{outfd, POLLIN, 0}, {errfd, POLLIN, 0}};
    std::string* dest[2] = {&out, &err};
    int open = 2;
    char chunk[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                dest[i]->append(chunk, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open--;
            }
        }
    }
}

// Sets a resource limit of the child, when one is asked for (value >= 0).
static void limit(int resource, long value)
{
    if (value < 0)
        return;
    rlimit lim = {rlim_t(value), rlim_t(value)};
    setrlimit(resource, &lim);
}

// Gives up root for other_uid, with no supplementary groups; false when it cannot.
static bool become_other_user()
{
    return setgroups(0, nullptr) == 0 && setgid(gid_t(other_uid)) == 0 && setuid(uid_t(other_uid)) == 0;
}

// The built programs where a user who is not root may run them: the build may lie in a
// folder only root may enter (a clone in root's home). Copies in a folder of their own,
// made once and removed when the tests end.
struct copied_programs {
    std::string dir;
    ~copied_programs()
    {
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }
    std::string of(const char* program) const { return dir + "/" + fs::path(program).filename().string(); }
};

static const copied_programs& programs_for_other_user()
{
    static const copied_programs copies = [] {
        copied_programs c;
        char tmpl[] = "/tmp/zeb-programs-XXXXXX";
        if (!mkdtemp(tmpl))
            return c;
        c.dir = tmpl;
        std::error_code ec;
        chmod(c.dir.c_str(), 0755);
        for (const char* program : {ZEB_BINARY, UNZEB_BINARY})
            fs::copy_file(program, c.of(program), fs::copy_options::overwrite_existing, ec);
        return c;
    }();
    return copies;
}

bool can_run_as_other_user()
{
    if (geteuid() != 0)
        return false;
    static const bool can = [] {
        const copied_programs& copies = programs_for_other_user();
        std::string zeb = copies.of(ZEB_BINARY), unzeb = copies.of(UNZEB_BINARY);
        pid_t pid = fork();
        if (pid == 0)
            _exit(become_other_user() && access(zeb.c_str(), X_OK) == 0 && access(unzeb.c_str(), X_OK) == 0 ? 0 : 1);
        int wstatus = 0;
        return pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
    }();
    return can;
}

bool as_user_not_root(run_spec& spec)
{
    if (geteuid() != 0)
        return true;
    spec.other_user = true;
    return can_run_as_other_user();
}

bool can_strace()
{
    static const bool can = [] {
        run_spec probe;
        probe.program = "/bin/sh";
        probe.args = {"-c", "strace -o t.txt true && rm t.txt"};
        probe.env = {{"PATH", "/usr/bin:/bin"}};
        return run_zeb(probe).status == 0;
    }();
    return can;
}

// The temporary directory and every file in it, links themselves, go to other_uid.
static void give_to_other_user(const std::string& dir)
{
    std::error_code ec;
    if (lchown(dir.c_str(), uid_t(other_uid), gid_t(other_uid)) != 0)
        std::abort();
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it)
        if (lchown(it->path().c_str(), uid_t(other_uid), gid_t(other_uid)) != 0)
            std::abort();
}

[[noreturn]] static void exec_child(const run_spec& spec, const char* program, const std::string& dir, int outfd,
                                   int errfd)
{
    if (spec.other_user && !become_other_user())
        _exit(124);
    dup2(outfd, 1);
    dup2(errfd, 2);
    if (chdir(dir.c_str()) != 0)
        _exit(126);
    if (!spec.stdout_path.empty()) {
        int fd = open(spec.stdout_path.c_str(), O_WRONLY);
        if (fd < 0 || dup2(fd, 1) < 0)
            _exit(125);
    }
    limit(RLIMIT_FSIZE, spec.fsize_limit);
    limit(RLIMIT_AS, spec.as_limit);
    alarm(unsigned(spec.timeout_s));
    std::vector<std::string> envs;
    for (const auto& kv : spec.env)
        envs.push_back(kv.first + "=" + kv.second);
    std::vector<char*> argv{const_cast<char*>("zeb")};
    for (const auto& a : spec.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envs)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    execve(program, argv.data(), envp.data());
    _exit(127);
}

// Every dump zeb writes in a test must come back: unzeb reads it into a kit file, and
// zeb converts that file to the same bytes. A dump that does not is a test failure.
static void expect_read_back(const bytes& dump)
{
    run_spec back;
    back.program = "/bin/sh";
    back.files = {{"d.syx", std::string(dump.begin(), dump.end())}};
    back.args = {"-c", std::string(UNZEB_BINARY) + " d.syx && " + ZEB_BINARY + " kit d >/dev/null"};
    back.output = "d.bin";
    run_result r = run_zeb(back);
    if (r.status != 0 || !r.dump || *r.dump != dump)
        ADD_FAILURE() << "the dump zeb wrote does not come back through unzeb and zeb: status " << r.status
                      << ", " << r.err;
}

static std::string hex(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// With ZEB_EXPORT_RUNS naming a directory, every run of zeb or unzeb made of files,
// arguments and environment alone is also written there, one file a run, a line a
// field in hex, so that the page's tests replay the same runs in the browser.
static void export_run(const run_spec& spec)
{
    const char* dir = std::getenv("ZEB_EXPORT_RUNS");
    std::string program = spec.program;
    if (!dir || !*dir || spec.setup || spec.inspect || spec.fsize_limit >= 0 || spec.as_limit >= 0 ||
        !spec.stdout_path.empty() || (program != ZEB_BINARY && program != UNZEB_BINARY))
        return;
    static int count = 0;
    std::ofstream out(std::string(dir) + "/" + std::to_string(getpid()) + "-" + std::to_string(++count) + ".run");
    out << "program " << (program == ZEB_BINARY ? "zeb" : "unzeb") << "\n";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    out << "test " << hex(test ? std::string(test->test_suite_name()) + "." + test->name() : "") << "\n";
    for (const auto& a : spec.args)
        out << "arg " << hex(a) << "\n";
    for (const auto& kv : spec.env)
        out << "env " << hex(kv.first) << " " << hex(kv.second) << "\n";
    for (const auto& kv : spec.files)
        out << "file " << hex(kv.first) << " " << hex(kv.second) << "\n";
}

static run_result run_once(const run_spec& spec);

// Removes a run's directory whole, whatever a test's setup left unwritable in it: each
// directory is made the owner's again before what it holds is removed.
static void remove_test_dir(const std::string& dir)
{
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code each;
        if (it->is_directory(each) && !it->is_symlink(each))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, each);
    }
    fs::remove_all(dir, ec);
}

// The printed lines that are messages, in order: zeb's on standard output, unzeb's on
// standard error.
static std::vector<std::string> message_lines(const run_result& r, bool of_zeb)
{
    const std::string& text = of_zeb ? r.out : r.err;
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        bool message = of_zeb ? line.rfind("warning: ", 0) == 0 || line.rfind("error: ", 0) == 0 ||
                                    line.rfind("fatal: ", 0) == 0
                              : line.rfind("unzeb: ", 0) == 0;
        if (message)
            lines.push_back(line);
    }
    const char* unwritten = "zeb: can't write to standard output.\n";  // zeb's own, last, on standard error
    if (of_zeb && r.err.size() >= std::strlen(unwritten) && r.err.compare(r.err.size() - std::strlen(unwritten), std::string::npos, unwritten) == 0)
        lines.push_back(std::string(unwritten, std::strlen(unwritten) - 1));
    return lines;
}

// A JSON string's text from just past its opening quote at from: \u00XX is the byte XX,
// as the log writes a control byte or a byte that is no part of UTF-8.
static std::string json_text(const std::string& line, size_t from)
{
    std::string text;
    for (size_t n = from; n < line.size() && line[n] != '"'; n++) {
        if (line[n] != '\\' || n + 1 >= line.size()) {
            text += line[n];
            continue;
        }
        char c = line[++n];
        if (c == 'u' && n + 4 < line.size()) {
            text += char(std::stoi(line.substr(n + 1, 4), nullptr, 16));
            n += 4;
        } else {
            text += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 'b' ? '\b' : c == 'f' ? '\f' : c;
        }
    }
    return text;
}

// The "text" of each message object of a log, and the status of its run object, or -1.
static std::vector<std::string> logged_texts(const std::string& log, int& status)
{
    std::vector<std::string> texts;
    status = -1;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? log.size() : end + 1;
        const std::string text_key = "\"text\": \"", status_key = "\"status\": ";
        if (line.rfind("{\"kind\": \"message\"", 0) == 0)
            texts.push_back(json_text(line, line.find(text_key) + text_key.size()));
        else if (line.rfind("{\"kind\": \"run\"", 0) == 0)
            status = std::atoi(line.c_str() + line.find(status_key) + status_key.size());
    }
    return texts;
}

// The same run with zeb_messages set prints, writes and exits just as without it, and
// its log holds one object for each message printed, in order, and the run's status.
static void expect_same_with_message_log(const run_spec& spec, const run_result& r)
{
    char tmpl[] = "/tmp/zeb-log-XXXXXX";
    std::string log_dir = mkdtemp(tmpl);
    run_spec logged = spec;
    logged.env["zeb_messages"] = log_dir + "/messages.jsonl";
    logged.inspect = nullptr;  // its checks are the first run's
    run_result again = run_once(logged);
    std::string log = file_text(logged.env["zeb_messages"]);
    // A file-size limit may stop the log: it then ends on a whole line, and standard
    // error's last line says so.
    const std::string cut_short = std::string(std::string(spec.program) == ZEB_BINARY ? "zeb" : "unzeb") +
                                  ": can't write to message log \"" + logged.env["zeb_messages"] +
                                  "\"; it ends at its last whole line.\n";
    if (spec.fsize_limit >= 0 && again.err.size() >= cut_short.size() &&
        again.err.compare(again.err.size() - cut_short.size(), cut_short.size(), cut_short) == 0) {
        again.err.resize(again.err.size() - cut_short.size());
        EXPECT_TRUE(log.empty() || log.back() == '\n') << "the log ends on a whole line: " << log;
    }
    EXPECT_EQ(again.out, r.out) << "standard output with zeb_messages";
    EXPECT_EQ(again.err, r.err) << "standard error with zeb_messages";
    EXPECT_EQ(again.status, r.status) << "exit status with zeb_messages";
    EXPECT_EQ(again.dump, r.dump) << "the output file with zeb_messages";
    EXPECT_EQ(again.files, r.files) << "the files left with zeb_messages";
    int status = -1;
    std::vector<std::string> texts = logged_texts(log, status);
    std::vector<std::string> printed = message_lines(r, std::string(spec.program) == ZEB_BINARY);
    // A run ended by a signal ends no log, nor one whose file-size limit stops the log.
    if (r.status < 128 && spec.fsize_limit < 0) {
        EXPECT_EQ(texts, printed) << "the logged messages";
        EXPECT_EQ(status, r.status) << "the logged status";
    }
    std::error_code ec;
    fs::remove_all(log_dir, ec);
}

run_result run_zeb(const run_spec& spec)
{
    run_result r = run_once(spec);
    bool program_itself = std::string(spec.program) == ZEB_BINARY || std::string(spec.program) == UNZEB_BINARY;
    if (program_itself && !spec.other_user && spec.stdout_path.empty() && !spec.env.count("zeb_messages"))
        expect_same_with_message_log(spec, r);
    return r;
}

static run_result run_once(const run_spec& spec)
{
    export_run(spec);
    char tmpl[] = "/tmp/zeb-e2e-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    for (const auto& kv : spec.files)
        write_file(dir + "/" + kv.first, kv.second);
    if (spec.other_user)
        give_to_other_user(dir);
    if (spec.setup)
        spec.setup(dir);

    bool copied = spec.other_user && (std::string(spec.program) == ZEB_BINARY || std::string(spec.program) == UNZEB_BINARY);
    const std::string program = copied ? programs_for_other_user().of(spec.program) : spec.program;
    int outp[2], errp[2];
    if (pipe(outp) != 0 || pipe(errp) != 0)
        std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        close(outp[0]);
        close(errp[0]);
        exec_child(spec, program.c_str(), dir, outp[1], errp[1]);
    }
    close(outp[1]);
    close(errp[1]);
    run_result r;
    drain(outp[0], errp[0], r.out, r.err);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);

    if (!spec.output.empty()) {
        std::error_code ec;
        if (fs::is_regular_file(dir + "/" + spec.output, ec))
            r.dump = read_bytes(dir + "/" + spec.output);
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it)
        r.files.push_back(it->path().lexically_relative(dir).string());  // links by their own names
    std::sort(r.files.begin(), r.files.end());
    if (spec.inspect)
        spec.inspect(dir);
    if (spec.undo)
        spec.undo(dir);
    remove_test_dir(dir);
    if (std::string(spec.program) == ZEB_BINARY && r.status == 0 && r.dump && r.dump->size() == 462)
        expect_read_back(*r.dump);
    return r;
}

bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}
