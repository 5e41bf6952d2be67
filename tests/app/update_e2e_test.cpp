// SPDX-License-Identifier: GPL-3.0-or-later
// The update command end to end against a real web server: nginx, started
// as a child process on a free loopback port and stopped with the test.
#include "gui_support.h"

#include "processing/hashmapper.h"
#include "settings/config.h"

#include <QProgressBar>
#include <QPushButton>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

// POSIX leaves this declaration to the program. It is handed to posix_spawn() so that nginx
// inherits the environment of the test.
extern char** environ;

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

namespace {

[[maybe_unused]] testing::Environment* const qt =
    testing::AddGlobalTestEnvironment(new guitest::QtEnvironment("update_e2e_test"));

const fs::path data = fs::path(ZELMORA_TEST_DATA) / "app" / "update";
// An absolute path, because posix_spawn() does not search PATH.
const char* const nginxBinary = "/usr/sbin/nginx";

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // Stays 0 if a call below fails; launch() takes 0 as no port and returns without starting
    // anything.
    std::uint16_t port = 0;
    // The address still has port 0 here, which asks the kernel to pick a free one. getsockname()
    // then writes the chosen number into the same structure, in network byte order.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

bool accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    // A connection that succeeds shows that something listens on the port, not that it is nginx;
    // launch() therefore looks first whether its child has ended.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// nginx in one foreground process serving the folder `root`/www, with every
// file it writes inside `root`. Stopped and reaped by the destructor.
class Nginx {
public:
    explicit Nginx(const fs::path& root) : root(root) {
        fs::create_directories(root / "www");
        fs::create_directories(root / "temp");
        // Another process may take the port between the probe and the bind.
        for (int attempt = 0; attempt < 5 && pid < 0; ++attempt)
            launch(freePort());
    }
    ~Nginx() { stop(); }
    // Two copies would hold the same pid, and both destructors would signal and reap it.
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    bool running() const { return pid > 0; }
    // Meaningful once running() is true: until a launch succeeds, the port is 0.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/rda.txt"; }
    fs::path www() const { return root / "www"; }
    // Why it did not start: the last error log.
    std::string failure() const {
        return testsupport::exists((root / "error.log").string())
                   ? read_file((root / "error.log").string())
                   : std::string("no error log");
    }

private:
    fs::path root;
    pid_t pid = -1;
    std::uint16_t port = 0;

    // Tries one port. On success pid and port are set together; otherwise pid is -1 on return,
    // which lets the constructor try another port.
    void launch(std::uint16_t candidate) {
        if (candidate == 0)
            return;
        const std::string r = root.string();
        const std::string temp = r + "/temp";
        // Without daemon and master process the spawned child is the server itself, so its pid is
        // the one to signal and to reap. The temporary paths are named because their defaults lie
        // outside the test's folder.
        write_file(r + "/nginx.conf", "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                                      "error_log " +
                                          r + "/error.log;\npid " + r +
                                          "/nginx.pid;\n"
                                          "events { worker_connections 16; }\n"
                                          "http {\n  access_log off;\n"
                                          "  client_body_temp_path " +
                                          temp +
                                          "/body;\n"
                                          "  proxy_temp_path " +
                                          temp +
                                          "/proxy;\n"
                                          "  fastcgi_temp_path " +
                                          temp +
                                          "/fastcgi;\n"
                                          "  uwsgi_temp_path " +
                                          temp +
                                          "/uwsgi;\n"
                                          "  scgi_temp_path " +
                                          temp +
                                          "/scgi;\n"
                                          "  server {\n    listen 127.0.0.1:" +
                                          std::to_string(candidate) +
                                          ";\n"
                                          "    root " +
                                          r + "/www;\n  }\n}\n");
        const std::string conf = r + "/nginx.conf";
        const std::string prefix = r + "/";
        const std::string log = r + "/error.log";
        const std::string output = r + "/output.log";
        // Clears the log of the attempt before, so that failure() tells about the last one. A file
        // that is not there is no error.
        fs::remove(log);
        // These pointers lead into the strings above, which must live until posix_spawn() has
        // returned. The option -e names the error log for the time before the configuration is
        // read.
        char* argv[] = {const_cast<char*>(nginxBinary),    const_cast<char*>("-p"),
                        const_cast<char*>(prefix.c_str()), const_cast<char*>("-e"),
                        const_cast<char*>(log.c_str()),    const_cast<char*>("-c"),
                        const_cast<char*>(conf.c_str()),   nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        // The actions run in the order they were added, so standard error follows standard output
        // into the log file and not to the terminal.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t child = -1;
        // The error number comes back as the result, 0 meaning that the child was started; errno
        // is not used.
        const int spawned = posix_spawn(&child, nginxBinary, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return;
        // Up to 500 rounds with a pause of 10 ms, so about five seconds for the server to come up.
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child)
                return; // it gave up, most likely on the port
            if (accepts(candidate)) {
                pid = child;
                port = candidate;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The child lives but took no connection in time. stop() works on the member, so the pid
        // is stored first; stop() ends the child and sets pid back to -1.
        pid = child;
        stop();
    }

    void stop() {
        // Makes a second call harmless. It also matters for the value -1, with which kill() would
        // signal every process the user may signal.
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        // About three seconds to end on SIGTERM before SIGKILL follows. The successful waitpid()
        // also reaps the child, so no zombie is left.
        for (int i = 0; i < 300; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

class UpdateE2E : public guitest::WindowTest {
protected:
    void SetUp() override { WindowTest::SetUp(); }
    void TearDown() override { WindowTest::TearDown(); }

    // The answers are queued in the order in which the boxes will appear, before the click that
    // shows them.
    static void click(std::initializer_list<shell::box_answer> answers, QPushButton* button) {
        for (shell::box_answer answer : answers)
            Dialogs::setNextAnswer(answer);
        button->click();
    }

    static void expectTexts(std::initializer_list<const char*> texts) {
        // Also guards the index below: with fewer boxes than texts the loop would read past the
        // end of the list.
        ASSERT_EQ(Dialogs::shown().size(), texts.size());
        std::size_t i = 0;
        for (const char* text : texts)
            EXPECT_EQ(Dialogs::shown()[i++].text.section(QStringLiteral("\r\n"), 0, 0),
                      QString::fromUtf8(text));
    }
};

TEST_F(UpdateE2E, nginx_newCopy_checkedDownloadedReloadedThenNotRequired) {
    ASSERT_TRUE(fs::exists(nginxBinary))
        << nginxBinary << " is missing: install the package nginx-light";
    const std::string program = file("program");
    fs::create_directory(program);
    // The program gets a folder of its own below the temporary one, next to nginx's folder, so the
    // two do not mix files.
    env.files = settings::portable_locations(program);
    Nginx nginx(temp.path() / "nginx");
    ASSERT_TRUE(nginx.running()) << "nginx did not start:\n" << nginx.failure();
    // The port is known once nginx runs, and start() hands env to the window, so the address is
    // set between the two.
    env.database_url = nginx.url();

    const std::string served = read_file((data / "served.txt").string());
    const std::string published = (nginx.www() / "rda.txt").string();
    write_file(published, served);
    // Published at noon on 10 May 2024, UTC.
    const timespec modified[2] = {{1715342400, 0}, {1715342400, 0}};
    // Sets access and modification time alike. nginx sends the latter as Last-Modified, which
    // makes the expected day independent of when the test runs.
    ASSERT_EQ(::utimensat(AT_FDCWD, published.c_str(), modified, 0), 0);
    const std::int32_t day = settings::day_number(settings::ole_datetime(2024, 5, 10, 12, 0, 0));

    fs::copy_file(data / "rda.txt", program + "/rda.txt");
    write_file(program + "/Config.ini", "[General]\r\nLanguage=1\r\n");
    start();
    ASSERT_NE(Mapper->find("RA3OLD"), nullptr);

    click({shell::box_answer::yes, shell::box_answer::ok, shell::box_answer::ok}, form->UpdateBtn);
    expectTexts({"A new database is available! Download the update?", "File has been downloaded!",
                 "The district table was updated."});
    // The text consists of the first line, a blank line and the counts. Split at the line ends
    // these are sections 0, 1 and 2.
    EXPECT_EQ(Dialogs::shown()[2].text.section(QStringLiteral("\r\n"), 2),
              QStringLiteral("Entries before: 2, now: 3."));
    EXPECT_EQ(read_file(program + "/rda.txt"), read_file((data / "saved.txt").string()));
    ASSERT_NE(Mapper, nullptr);
    ASSERT_NE(Mapper->find("RK3NEW"), nullptr);
    EXPECT_EQ(*Mapper->find("RK3NEW"), "MO-05");
    // The old entry is gone: the download replaces the table and is not merged into it.
    EXPECT_EQ(Mapper->find("RA3OLD"), nullptr);
    // The size kept is that of the file as served, which the saved table need not share.
    EXPECT_EQ(StoredSize, static_cast<std::int32_t>(served.size()));
    EXPECT_EQ(StoredDate, day);
    const settings::stored_values stored = settings::read_config(program + "/Config.ini");
    EXPECT_EQ(stored.size, static_cast<std::int32_t>(served.size()));
    EXPECT_EQ(stored.date, day);
    EXPECT_EQ(form->ProgressBar->value(), 0);

    // A tagging run uses the new table at once.
    write_file(program + "/log.adi", "<CALL:6>RK3NEW <EOR>\r\n");
    Dialogs::setNextFileName(QString::fromStdString(program + "/log.adi"));
    form->Open1Btn->click();
    // Comes after the click that used the queued file name, and empties the record of boxes before
    // the run.
    Dialogs::reset();
    click({shell::box_answer::ok}, form->StartBtn);
    // The district MO-05 gives both fields: STATE takes the two letters before the hyphen, CNTY
    // the whole five characters.
    EXPECT_EQ(read_file(program + "/log_RDA.adi"),
              "<CALL:6>RK3NEW <STATE:2>MO <CNTY:5>MO-05 <EOR>\r\n");

    Dialogs::reset();
    click({shell::box_answer::ok}, form->UpdateBtn);
    // Nothing changed on the server since the download, so its size and day match the stored ones
    // and no download is offered.
    expectTexts({"Update is not required!"});

    fs::remove(published);
    Dialogs::reset();
    click({shell::box_answer::ok}, form->UpdateBtn);
    expectTexts({"Can't connect to server or file does't exists!"});
    EXPECT_TRUE(
        Dialogs::shown()[0].text.endsWith(QStringLiteral(": the file is not on the server (404)")))
        << Dialogs::shown()[0].text.toStdString();
    // The failed request must leave the table of the earlier download untouched.
    EXPECT_EQ(read_file(program + "/rda.txt"), read_file((data / "saved.txt").string()));
}

} // namespace
