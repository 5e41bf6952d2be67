// SPDX-License-Identifier: GPL-3.0-or-later
// Times a tagging run started from the window (offscreen) beside the same run
// through processing::tag_log alone, as the command-line tagger does it, on a
// generated log of about 200 MB with half its contacts in a 100,000-entry table.
// Usage: zelmora_gui_bench [megabytes] [folder]
#include "dialogs.h"
#include "mainform.h"

#include "processing/hashmapper.h"
#include "processing/run.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int tableEntries = 100000;
constexpr int rounds = 3;

std::string callsign(const char* prefix, int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%05d", prefix, number);
    return text;
}

void writeTable(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < tableEntries; ++i) {
        char value[8];
        std::snprintf(value, sizeof value, "%c%c-%02d", 'A' + i % 26, 'A' + i / 26 % 26, i % 100);
        out << callsign("RA", i) << '=' << value << "\r\n";
    }
}

// Half the contacts are in the table (RA.....), half are not (UB.....).
void writeLog(const fs::path& path, std::uint64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << "Generated benchmark log\r\n<ADIF_VER:5>3.1.0 <EOH>\r\n";
    std::string record;
    std::uint64_t written = 0;
    unsigned seed = 12345;
    for (std::uint64_t n = 0; written < bytes; ++n) {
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

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    const bool ownFolder = argc <= 2;
    fs::path folder =
        ownFolder ? fs::temp_directory_path() / "zelmora-gui-bench" : fs::path(argv[2]);
    fs::create_directories(folder);
    const fs::path table = folder / "rda.txt";
    const fs::path log = folder / "bench.adi";
    writeTable(table);
    writeLog(log, megabytes * 1000 * 1000);
    const std::string output = processing::output_name(log.string());

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    processing::hashmapper direct(table.string());
    processing::tag_log(log.string(), &direct, {}); // brings the log into the page cache
    double directBest = 1e300;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const processing::run_result result = processing::tag_log(log.string(), &direct, {});
        directBest = std::min(directBest, seconds(timer));
        if (result.status != processing::run_status::done) {
            std::fprintf(stderr, "direct run failed\n");
            return 1;
        }
    }
    const std::uint64_t directSize = fs::file_size(output);

    double guiBest = 1e300;
    {
        TMainForm window(shell::environment::in_folder(folder.string()));
        MainForm = &window;
        window.show();
        QApplication::processEvents();
        Dialogs::setNextFileName(QString::fromStdString(log.string()));
        window.Open1Btn->click();
        for (int i = 0; i < rounds; ++i) {
            Dialogs::reset();
            Dialogs::setRecording(true);
            Dialogs::setNextAnswer(shell::box_answer::ok);
            QElapsedTimer timer;
            timer.start();
            window.StartBtn->click();
            guiBest = std::min(guiBest, seconds(timer));
            if (Dialogs::shown().size() != 1 || fs::file_size(output) != directSize) {
                std::fprintf(stderr, "window run failed\n");
                return 1;
            }
        }
        window.close();
    }

    const double mb = static_cast<double>(fs::file_size(log)) / 1e6;
    std::printf("log: %.1f MB, table: %d entries, best of %d runs\n", mb, tableEntries, rounds);
    std::printf("processing::tag_log: %8.3f s  %7.1f MB/s\n", directBest, mb / directBest);
    std::printf("window Start run:    %8.3f s  %7.1f MB/s\n", guiBest, mb / guiBest);
    std::printf("ratio window/direct: %8.3f (goal: at most 1.2)\n", guiBest / directBest);

    fs::remove(output);
    if (ownFolder)
        fs::remove_all(folder);
    else {
        fs::remove(log);
        fs::remove(table);
    }
    return 0;
}
