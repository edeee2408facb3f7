/*
 * Proves the hand-made encoders against a real toolchain: each instruction text is paired with the
 * word built for it, the texts are assembled into one object, its .text section is extracted as
 * raw bytes, and word i is compared with pair i. The external programs run as child processes
 * whose exit status must be 0, so the test fails where the mipsel-linux-gnu assembler and objcopy
 * can't be found.
 */
#include "tests/runtime/config/mips_words.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/runtime/config/config_fixture.h"

namespace m = kelvane_test::mips;

namespace {

// execvp wants writable char pointers, so args is a copy; the pointers stay valid while its
// strings live, and the list must end in null.
int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        // Reached only when the program could not be started. _exit keeps the child from running
        // the parent's exit handlers or flushing its buffers twice.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    // A program ended by a signal has no exit code and counts as -1, like a failed fork.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Case {
    const char* text;
    uint32_t word;
};

}  // namespace

TEST(MipsFixtureWords, MatchTheCrossAssembler) {
    // Branch targets are written relative to the branch (".+N") so the
    // offsets are the same wherever the line lands.
    const Case cases[] = {
        {"sll $2, $4, 2", m::sll(2, 4, 2)},
        {"sllv $2, $5, $6", m::sllv(2, 5, 6)},
        {"mult $4, $5", m::mult(4, 5)},
        {"addu $3, $4, $5", m::addu(3, 4, 5)},
        {"and $8, $9, $10", m::and_(8, 9, 10)},
        {"or $8, $9, $10", m::or_(8, 9, 10)},
        {"slt $2, $4, $5", m::slt(2, 4, 5)},
        {"sltu $2, $4, $5", m::sltu(2, 4, 5)},
        {"jr $31", m::jr(31)},
        {"bltz $2, .+12", m::bltz(2, 2)},
        {"bgez $3, .+8", m::bgez(3, 1)},
        {"beq $8, $0, .+16", m::beq(8, 0, 3)},
        {"bne $0, $8, .+8", m::bne(0, 8, 1)},
        {"bgtz $8, .+8", m::bgtz(8, 1)},
        {"addi $2, $0, 0x200", m::addi(2, 0, 0x200)},
        {"addiu $2, $4, -8", m::addiu(2, 4, -8)},
        {"slti $3, $4, 0x200", m::slti(3, 4, 0x200)},
        {"sltiu $3, $4, 10", m::sltiu(3, 4, 10)},
        {"andi $5, $6, 0xFFFF", m::andi(5, 6, 0xFFFF)},
        {"ori $1, $0, 0x140", m::ori(1, 0, 0x140)},
        {"lui $1, 0xFFFF", m::lui(1, 0xFFFF)},
        {"lw $2, 16($29)", m::lw(2, 16, 29)},
        {"sw $2, -4($29)", m::sw(2, -4, 29)},
        {"swr $2, 3($4)", m::swr(2, 3, 4)},
    };
    kelvane_test::TempProject proj;
    // noreorder stops the assembler from adding or moving instructions around branches, which
    // would shift the words after them. noat allows $1 to be used by name.
    std::string src = ".set noreorder\n.set noat\n.text\n";
    for (const Case& c : cases) src += std::string(c.text) + "\n";
    const auto s = proj.write("words.S", src);
    const std::string obj = (proj.dir() / "words.o").string(), bin = (proj.dir() / "words.bin").string();
    ASSERT_EQ(0, run({"mipsel-linux-gnu-as", "-EL", "-march=r3000", "-mabi=32", "-mno-shared", "-o", obj, s.string()}));
    ASSERT_EQ(0, run({"mipsel-linux-gnu-objcopy", "-O", "binary", "-j", ".text", obj, bin}));
    std::ifstream in(bin, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The section may be padded at its end, so extra bytes are allowed.
    ASSERT_GE(bytes.size(), sizeof(cases) / sizeof(cases[0]) * 4);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const uint32_t w = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
                           uint32_t(bytes[4 * i + 3]) << 24;
        EXPECT_EQ(cases[i].word, w) << cases[i].text;
    }
}
