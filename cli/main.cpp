// zelmora-tag: the tagging run without the window, for scripts and batch work.
#include "processing/atomicfile.h"
#include "processing/hashmapper.h"
#include "processing/run.h"
#include "settings/locations.h"

#include <cstdio>
#include <cstring>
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
    "  --table FILE  the district table (default: rda.txt, where Files: below says)\n"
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
                     std::strerror(r.error));
        return log_error;
    case processing::run_status::input_unreadable:
        std::fprintf(stderr, "zelmora-tag: cannot read %s: %s\n", log.c_str(),
                     std::strerror(r.error));
        return log_error;
    case processing::run_status::output_unwritable:
    case processing::run_status::stopped:
        break;
    }
    std::fprintf(stderr, "zelmora-tag: cannot write %s: %s\n", r.output.c_str(),
                 std::strerror(r.error));
    return output_error;
}

} // namespace

int main(int argc, char** argv) {
    std::string table_path;
    std::vector<std::string> logs;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            std::fputs(usage, stdout);
            std::fputs(("\n" + settings::describe(settings::program_locations())).c_str(), stdout);
            return ok;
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
        table_path = settings::program_locations().table;

    processing::hashmapper table(table_path);
    if (table.size() == 0)
        std::fprintf(stderr,
                     "zelmora-tag: warning: the district table %s is missing or empty; "
                     "nothing will be tagged\n",
                     table_path.c_str());

    int status = ok;
    for (const std::string& log : logs) {
        int result = tag_one(log, table);
        if (status == ok)
            status = result;
    }
    return status;
}
