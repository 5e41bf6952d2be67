// zelmora-tag: the tagging run without the window, for scripts and batch work.
#include "fileio/file.h"
#include "fileio/paths.h"
#include "fileio/replacement.h"
#include "processing/hashmapper.h"
#include "processing/run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum exit_code { ok = 0, usage_error = 2, log_error = 3, output_error = 4 };

const char usage[] =
    "Usage: zelmora-tag [--table FILE] LOG...\n"
    "Writes a copy of each ADIF log (my.adi gives my_RDA.adi) in which every contact\n"
    "with a station of the district table carries STATE and CNTY fields behind CALL.\n"
    "\n"
    "  --table FILE  the district table (default: rda.txt beside this program)\n"
    "  -h, --help    show this text\n"
    "\n"
    "Exit status: 0 when every log was tagged, 2 for bad usage, 3 when a log could\n"
    "not be opened or read, 4 when an output could not be written; with several\n"
    "failed logs, the status of the first failure.\n";

// A bar on standard error for logs large enough to wait for.
class progress_bar {
public:
    explicit progress_bar(const std::string& name) : name(name) {}
    void begin(std::int64_t length) {
        total = length;
        shown = isatty(STDERR_FILENO) && length >= (16 << 20);
    }
    void advance(std::int64_t done) {
        if (!shown || total <= 0)
            return;
        int percent = static_cast<int>(done * 100 / total);
        if (percent == last)
            return;
        last = percent;
        std::string bar(static_cast<std::size_t>(percent / 4), '#');
        bar.resize(25, ' ');
        std::fprintf(stderr, "\r%s [%s] %3d%%", name.c_str(), bar.c_str(), percent);
        std::fflush(stderr);
    }
    ~progress_bar() {
        if (shown && last >= 0)
            std::fprintf(stderr, "\r\033[K");
    }

private:
    std::string name;
    std::int64_t total = 0;
    bool shown = false;
    int last = -1;
};

int tag_one(const std::string& log, const processing::hashmapper& table) {
    processing::run_result r;
    {
        progress_bar bar(log);
        processing::progress hooks;
        hooks.begin = [&](std::int64_t n) { bar.begin(n); };
        hooks.advance = [&](std::int64_t n) { bar.advance(n); };
        r = processing::tag_log(log, &table, hooks);
    }
    switch (r.status) {
    case processing::run_status::done:
        std::printf("%s: %llu CALL fields examined, %llu contacts tagged, %d.%03d s\n",
                    r.output.c_str(), static_cast<unsigned long long>(r.examined),
                    static_cast<unsigned long long>(r.tagged), r.seconds, r.milliseconds);
        return ok;
    case processing::run_status::input_unopenable:
        std::fprintf(stderr, "zelmora-tag: cannot open %s: %s\n", log.c_str(),
                     fileio::error_text(r.error).c_str());
        return log_error;
    case processing::run_status::input_unreadable:
        std::fprintf(stderr, "zelmora-tag: cannot read %s: %s\n", log.c_str(),
                     fileio::error_text(r.error).c_str());
        return log_error;
    case processing::run_status::output_unwritable:
    case processing::run_status::stopped:
        break;
    }
    std::fprintf(stderr, "zelmora-tag: cannot write %s: %s\n", r.output.c_str(),
                 fileio::error_text(r.error).c_str());
    return output_error;
}

// A standard descriptor that is closed is taken by /dev/null opened for
// reading, so that no file the program opens lands on it and a report to a
// closed stream fails as it should.
void hold_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            int held = ::open("/dev/null", O_RDONLY);
            if (held >= 0 && held != fd)
                ::close(held);
        }
}

// Whether writing `output` would replace the log `log`: the same name once
// made absolute, or the file at that name (a link there is replaced, not
// followed) is the file the log's name leads to.
bool replaces_log(const std::string& output, const std::string& log) {
    std::error_code ec;
    if (std::filesystem::absolute(output, ec).lexically_normal() ==
        std::filesystem::absolute(log, ec).lexically_normal())
        return true;
    auto existing = fileio::id_of_name(output);
    return existing && existing == fileio::id_of_target(log);
}

// Refuses, before anything is written, every log whose output is one of the
// logs given: writing it would replace a log that is still to be read (or
// was just read). Returns the logs that may go on; `status` is set when one
// was refused.
std::vector<std::string> logs_without_clashes(const std::vector<std::string>& logs, int& status) {
    std::vector<std::string> kept;
    for (const std::string& log : logs) {
        const std::string output = processing::output_name(log);
        const std::string* clash = nullptr;
        for (const std::string& other : logs)
            if (!clash && replaces_log(output, other))
                clash = &other;
        if (!clash) {
            kept.push_back(log);
            continue;
        }
        if (clash == &log)
            std::fprintf(stderr, "zelmora-tag: refusing %s: its output %s is the log itself\n",
                         log.c_str(), output.c_str());
        else
            std::fprintf(stderr,
                         "zelmora-tag: refusing %s: its output %s is the log %s, also given\n",
                         log.c_str(), output.c_str(), clash->c_str());
        if (status == ok)
            status = output_error;
    }
    return kept;
}

// The report must reach its reader: a standard stream that failed makes the
// exit status 1 unless a log failed already.
int finish_report(int status) {
    const bool out_failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    const bool err_failed = std::fflush(stderr) != 0 || std::ferror(stderr);
    if (out_failed)
        std::fprintf(stderr, "zelmora-tag: cannot write the report: %s\n", std::strerror(errno));
    return (out_failed || err_failed) && status == ok ? 1 : status;
}

} // namespace

int main(int argc, char** argv) {
    hold_standard_descriptors();
    fileio::remove_temp_files_on_signals();
    std::string table_path;
    std::vector<std::string> logs;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            std::fputs(usage, stdout);
            return finish_report(ok);
        } else if (options && arg == "--table") {
            if (++i == argc) {
                std::fputs("zelmora-tag: --table needs a file name\n", stderr);
                return usage_error;
            }
            table_path = argv[i];
        } else if (options && arg.rfind("--table=", 0) == 0) {
            table_path = arg.substr(8);
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "zelmora-tag: unknown option %s\n%s", arg.c_str(), usage);
            return usage_error;
        } else {
            logs.push_back(arg);
        }
    }
    if (logs.empty()) {
        std::fputs(usage, stderr);
        return usage_error;
    }
    if (table_path.empty())
        table_path = fileio::executable_folder() + "rda.txt";

    processing::hashmapper table(table_path);
    if (table.size() == 0)
        std::fprintf(stderr,
                     "zelmora-tag: warning: the district table %s is missing or empty; "
                     "nothing will be tagged\n",
                     table_path.c_str());

    int status = ok;
    for (const std::string& log : logs_without_clashes(logs, status)) {
        int result = tag_one(log, table);
        if (status == ok)
            status = result;
    }
    return finish_report(status);
}
