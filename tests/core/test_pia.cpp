// The PIA: ports with their direction registers, the control registers, the register mirror,
// the joystick inputs, XL/XE banking through port B, the cassette motor and command lines,
// the multi-joystick selection and the reset.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/pia.h"
#include "devices/input.h"
#include "devices/sio.h"
#include "tests/support/machine.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Pia : public ::testing::Test {
  protected:
    // A 400/800 with the PIA on its page; PiaXl powers on an XL/XE from our OS image.
    explicit Pia(int type = MACHINE_OSB, int ram_kb = 48, support::Image image = support::Image::Bare)
        : machine(type, ram_kb, image) {}
    void SetUp() override { SetHARDWARE(0xd300, 0xd3ff); }
    // Run 6502 code at 0x2000 until it reaches its JMP *.
    static void run(const std::vector<uint8_t> &code) {
        for (size_t i = 0; i < code.size(); i++)
            memory[0x2000 + i] = code[i];
        uint16_t end = (uint16_t)(0x2000 + code.size());
        memory[end] = 0x4c, memory[end + 1] = end & 0xff, memory[end + 2] = end >> 8;
        support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
        support::RunUntilTrap(1000);
    }
    support::FreshMachine machine;
};

TEST_F(Pia, PowerOnRegistersRead) {
    PORT_input[0] = 0xe7;
    PORT_input[1] = 0x7e;
    EXPECT_EQ(PIA_GetByte(0xd300), 0xe7); // port A: every bit an input reading the sticks
    EXPECT_EQ(PIA_GetByte(0xd301), 0x7e);
    EXPECT_EQ(PIA_GetByte(0xd302), 0x3f);
    EXPECT_EQ(PIA_GetByte(0xd303), 0x3f);
}

TEST_F(Pia, A6502ProgramReadsTheJoysticksThroughTheDirectionRegister) {
    PORT_input[0] = 0xe7;                // stick 0 up and down, stick 1 left
    run({0xa9, 0x00, 0x8d, 0x02, 0xd3,   // LDA #0, STA PACTL: the direction register
         0x8d, 0x00, 0xd3,               // STA PORTA: every bit an input
         0xad, 0x00, 0xd3, 0x85, 0x81,   // the direction register reads back 0
         0xa9, 0x04, 0x8d, 0x02, 0xd3,   // LDA #4, STA PACTL: the data register
         0xad, 0x00, 0xd3, 0x85, 0x80}); // LDA PORTA, STA $80
    EXPECT_EQ(memory[0x80], 0xe7);
    EXPECT_EQ(memory[0x81], 0x00);
}

TEST_F(Pia, OutputBitsReadTheirRegisterAndInputBitsTheOutsideWorld) {
    PORT_input[0] = 0x5a;
    struct Case {
        uint8_t direction, output, reads;
    } cases[] = {
        {0x00, 0x00, 0x5a},                 // all inputs: the lines alone
        {0xff, 0x0f, 0x5a & 0x0f},          // all outputs: the register, pulled down by the lines
        {0xf0, 0x3c, 0x5a & (0x30 | 0x0f)}, // high nibble outputs 0011, low nibble inputs
    };
    for (auto &c : cases) {
        PIA_PutByte(0xd302, 0x00);
        PIA_PutByte(0xd300, c.direction);
        EXPECT_EQ(PIA_GetByte(0xd300), c.direction);
        PIA_PutByte(0xd302, 0x04);
        PIA_PutByte(0xd300, c.output);
        EXPECT_EQ(PIA_GetByte(0xd300), c.reads) << (int)c.direction;
    }
}

TEST_F(Pia, OnlyTheTwoLowAddressBitsCount) {
    PIA_PutByte(0xd312, 0x00); // PACTL through a mirror
    PIA_PutByte(0xd310, 0xff); // port A direction: all outputs
    EXPECT_EQ(PORTA_mask, 0x00);
    PIA_PutByte(0xd3fe, 0xff);
    EXPECT_EQ(PIA_GetByte(0xd302), 0x3f); // interrupt flags read 0
    EXPECT_EQ(PACTL, 0xff);
    PIA_PutByte(0xd3ff, 0x38);
    EXPECT_EQ(PIA_GetByte(0xd3f7), 0x38);
}

TEST_F(Pia, The400800PortBCarriesJoysticksTwoAndThree) {
    PORT_input[1] = 0xf5;
    PIA_PutByte(0xd301, 0x00); // port B data register: stored, no banking
    EXPECT_EQ(PIA_GetByte(0xd301), 0xf5);
    PIA_PutByte(0xd303, 0x38);
    PIA_PutByte(0xd301, 0xff);
    PIA_PutByte(0xd303, 0x3c);
    EXPECT_EQ(PIA_GetByte(0xd301), 0x00); // all outputs, all written 0
}

// The lines as the serial bus sees them: the motor starts the tape transfer (on the unpatched
// path), the command line opens and closes a command frame.
TEST_F(Pia, CassetteMotorAndCommandLineFollowBitThreeChangesOnly) {
    enable_sio_patch = 0;
    PIA_PutByte(0xd302, 0x34); // bit 3 1 -> 0: motor on
    EXPECT_EQ(TransferStatus, XFER_TAPE);
    TransferStatus = XFER_IDLE;
    PIA_PutByte(0xd302, 0x34); // no change
    PIA_PutByte(0xd302, 0x30);
    EXPECT_EQ(TransferStatus, XFER_IDLE) << "the motor was not switched on again";
    TransferStatus = XFER_TAPE;
    PIA_PutByte(0xd302, 0x3c); // 0 -> 1: motor off
    EXPECT_EQ(TransferStatus, XFER_IDLE);
    PIA_PutByte(0xd303, 0x34); // command line raised
    EXPECT_EQ(TransferStatus, XFER_COMMAND);
    SIO_PutByte(0x31);
    PIA_PutByte(0xd303, 0x30); // bit 3 unchanged: the frame goes on
    EXPECT_EQ(CommandIndex, 1);
    testing::internal::CaptureStderr();
    PIA_PutByte(0xd303, 0x3c); // dropped after one byte
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Command frame 01 unfinished."), std::string::npos);
    EXPECT_EQ(TransferStatus, XFER_IDLE);
}

TEST_F(Pia, TheMultiJoystickSelectionIsTheHighNibbleOfTheEffectivePortA) {
    // The interface reads bits 4 and 5 of the effective port A as the stick number.
    PIA_PutByte(0xd302, 0x00);
    PIA_PutByte(0xd300, 0x30); // bits 4 and 5 outputs (register 0xFF), the others inputs
    EXPECT_EQ(joy_multijoy_no, 3);
    PIA_PutByte(0xd302, 0x04);
    PIA_PutByte(0xd300, 0x10); // outputs: bit 4 high, bit 5 low
    EXPECT_EQ(joy_multijoy_no, 1);
    PIA_PutByte(0xd300, 0x00);
    EXPECT_EQ(joy_multijoy_no, 0);
    PIA_PutByte(0xd302, 0x00);
    PIA_PutByte(0xd300, 0x00); // all inputs: every bit reads 1
    EXPECT_EQ(joy_multijoy_no, 3);
}

class PiaXl : public Pia {
  protected:
    PiaXl() : Pia(MACHINE_XLXE, 64, support::Image::Os) {}
    static bool os_on() { return memory[0xc000] == 0xc0 && attrib[0xc000] == ATTR_ROM; }
};

TEST_F(PiaXl, PortBBanksOnlyThroughBitsProgrammedAsOutputs) {
    PIA_PutByte(0xd301, 0xfe); // power-on direction: all inputs
    EXPECT_TRUE(os_on());
    EXPECT_EQ(PIA_GetByte(0xd301), 0xff);
    PIA_PutByte(0xd303, 0x38);
    PIA_PutByte(0xd301, 0xff); // all outputs: the stored 0xFE now acts
    EXPECT_FALSE(os_on());
    PIA_PutByte(0xd303, 0x3c);
    EXPECT_EQ(PIA_GetByte(0xd301), 0xfe);
    // Back to all inputs: the effective port is 0xFF, the power-on mapping.
    PIA_PutByte(0xd303, 0x38);
    PIA_PutByte(0xd301, 0x00);
    EXPECT_TRUE(os_on());
    PIA_PutByte(0xd303, 0x3c);
    EXPECT_EQ(PIA_GetByte(0xd301), 0xff);
}

TEST_F(PiaXl, ResetReturnsThePortsButKeepsDirectionAndControl) {
    PIA_PutByte(0xd303, 0x38);
    PIA_PutByte(0xd301, 0xff);
    PIA_PutByte(0xd303, 0x3c);
    PIA_PutByte(0xd301, 0x7c); // OS off, BASIC on, self-test on
    PIA_PutByte(0xd300, 0x12);
    ASSERT_FALSE(os_on());
    PIA_Reset();
    EXPECT_TRUE(os_on());
    EXPECT_EQ(memory[0x5000], 0x00); // no self-test ROM
    EXPECT_EQ(PORTA, 0xff);
    EXPECT_EQ(PORTB, 0xff);
    EXPECT_EQ(PORTB_mask, 0x00);
    EXPECT_EQ(PBCTL, 0x3c);
    EXPECT_EQ(PIA_GetByte(0xd301), 0xff);
}

} // namespace
