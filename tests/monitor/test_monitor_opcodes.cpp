// The disassembler and the assembler against an independent assembler: ca65 assembles a fixture
// with every documented and undocumented opcode in every addressing mode, in opcode order
// (tests/fixtures/monitor_opcodes.s). The bytes of each line disassemble to the line's own
// mnemonic and operand, and the monitor's assembler turns that text back into the same bytes.
#include "core/memory.h"
#include "monitor/monitor.h"
#include "tests/monitor/monitor_session.h"
#include "tests/support/machine.h"
#include "tests/support/restore.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint16_t ORIGIN = 0x2000; // where the fixture's linker configuration puts it

std::string FixtureSource() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/monitor/")) + "/fixtures/monitor_opcodes.s";
}

// One instruction line of the fixture: its ca65 text, or for bytes ca65 cannot write the
// monitor's text given after "=".
struct SourceLine {
    std::string text;
    bool as_bytes;
};

std::string Trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<SourceLine> ReadSource() {
    std::ifstream in(FixtureSource());
    EXPECT_TRUE(in.good()) << "cannot read " << FixtureSource();
    std::vector<SourceLine> lines;
    for (std::string line; std::getline(in, line);) {
        size_t semicolon = line.find(';');
        std::string code = Trim(line.substr(0, semicolon));
        if (code.empty() || code.rfind(".setcpu", 0) == 0) continue;
        if (code.rfind(".byte", 0) == 0) {
            size_t eq = line.find("= ", semicolon);
            EXPECT_NE(eq, std::string::npos) << line;
            lines.push_back({Trim(line.substr(eq + 2)), true});
        } else {
            lines.push_back({code, false});
        }
    }
    return lines;
}

// ca65's names of undocumented opcodes that the monitor names otherwise.
const std::map<std::string, std::string> names = {{"SLO", "ASO"}, {"SRE", "LSE"}, {"DCP", "DCM"},
                                                  {"ISC", "INS"}, {"AXS", "SBX"}, {"TAS", "SHS"},
                                                  {"JAM", "CIM"}};

// The monitor's text for a ca65 line at addr: upper case, the monitor's names of the
// undocumented opcodes, and a branch's "*+n" as its target address.
std::string MonitorText(const SourceLine &line, uint16_t addr) {
    if (line.as_bytes) return line.text;
    std::string text;
    for (char c : line.text)
        text += (char)toupper((unsigned char)c);
    std::string mnemonic = text.substr(0, 3), operand = text.size() > 4 ? text.substr(4) : "";
    auto renamed = names.find(mnemonic);
    if (renamed != names.end()) mnemonic = renamed->second;
    if (mnemonic == "LAX" && operand[0] == '#') mnemonic = "ANX";
    if (!operand.empty() && operand[0] == '*') {
        int target = addr + (operand.size() > 1 ? std::stoi(operand.substr(1)) : 0);
        char hex[8];
        snprintf(hex, sizeof hex, "$%04X", target & 0xffff);
        operand = hex;
    }
    return operand.empty() ? mnemonic : mnemonic + " " + operand;
}

// The text of a disassembly line after the address and the bytes (16 columns).
std::string DisassembledText(uint16_t addr, uint16_t *next) {
    FILE *fp = tmpfile();
    *next = show_instruction(fp, addr);
    rewind(fp);
    char line[128] = "";
    if (fgets(line, sizeof line, fp) == nullptr) line[0] = '\0';
    fclose(fp);
    std::string s = line;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s.size() > 16 ? s.substr(16) : "";
}

class MonitorOpcodes : public ::testing::Test {
  protected:
    void SetUp() override {
        image = support::ReadFile(support::FixturePath("monitor_opcodes"));
        support::PowerOnImage(image, ORIGIN);
    }
    support::FreshMachine machine;
    std::vector<uint8_t> image;
    support::Restore<int> no_labels{symtable_builtin_enable, 0}; // the operands alone
};

TEST_F(MonitorOpcodes, EveryOpcodeDisassemblesToTheSourceLine) {
    std::vector<SourceLine> source = ReadSource();
    ASSERT_EQ(source.size(), 256u);
    uint16_t addr = ORIGIN;
    for (int op = 0; op < 256; op++) {
        ASSERT_EQ(memory[addr], op) << "the fixture holds the opcodes in order; line " << op;
        uint16_t next;
        EXPECT_EQ(DisassembledText(addr, &next), MonitorText(source[op], addr))
            << "opcode " << std::hex << op;
        addr = next;
    }
    EXPECT_EQ(addr, ORIGIN + image.size()) << "the lengths add up to the bytes ca65 wrote";
}

TEST_F(MonitorOpcodes, TheDisassembledTextAssemblesToTheSameBytes) {
    // Opcodes whose form another opcode has too assemble to the first of them.
    std::map<int, int> twin_of;
    for (int op : {0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xb2})
        twin_of[op] = 0x02; // CIM
    for (int op : {0x3a, 0x5a, 0x7a, 0xda, 0xfa})
        twin_of[op] = 0x1a; // NOP !
    for (int op : {0x82, 0x89, 0xc2, 0xe2})
        twin_of[op] = 0x80; // NOP #imm
    for (int op : {0x44, 0x64})
        twin_of[op] = 0x04; // NOP zp
    for (int op : {0x34, 0x54, 0x74, 0xd4, 0xf4})
        twin_of[op] = 0x14; // NOP zp,X
    for (int op : {0x3c, 0x5c, 0x7c, 0xdc, 0xfc})
        twin_of[op] = 0x1c; // NOP abs,X
    twin_of[0x2b] = 0x0b;   // ANC #imm

    std::string script = "A 2000\n";
    std::vector<uint16_t> starts;
    for (uint16_t addr = ORIGIN; addr < ORIGIN + image.size();) {
        starts.push_back(addr);
        script += DisassembledText(addr, &addr) + "\n";
    }
    ASSERT_EQ(starts.size(), 256u);
    memset(memory + ORIGIN, 0xff, image.size());
    monitor_test::Session session(script + "\nCONT\n");
    EXPECT_EQ(monitor(), 1);
    std::string out = session.Output();
    EXPECT_EQ(out.find("Invalid"), std::string::npos) << out;
    EXPECT_EQ(out.find("ambiguous"), std::string::npos) << out;
    for (size_t i = 0; i < starts.size(); i++) {
        size_t at = starts[i] - ORIGIN, end = i + 1 < starts.size() ? starts[i + 1] - ORIGIN : image.size();
        std::vector<uint8_t> want(image.begin() + at, image.begin() + end);
        if (twin_of.count(want[0])) want[0] = (uint8_t)twin_of[want[0]];
        std::vector<uint8_t> got(memory + starts[i], memory + starts[i] + (end - at));
        EXPECT_EQ(got, want) << "opcode " << std::hex << (int)image[at];
    }
}

} // namespace
