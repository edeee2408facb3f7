// The INI key writer: edits as tables of before/after texts, an unreadable
// file left alone, and a writer killed mid-write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "launcher/input/ini_kv.h"
#include "tests/support/guest_exe.h"

namespace {

// Tests the writer that sets one key in one section of an INI file, by comparing the file's whole
// text before and after a call. Both text helpers work in binary, so line ends count in each
// comparison. The first tests cover which line is edited and which input is refused; the later
// ones make reading fail, or kill a child process during its rewrites, and expect no loss of the
// user's text.
std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

// The writer takes the first active line with the key in the first section of that name. Without
// one it turns a commented line into the active one, so "# k = old" becomes "k = new". Failing
// that, it adds the key after the section's last non-blank line, or adds a new section at the end
// of the file.
TEST(IniKv, EditsKeepEveryOtherLine) {
    struct Case {
        const char* name;
        const char* before;  // null: no file
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"missing file", nullptr, "KeyMap", "Pause", "P", "[KeyMap]\nPause = P\n"},
        {"empty file", "", "KeyMap", "Pause", "P", "[KeyMap]\nPause = P\n"},
        {"replaces only the first of two", "[A]\nk = 1\nk = 2\n", "A", "k", "9", "[A]\nk = 9\nk = 2\n"},
        {"a commented key is replaced", "[A]\n# k = old\nj = 1\n", "A", "k", "new", "[A]\nk = new\nj = 1\n"},
        {"an active key wins over a comment", "[A]\n#k=old\nk = 1\n", "A", "k", "2", "[A]\n#k=old\nk = 2\n"},
        {"case-insensitive, caller's spelling kept", "[keymap]\nPAUSE = x\n", "KeyMap", "Pause", "P",
         "[keymap]\nPause = P\n"},
        {"a longer key does not match", "[A]\nControlsP2 = 1\n", "A", "Controls", "5", "[A]\nControlsP2 = 1\nControls = 5\n"},
        {"value with # kept, trailing comment lost", "[A]\nk = 1 ; old\n", "A", "k", "a#b", "[A]\nk = a#b\n"},
        {"windows line ends become bare", "[A]\r\nj = 1\r\n\r\n[B]\r\n", "A", "k", "2", "[A]\nj = 1\nk = 2\n\n[B]\n"},
        {"only the first of two same sections", "[A]\nx = 1\n[A]\nk = 1\n", "A", "k", "2",
         "[A]\nx = 1\nk = 2\n[A]\nk = 1\n"},
        {"inserted before trailing blank lines", "[A]\nx = 1\n\n  \n[B]\ny = 2\n", "A", "k", "3",
         "[A]\nx = 1\nk = 3\n\n  \n[B]\ny = 2\n"},
        {"empty body", "[A]\n[B]\n", "A", "k", "1", "[A]\nk = 1\n[B]\n"},
        {"new section after a blank line", "[A]\nx = 1", "B", "k", "1", "[A]\nx = 1\n\n[B]\nk = 1\n"},
        {"header without a closing bracket", "  [A\nk = 0\n", "A", "k", "1", "  [A\nk = 1\n"},
        {"null value is empty", "[A]\n", "A", "k", nullptr, "[A]\nk = \n"},
    };
    const std::string path = kelvane_test::test_out_dir() + "/config.ini";
    for (const Case& c : cases) {
        // The cases share one path, and a null before needs the file to be absent, not empty.
        std::filesystem::remove(path);
        if (c.before) write_text(path, c.before);
        launcher_ini_kv_write(path.c_str(), c.section, c.key, c.value);
        EXPECT_EQ(read_text(path), c.after) << c.name;
    }
}

// Written as it stands, the first value would become three lines and open a section of its own.
// The whole edit is refused, not cut at the break, so k stays 0.
TEST(IniKv, LineBreaksInAnyPartAreRefused) {
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"LF in the value", "A", "k", "1\n[Evil]\nx = 1"},
        {"CR in the value", "A", "k", "1\r[Evil]"},
        {"LF in the key", "A", "k\n[Evil]\nj", "1"},
        {"CR in the key", "A", "k\rj", "1"},
        {"LF in the section", "A]\n[Evil", "k", "1"},
        {"CR in the section", "A\r", "k", "1"},
    };
    const std::string path = kelvane_test::test_out_dir() + "/config.ini";
    for (const Case& c : cases) {
        write_text(path, "[A]\nk = 0\n");
        launcher_ini_kv_write(path.c_str(), c.section, c.key, c.value);
        EXPECT_EQ(read_text(path), "[A]\nk = 0\n") << c.name;
    }
}

TEST(IniKv, AnUnreadableFileStaysByteIdentical) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string path = dir + "/config.ini";
    const std::string text = "[KeyMap]\nPause = P\n; the user's own notes\n";
    write_text(path, text);
    launcher_ini_kv_fail_reads_for_test(1);  // as a read error of the disk would
    launcher_ini_kv_write(path.c_str(), "KeyMap", "Quit", "Q");
    launcher_ini_kv_fail_reads_for_test(0);
    EXPECT_EQ(read_text(path), text);
    if (geteuid() != 0) {  // root reads every file
        // Mode 0200 lets the owner write but not read, so the file could still be overwritten; the
        // text survives because the writer gives up when it cannot read.
        chmod(path.c_str(), 0200);
        launcher_ini_kv_write(path.c_str(), "KeyMap", "Quit", "Q");
        // Needed before the check, since read_text could not open the file either.
        chmod(path.c_str(), 0600);
        EXPECT_EQ(read_text(path), text);
    }
    // A folder in the file's place cannot be read either.
    const std::string dir_path = dir + "/folder.ini";
    std::filesystem::create_directories(dir_path);
    launcher_ini_kv_write(dir_path.c_str(), "A", "k", "1");
    EXPECT_TRUE(std::filesystem::is_directory(dir_path));
    // The same edit once the file reads again.
    launcher_ini_kv_write(path.c_str(), "KeyMap", "Quit", "Q");
    // The comment line counts as non-blank, so the new key goes after it.
    EXPECT_EQ(read_text(path), "[KeyMap]\nPause = P\n; the user's own notes\nQuit = Q\n");
}

TEST(IniKv, AWriterKilledMidWriteLeavesAWholeFile) {
    // A large file, so the rewrites take long enough to be cut.
    const std::string path = kelvane_test::test_out_dir() + "/big.ini";
    std::string base = "[Big]\n";
    // Makes about 1.4 MB of text.
    for (int i = 0; i < 40000; ++i) base += "entry" + std::to_string(i) + " = some longer value text\n";
    write_text(path, base + "\n[S]\nk = a\n");
    const std::string with_a = read_text(path);
    const std::string with_b = base + "\n[S]\nk = b\n";
    // Empties the stdio buffers first, or the child would hold a copy of pending output and could
    // print it again.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child loops until it is killed and so never runs on into the test's checks. It
        // begins with "b", so the first rewrite already changes the file.
        for (int i = 0;; ++i) launcher_ini_kv_write(path.c_str(), "S", "k", i & 1 ? "a" : "b");
    }
    // Has to come before kill: a failed fork gives -1, and kill(-1, ...) signals every process the
    // user may signal.
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up.
    kill(pid, SIGKILL);
    int status = 0;
    // Waits until the child is gone, so nothing writes while the file is read.
    waitpid(pid, &status, 0);
    const std::string now = read_text(path);
    // The kill may land after either rewrite, so both texts are right; a cut, empty or mixed file
    // equals neither. A failure prints sizes in place of the huge texts.
    EXPECT_TRUE(now == with_a || now == with_b) << now.size() << " of " << with_a.size();
}

}  // namespace
