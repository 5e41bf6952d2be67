// SPDX-License-Identifier: GPL-3.0-or-later
// Times a tagging run started from the window (offscreen) beside the same run
// by the zelmora-tag program and by processing::tag_log in this process, in
// alternating rounds, on a generated log of about 200 MB with half its
// contacts in a 100,000-entry table. Prints the medians and their ratios.
// Usage: zelmora_gui_bench [--megabytes N] [--folder DIR] [--rounds N]
//                          [--tag ZELMORA-TAG]
// (the older zelmora_gui_bench [megabytes] [folder] still works).
#include "bench/districts.h"
#include "dialogs.h"
#include "mainform.h"

#include "processing/hashmapper.h"
#include "processing/run.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Call numbers run from 0 to 99999, so five digits hold each one. A larger count would give
// eight-character calls, which the fixed CALL:7 length in writeLog would no longer match.
constexpr int tableEntries = 100000;

// Pads the number with zeros to five digits: "RA" and 42 give RA00042, seven characters with a
// two-letter prefix.
std::string callsign(const char* prefix, int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%05d", prefix, number);
    return text;
}

// Writes one call=district line for each number, RA00000 to RA99999, so whatever number writeLog
// draws, its RA call has an entry. Binary mode keeps the written CRLF as it is on every platform.
void writeTable(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < tableEntries; ++i) {
        out << callsign("RA", i) << '=' << bench::current_district(static_cast<unsigned>(i))
            << "\r\n";
    }
}

// Half the contacts are in the table (RA.....), half are not (UB.....).
void writeLog(const fs::path& path, std::uint64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << "Generated benchmark log\r\n<ADIF_VER:5>3.1.0 <EOH>\r\n";
    std::string record;
    // Counts the records only, not the header, and the loop tests it before each record, so the
    // last record may run past the requested size.
    std::uint64_t written = 0;
    unsigned seed = 12345;
    for (std::uint64_t n = 0; written < bytes; ++n) {
        // The fixed start value makes every run produce the same log. Unsigned arithmetic wraps by
        // definition, and the shift drops the low bits, which repeat quickly in such a generator.
        // The first step gives 3554416254; shifted by 8 that is 13884438, so the first contact is
        // RA84438.
        seed = seed * 1103515245u + 12345u;
        const int number = static_cast<int>((seed >> 8) % tableEntries);
        record = "<CALL:7>" + callsign(n % 2 ? "UB" : "RA", number) +
                 " <QSO_DATE:8>20240101 <TIME_ON:4>1200 <BAND:3>20M <MODE:2>CW"
                 " <RST_SENT:3>599 <RST_RCVD:3>579 <EOR>\r\n";
        out << record;
        written += record.size();
    }
}

double seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Takes its vector by value, so sorting leaves the caller's round order intact, which medianRatio
// needs for its pairing. An even count averages the middle two: 1, 2, 3 and 10 give 2.5. No values
// give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of the per-round ratios: steadier on a busy machine than the
// ratio of the medians.
double medianRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    // Index i must mean the same round in both vectors; entries without a partner are left out.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        ratios.push_back(a[i] / b[i]);
    return median(ratios);
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t megabytes = 200;
    int rounds = 5;
    fs::path folder;
    QString tag;
    int first = 1;
    if (argc > 1 && argv[1][0] != '-') {
        megabytes = std::strtoull(argv[1], nullptr, 10);
        if (argc > 2)
            folder = argv[2];
        // The positional form takes no options, so this keeps the loop below from running.
        first = argc;
    }
    // Options are read in pairs: an unknown one is skipped together with its value, and a last one
    // without a value is ignored.
    for (int i = first; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--megabytes")
            megabytes = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--folder")
            folder = argv[i + 1];
        else if (option == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--tag")
            tag = QString::fromLocal8Bit(argv[i + 1]);
    }
    // Remembered for the end: only a folder chosen here is removed whole, while one given by the
    // caller loses just the files made in it.
    const bool ownFolder = folder.empty();
    if (ownFolder)
        folder = fs::temp_directory_path() / "zelmora-gui-bench";
    fs::create_directories(folder);
    const fs::path table = folder / "rda.txt";
    const fs::path log = folder / "bench.adi";
    writeTable(table);
    writeLog(log, megabytes * 1000 * 1000);
    const std::string output = processing::output_name(log.string());

    // Must come before QApplication is constructed, since that is when Qt picks its platform. A
    // value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    processing::hashmapper direct(table.string());
    processing::tag_log(log.string(), &direct, {}); // brings the log into the page cache
    // The size every window run's copy has to match below.
    const std::uint64_t directSize = fs::file_size(output);

    TMainForm window(shell::environment::in_folder(folder.string()));
    MainForm = &window;
    window.show();
    QApplication::processEvents();
    Dialogs::setNextFileName(QString::fromStdString(log.string()));
    window.Open1Btn->click();

    // Each round adds one value to each series in use, so equal indexes belong to the same round.
    // Without --tag, program stays empty and its lines are not printed.
    std::vector<double> inProcess, program, windowRun;
    for (int i = 0; i < rounds; ++i) {
        {
            QElapsedTimer timer;
            timer.start();
            const processing::run_result result = processing::tag_log(log.string(), &direct, {});
            inProcess.push_back(seconds(timer));
            if (result.status != processing::run_status::done) {
                std::fprintf(stderr, "direct run failed\n");
                return 1;
            }
        }
        if (!tag.isEmpty()) {
            QProcess run;
            run.setStandardOutputFile(QProcess::nullDevice());
            QElapsedTimer timer;
            timer.start();
            run.start(tag, {QStringLiteral("--table"), QString::fromStdString(table.string()),
                            QString::fromStdString(log.string())});
            // Waits without a time limit; the figure therefore includes starting and ending the
            // process, not just the tagging.
            const bool ended = run.waitForFinished(-1);
            program.push_back(seconds(timer));
            if (!ended || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
                std::fprintf(stderr, "zelmora-tag run failed\n");
                return 1;
            }
        }
        {
            Dialogs::reset();
            Dialogs::setRecording(true);
            Dialogs::setNextAnswer(shell::box_answer::ok);
            // The copy of the run before goes first: a run that refused or
            // failed leaves no copy behind and is not timed as a success.
            fs::remove(output);
            QElapsedTimer timer;
            timer.start();
            // The timer is read as soon as click() returns, so the figure covers the run only as
            // long as the run finishes inside the click.
            window.StartBtn->click();
            windowRun.push_back(seconds(timer));
            std::error_code error;
            // The error_code overload reports a missing copy as an error instead of throwing, so
            // the check below can name the reason.
            const std::uintmax_t size = fs::file_size(output, error);
            // A run counts only if it showed exactly one box and left a copy as large as the
            // direct run's.
            if (Dialogs::shown().size() != 1 || error || size != directSize) {
                std::fprintf(stderr, "window run failed: %zu boxes, %s\n", Dialogs::shown().size(),
                             error ? "no copy" : "a copy of another size");
                return 1;
            }
        }
    }
    window.close();

    const double mb = static_cast<double>(fs::file_size(log)) / 1e6;
    std::printf("log: %.1f MB, table: %d entries, medians of %d alternating rounds\n", mb,
                tableEntries, rounds);
    std::printf("processing::tag_log: %8.3f s  %7.1f MB/s\n", median(inProcess),
                mb / median(inProcess));
    if (!program.empty())
        std::printf("zelmora-tag:         %8.3f s  %7.1f MB/s\n", median(program),
                    mb / median(program));
    std::printf("window Start run:    %8.3f s  %7.1f MB/s\n", median(windowRun),
                mb / median(windowRun));
    std::printf("window / tag_log in this process: %.3f\n", medianRatio(windowRun, inProcess));
    // The window scenario in bench/core/scenarios.cpp looks for this label at the start of a line
    // and reads the number behind it, so both must change together.
    if (!program.empty())
        std::printf("window / zelmora-tag: %.3f\n", medianRatio(windowRun, program));

    fs::remove(output);
    if (ownFolder)
        fs::remove_all(folder);
    else {
        fs::remove(log);
        fs::remove(table);
    }
    return 0;
}
