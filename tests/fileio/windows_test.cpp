// SPDX-License-Identifier: GPL-3.0-or-later
// The file library's Windows rules: reserved device names, other programs'
// sharing modes, names that differ in letter case only, long and non-ASCII
// names, an old output held open by another program (through the move
// seam), the unshared temporary file, the sweep of leftovers, the console's
// events (through the handler seam) and the session's end. Windows
// only; run under Wine.
#include "fileio/clash.h"
#include "fileio/console_seam.h"
#include "fileio/file.h"
#include "fileio/move_seam.h"
#include "fileio/paths.h"
#include "fileio/replacement.h"
#include "support/tempdir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

std::wstring wide(const std::string& utf8) {
    std::wstring out(utf8.size() + 1, L'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// A handle another program would hold: `share` says what it lets others do.
class held_file {
public:
    held_file(const std::string& path, DWORD access, DWORD share)
        : handle(::CreateFileW(wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~held_file() {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
    held_file(const held_file&) = delete;
    held_file& operator=(const held_file&) = delete;
    bool ok() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};

struct OpenCase {
    const char* name;
    std::string file; // made as a regular file first when `make`
    bool make;
    int expected_error; // 0: opens
};
void PrintTo(const OpenCase& c, std::ostream* out) {
    *out << c.name;
}

// CON, NUL, COM1 ... reach a device in every folder, with any extension and
// in any letter case; a name that only begins like one is a file.
const OpenCase open_cases[] = {
    {"regularFile", "log.adi", true, 0},
    {"missing", "none.adi", false, ENOENT},
    {"nul", "NUL", false, fileio::not_regular_file},
    {"nulWithExtension", "nul.adi", false, fileio::not_regular_file},
    {"conLowerCase", "con", false, fileio::not_regular_file},
    {"com1WithExtension", "COM1.txt", false, fileio::not_regular_file},
    {"lpt9", "Lpt9.log", false, fileio::not_regular_file},
    {"auxBlankBeforeDot", "aux .adi", false, fileio::not_regular_file},
    {"comSuperscriptTwo", "COM\xC2\xB2.adi", false, fileio::not_regular_file},
    {"com10IsAFile", "COM10.adi", true, 0},
    {"nullIsAFile", "nullog.adi", true, 0},
};

class OpenRegular : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenRegular, onlyRegularFileOpens_reservedNamesRefused) {
    tempdir dir;
    const OpenCase& c = GetParam();
    const std::string name = dir.file(c.file);
    if (c.make)
        write_file(name, "<CALL:6>UA9XYZ <EOR>\n");
    for (fileio::open_mode mode : {fileio::open_mode::read, fileio::open_mode::write}) {
        int error = 0;
        fileio::native_file file = fileio::open_regular(name, mode, error);
        EXPECT_EQ(file.valid(), c.expected_error == 0) << fileio::error_text(error);
        if (c.expected_error != 0) {
            EXPECT_EQ(error, c.expected_error) << fileio::error_text(error);
        }
        fileio::close_file(file);
    }
    fileio::input in(name);
    EXPECT_EQ(in.error(), c.expected_error);
}

INSTANTIATE_TEST_SUITE_P(Table, OpenRegular, ::testing::ValuesIn(open_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenRegular, folder_isRefused) {
    tempdir dir;
    fileio::input in(dir.path().string());
    EXPECT_EQ(in.error(), fileio::not_regular_file);
    EXPECT_EQ(fileio::kind_of(dir.path().string()), fileio::file_kind::folder);
    EXPECT_EQ(fileio::kind_of(std::string("NUL")), fileio::file_kind::device);
}

// A logger that keeps its log open for writing (and lets others read) does
// not stop a run; one that shares nothing gives "can't open".
TEST(Sharing, logHeldByLogger_readWhenSharingAllows) {
    tempdir dir;
    write_file(dir.file("log.adi"), "0123456789");
    {
        held_file logger(dir.file("log.adi"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(logger.ok());
        fileio::input in(dir.file("log.adi"));
        ASSERT_TRUE(in.is_open()) << fileio::error_text(in.error());
        char bytes[16];
        EXPECT_EQ(in.read(bytes, sizeof bytes), 10);
    }
    {
        held_file locked(dir.file("log.adi"), GENERIC_READ | GENERIC_WRITE, 0);
        ASSERT_TRUE(locked.ok());
        fileio::input in(dir.file("log.adi"));
        EXPECT_FALSE(in.is_open());
        EXPECT_EQ(in.error(), fileio::in_use);
        std::string out;
        EXPECT_EQ(fileio::read_whole_file(dir.file("log.adi"), 100, out),
                  fileio::read_status::failed);
    }
}

// Names that differ only in letter case are one file: A.ADI's output is the
// log a_rda.adi.
TEST(Names, differingInCaseOnly_areTheSameFile) {
    tempdir dir;
    write_file(dir.file("a_rda.adi"), "log");
    const auto upper = fileio::id_of_target(dir.file("A_RDA.ADI"));
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(upper, fileio::id_of_target(dir.file("a_rda.adi")));
    EXPECT_EQ(fileio::id_of_name(dir.file("A_rda.Adi")), upper);
}

// Names of one folder compared as Windows compares them: in any letter case,
// Cyrillic too, but letter by letter (no ß for SS), and a name that is no
// UTF-8 is no file's name, so two such names are never one.
struct SameNameCase {
    const char* name;
    const char* a;
    const char* b;
    bool same;
};
void PrintTo(const SameNameCase& c, std::ostream* out) {
    *out << c.name;
}

const SameNameCase same_names[] = {
    {"asIs", "a_RDA.adi", "a_RDA.adi", true},
    {"otherCase", "A_RDA.ADI", "a_rda.adi", true},
    {"cyrillicOtherCase", "Журнал_RDA.adi", "жУРНАЛ_rda.ADI", true},
    {"otherName", "a_rda.adi", "a_rdb.adi", false},
    {"sharpS", "straße.adi", "STRASSE.adi", false},
    {"noUtf8", "\xff.adi", "\xfe.adi", false},
};

class SameName : public ::testing::TestWithParam<SameNameCase> {};

TEST_P(SameName, namesInOneFolder_comparedAsWindowsDoes) {
    const SameNameCase& c = GetParam();
    EXPECT_EQ(fileio::same_name_in_folder(c.a, c.b), c.same);
    EXPECT_EQ(fileio::same_name_in_folder(c.b, c.a), c.same);
}

INSTANTIATE_TEST_SUITE_P(Table, SameName, ::testing::ValuesIn(same_names),
                         [](const auto& info) { return std::string(info.param.name); });

// The clash check sees A.ADI's output A_RDA.ADI as the log a_rda.adi before
// either exists, as it would once they do.
TEST(Names, differingInCaseOnly_clashBeforeTheyExist) {
    tempdir dir;
    EXPECT_TRUE(fileio::clashes(fileio::output_ref(dir.file("A_RDA.ADI")),
                                fileio::input_ref(dir.file("a_rda.adi"))));
    EXPECT_FALSE(fileio::clashes(fileio::output_ref(dir.file("A_RDA.ADI")),
                                 fileio::input_ref(dir.file("a_rdb.adi"))));
}

// Cyrillic and other non-ASCII names, in UTF-8, reach the same files as
// their UTF-16 forms at the API.
TEST(Names, nonAsciiNames_writtenReadAndFound) {
    tempdir dir;
    const std::string folder = dir.file("Журнал");
    ASSERT_TRUE(::CreateDirectoryW(wide(folder).c_str(), nullptr));
    const std::string name = folder + "\\лог ☎.adi";
    int error = 0;
    ASSERT_TRUE(fileio::write_file_atomically(name, "bytes", error)) << fileio::error_text(error);
    std::string out;
    EXPECT_EQ(fileio::read_whole_file(name, 100, out), fileio::read_status::ok);
    EXPECT_EQ(out, "bytes");
    EXPECT_EQ(::GetFileAttributesW(wide(name).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(fileio::folder_of(name), folder + "\\");
}

// Names longer than 260 characters: created, replaced and read.
TEST(Names, pathLongerThan260_works) {
    tempdir dir;
    std::string name = dir.path().string();
    while (name.size() < 300)
        name += "\\" + std::string(40, 'd');
    name += "\\log.adi";
    fileio::create_folders_of(name, 0700);
    int error = 0;
    ASSERT_TRUE(fileio::write_file_atomically(name, "first", error)) << fileio::error_text(error);
    ASSERT_TRUE(fileio::write_file_atomically(name, "second", error)) << fileio::error_text(error);
    std::string out;
    EXPECT_EQ(fileio::read_whole_file(name, 100, out), fileio::read_status::ok);
    EXPECT_EQ(out, "second");
    EXPECT_EQ(fileio::kind_of(name), fileio::file_kind::regular);
}

TEST(Paths, folderOf_windowsSeparatorsAndDrives) {
    EXPECT_EQ(fileio::folder_of("C:\\log\\my.adi"), "C:\\log\\");
    EXPECT_EQ(fileio::folder_of("C:/log/my.adi"), "C:/log/");
    EXPECT_EQ(fileio::folder_of("C:my.adi"), "C:");
    EXPECT_EQ(fileio::folder_of("my.adi"), "");
    EXPECT_EQ(fileio::executable_folder().back(), '\\');
}

TEST(Paths, fileNameOfAndWithSeparator_bothSeparatorsAndDrives) {
    EXPECT_EQ(fileio::separator, '\\');
    EXPECT_EQ(fileio::file_name_of("C:\\log\\my.adi"), "my.adi");
    EXPECT_EQ(fileio::file_name_of("C:/log/my.adi"), "my.adi");
    EXPECT_EQ(fileio::file_name_of("C:my.adi"), "my.adi");
    EXPECT_EQ(fileio::file_name_of("my.adi"), "my.adi");
    EXPECT_EQ(fileio::with_separator("C:\\log"), "C:\\log\\");
    EXPECT_EQ(fileio::with_separator("C:/log/"), "C:/log/");
    EXPECT_EQ(fileio::with_separator("C:\\log\\"), "C:\\log\\");
}

// While it is written, the temporary file cannot be opened or deleted by
// anyone else.
TEST(Replacement, tempWhileWritten_noOneElseOpensOrDeletesIt) {
    tempdir dir;
    fileio::replacement_file file(dir.file("out.adi"));
    ASSERT_TRUE(file.is_open());
    held_file reader(file.temp_path(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_FALSE(reader.ok());
    EXPECT_FALSE(::DeleteFileW(wide(file.temp_path()).c_str()));
    EXPECT_TRUE(file.write("new"));
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(read_file(dir.file("out.adi")), "new");
}

// Another program holds the old output open: the move is refused as
// MoveFileExW refuses it, `refusals` times.
int refusals = 0;
int held_then_free(const wchar_t* from, const wchar_t* to) {
    if (refusals > 0) {
        --refusals;
        ::SetLastError(ERROR_SHARING_VIOLATION);
        return 0;
    }
    return ::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

class HeldOutput : public ::testing::Test {
protected:
    void SetUp() override { fileio::detail::replace_move = held_then_free; }
    void TearDown() override { fileio::detail::replace_move = nullptr; }
    tempdir dir;
};

TEST_F(HeldOutput, releasedWithinASecond_isReplaced) {
    write_file(dir.file("out.adi"), "old");
    refusals = 5;
    fileio::replacement_file file(dir.file("out.adi"));
    EXPECT_TRUE(file.write("new"));
    EXPECT_TRUE(file.commit()) << fileio::error_text(file.error());
    EXPECT_EQ(read_file(dir.file("out.adi")), "new");
    EXPECT_EQ(testsupport::names_in(dir.path()), std::vector<std::string>{"out.adi"});
}

TEST_F(HeldOutput, heldLonger_outputKeptTempRemovedInUseTold) {
    write_file(dir.file("out.adi"), "old");
    refusals = 1000;
    fileio::replacement_file file(dir.file("out.adi"));
    EXPECT_TRUE(file.write("new"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.commit());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
    EXPECT_EQ(file.error(), fileio::in_use);
    EXPECT_EQ(read_file(dir.file("out.adi")), "old");
    EXPECT_EQ(testsupport::names_in(dir.path()), std::vector<std::string>{"out.adi"});
}

// What a run killed outright leaves is removed by the next replacement of the
// same target; the file of a live replacement is not.
TEST(Replacement, leftovers_removedButNotALiveOnesFile) {
    tempdir dir;
    const std::string leftover = dir.file(".out.adi.abcd1234.tmp");
    const std::string look_alike = dir.file(".out.adi.ABCD1234.tmp.bak");
    write_file(leftover, "killed run");
    write_file(look_alike, "not ours");
    fileio::replacement_file live(dir.file("out.adi"));
    ASSERT_TRUE(live.is_open());
    EXPECT_FALSE(testsupport::exists(leftover));
    {
        fileio::replacement_file next(dir.file("out.adi"));
        EXPECT_TRUE(next.is_open());
        EXPECT_TRUE(testsupport::exists(live.temp_path()));
    }
    EXPECT_TRUE(testsupport::exists(look_alike));
    EXPECT_TRUE(live.write("x"));
    EXPECT_TRUE(live.commit());
}

} // namespace

namespace {

// What the window hands over when Windows ends the session: WM_ENDSESSION
// with TRUE ends it; FALSE (another program cancelled) and the question
// before it do not.
TEST(SessionEnd, onlyAnEndingEndSessionMessage_endsTheSession) {
    MSG ends{};
    ends.message = WM_ENDSESSION;
    ends.wParam = TRUE;
    MSG cancelled = ends;
    cancelled.wParam = FALSE;
    MSG question{};
    question.message = WM_QUERYENDSESSION;
    EXPECT_TRUE(fileio::is_session_end(&ends));
    EXPECT_FALSE(fileio::is_session_end(&cancelled));
    EXPECT_FALSE(fileio::is_session_end(&question));
    EXPECT_FALSE(fileio::is_session_end(nullptr));
}

// The folder of a death test: the child runs the test's body again in a
// new process and finds the parent's folder in the environment.
std::string death_test_folder(std::optional<tempdir>& own) {
    wchar_t given[1024];
    const DWORD n = ::GetEnvironmentVariableW(L"ZELMORA_TEST_FOLDER", given, 1024);
    if (n > 0 && n < 1024) {
        std::string utf8(4 * n, '\0');
        utf8.resize(static_cast<std::size_t>(
            ::WideCharToMultiByte(CP_UTF8, 0, given, static_cast<int>(n), utf8.data(),
                                  static_cast<int>(utf8.size()), nullptr, nullptr)));
        return utf8;
    }
    own.emplace();
    const std::string folder = testsupport::utf8_of(own->path());
    ::SetEnvironmentVariableW(L"ZELMORA_TEST_FOLDER", wide(folder).c_str());
    return folder;
}

// The session's end removes the temporary file and exits with 129, as SIGHUP
// does on Linux; inside a step that must not be split, once the step is done.
TEST(SessionEnd, endForSession_removesTempsAndExits129AfterDeferredStep) {
    std::optional<tempdir> own;
    const std::string base = death_test_folder(own);
    for (const bool deferred : {false, true}) {
        const std::string folder = base + (deferred ? "/deferred" : "/at once");
        if (own) {
            std::filesystem::create_directory(folder);
            write_file(folder + "/out.adi", "old");
        }
        EXPECT_EXIT(
            {
                fileio::replacement_file file(folder + "/out.adi");
                file.write("partial");
                if (deferred) {
                    fileio::ending_signals_deferred step;
                    fileio::end_for_session();
                    write_file(folder + "/step done", "");
                } else {
                    fileio::end_for_session();
                }
                std::exit(0);
            },
            ::testing::ExitedWithCode(129), "");
        const std::vector<std::string> left = deferred
                                                  ? std::vector<std::string>{"out.adi", "step done"}
                                                  : std::vector<std::string>{"out.adi"};
        EXPECT_EQ(testsupport::names_in(folder), left);
        EXPECT_EQ(read_file(folder + "/out.adi"), "old");
    }
    ::SetEnvironmentVariableW(L"ZELMORA_TEST_FOLDER", nullptr);
}

// Ctrl-C and Ctrl-Break at the console remove the temporary file and end
// with 130, as SIGINT does on Linux; a closed console window, as SIGHUP, with
// 129. The old output stays. Windows runs the handler on a thread of its
// own; Wine sends no console events here, so the test hands the event to
// the handler the program registered.
TEST(ConsoleEvents, removeTempsAndExitAsTheSignals) {
    std::optional<tempdir> own;
    const std::string base = death_test_folder(own);
    const struct {
        DWORD event;
        int status;
    } cases[] = {{CTRL_C_EVENT, 130}, {CTRL_BREAK_EVENT, 130}, {CTRL_CLOSE_EVENT, 129}};
    for (const auto& c : cases) {
        const std::string folder = base + "/event " + std::to_string(c.event);
        if (own) {
            std::filesystem::create_directory(folder);
            write_file(folder + "/out.adi", "old");
        }
        EXPECT_EXIT(
            {
                fileio::remove_temp_files_on_signals();
                fileio::replacement_file file(folder + "/out.adi");
                file.write("partial");
                const auto handler = fileio::detail::registered_console_handler;
                if (!handler)
                    std::exit(3);
                const DWORD event = c.event;
                HANDLE thread = ::CreateThread(
                    nullptr, 0,
                    [](void* e) -> DWORD {
                        fileio::detail::registered_console_handler(*static_cast<DWORD*>(e));
                        return 0;
                    },
                    const_cast<DWORD*>(&event), 0, nullptr);
                ::WaitForSingleObject(thread, 10000);
                std::exit(0);
            },
            ::testing::ExitedWithCode(c.status), "");
        EXPECT_EQ(testsupport::names_in(folder), std::vector<std::string>{"out.adi"});
        EXPECT_EQ(read_file(folder + "/out.adi"), "old");
    }
    ::SetEnvironmentVariableW(L"ZELMORA_TEST_FOLDER", nullptr);
}

} // namespace
