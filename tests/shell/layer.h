// SPDX-License-Identifier: GPL-3.0-or-later
// The application layer's test fixture: a layer over a temporary program
// folder, a recording fake port and a scripted transport for the update's
// two requests. Plain C++ and GoogleTest.
#pragma once

#include "fake_port.h"

#include "shell/application.h"

#include "support/tempdir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {

inline const std::filesystem::path data = std::filesystem::path(ZELMORA_TEST_DATA) / "app";

inline const char* const served = "UA9XYZ=NS-13\nRK3NEW=MO-05\n";

// Plays the update's two requests; `during` runs in the middle of each, as
// the client's idle calls would.
struct scripted_transport : update::transport {
    bool head_fails = false;
    bool get_fails = false;
    // How a failing HEAD fails.
    http::failure head_failure = http::failure::other;
    long long head_code = 0;
    http::head_reply reply{26, 1796167800};
    std::string body = served;
    std::vector<std::string> requests;
    shell::application* app = nullptr;

    void idle() {
        if (app && !app->request_idle())
            throw http::cancelled();
    }
    http::head_reply head(const std::string& url) override {
        requests.push_back("HEAD " + url);
        idle();
        if (head_fails)
            throw http::error("no route to host", head_failure, head_code);
        return reply;
    }
    void get(const std::string& url, std::string& out, const http::work_events& events,
             std::size_t) override {
        requests.push_back("GET " + url);
        if (events.begin)
            events.begin(http::work_mode::read, static_cast<std::int32_t>(body.size()));
        idle();
        if (get_fails)
            throw http::error("500");
        if (events.work)
            events.work(http::work_mode::read, static_cast<std::int32_t>(body.size()));
        out += body;
        if (events.end)
            events.end(http::work_mode::read);
    }
};

class Layer : public testing::Test {
protected:
    testsupport::tempdir temp;
    shelltest::fake_port port;
    scripted_transport* net = nullptr;
    std::unique_ptr<shell::application> app;

    // Changes the layer's environment before start() hands it over.
    std::function<void(shell::environment&)> adjust;

    std::string file(const std::string& name) const { return temp.file(name); }
    void withTable() { std::filesystem::copy_file(data / "rda.txt", file("rda.txt")); }
    void withConfig(const std::string& text) { testsupport::write_file(file("Config.ini"), text); }
    void withLog() { std::filesystem::copy_file(data / "log.adi", file("log.adi")); }

    void start() {
        auto env = shell::environment::in_folder(temp.folder());
        env.database_url = "http://publisher.example/rda.txt";
        if (adjust)
            adjust(env);
        auto transport = std::make_unique<scripted_transport>();
        net = transport.get();
        app = std::make_unique<shell::application>(port, env, std::move(transport));
        net->app = app.get();
        app->show();
    }

    void TearDown() override {
        if (app) {
            EXPECT_TRUE(app->close_requested());
            EXPECT_EQ(Mapper, nullptr);
        }
        app.reset();
        LangIndex = 0;
        StoredSize = 0;
        StoredDate = 0;
    }

    // The box texts, first lines only, in order.
    std::vector<std::string> firstLines() const {
        std::vector<std::string> lines;
        for (const auto& b : port.boxes)
            lines.push_back(b.text.substr(0, b.text.find("\r\n")));
        return lines;
    }
};

} // namespace shelltest
