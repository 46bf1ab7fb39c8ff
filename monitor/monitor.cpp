// The 6502 monitor: its command loop, the disassembler and the one-line assembler, the label
// tables and label files, and the listings of the display list and the chip registers.
// Addresses and values are hexadecimal (or labels) everywhere, except the scanline of BLINE.
#include "monitor/monitor.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/pia.h"
#include "core/util.h"
#include "sound/pokey.h"
#include "video/antic.h"
#include "video/gtia.h"
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

// clang-format off
constexpr char instr6502[256][11] = {
    "BRK", "ORA (1,X)", "CIM", "ASO (1,X)", "NOP 1", "ORA 1", "ASL 1", "ASO 1", // 00-07
    "PHP", "ORA #1", "ASL", "ANC #1", "NOP 2", "ORA 2", "ASL 2", "ASO 2", // 08-0F
    "BPL 0", "ORA (1),Y", "CIM", "ASO (1),Y", "NOP 1,X", "ORA 1,X", "ASL 1,X", "ASO 1,X", // 10-17
    "CLC", "ORA 2,Y", "NOP !", "ASO 2,Y", "NOP 2,X", "ORA 2,X", "ASL 2,X", "ASO 2,X", // 18-1F
    "JSR 2", "AND (1,X)", "CIM", "RLA (1,X)", "BIT 1", "AND 1", "ROL 1", "RLA 1", // 20-27
    "PLP", "AND #1", "ROL", "ANC #1", "BIT 2", "AND 2", "ROL 2", "RLA 2", // 28-2F
    "BMI 0", "AND (1),Y", "CIM", "RLA (1),Y", "NOP 1,X", "AND 1,X", "ROL 1,X", "RLA 1,X", // 30-37
    "SEC", "AND 2,Y", "NOP !", "RLA 2,Y", "NOP 2,X", "AND 2,X", "ROL 2,X", "RLA 2,X", // 38-3F
    "RTI", "EOR (1,X)", "CIM", "LSE (1,X)", "NOP 1", "EOR 1", "LSR 1", "LSE 1", // 40-47
    "PHA", "EOR #1", "LSR", "ALR #1", "JMP 2", "EOR 2", "LSR 2", "LSE 2", // 48-4F
    "BVC 0", "EOR (1),Y", "CIM", "LSE (1),Y", "NOP 1,X", "EOR 1,X", "LSR 1,X", "LSE 1,X", // 50-57
    "CLI", "EOR 2,Y", "NOP !", "LSE 2,Y", "NOP 2,X", "EOR 2,X", "LSR 2,X", "LSE 2,X", // 58-5F
    "RTS", "ADC (1,X)", "CIM", "RRA (1,X)", "NOP 1", "ADC 1", "ROR 1", "RRA 1", // 60-67
    "PLA", "ADC #1", "ROR", "ARR #1", "JMP (2)", "ADC 2", "ROR 2", "RRA 2", // 68-6F
    "BVS 0", "ADC (1),Y", "CIM", "RRA (1),Y", "NOP 1,X", "ADC 1,X", "ROR 1,X", "RRA 1,X", // 70-77
    "SEI", "ADC 2,Y", "NOP !", "RRA 2,Y", "NOP 2,X", "ADC 2,X", "ROR 2,X", "RRA 2,X", // 78-7F
    "NOP #1", "STA (1,X)", "NOP #1", "SAX (1,X)", "STY 1", "STA 1", "STX 1", "SAX 1", // 80-87
    "DEY", "NOP #1", "TXA", "ANE #1", "STY 2", "STA 2", "STX 2", "SAX 2", // 88-8F
    "BCC 0", "STA (1),Y", "CIM", "SHA (1),Y", "STY 1,X", "STA 1,X", "STX 1,Y", "SAX 1,Y", // 90-97
    "TYA", "STA 2,Y", "TXS", "SHS 2,Y", "SHY 2,X", "STA 2,X", "SHX 2,Y", "SHA 2,Y", // 98-9F
    "LDY #1", "LDA (1,X)", "LDX #1", "LAX (1,X)", "LDY 1", "LDA 1", "LDX 1", "LAX 1", // A0-A7
    "TAY", "LDA #1", "TAX", "ANX #1", "LDY 2", "LDA 2", "LDX 2", "LAX 2", // A8-AF
    "BCS 0", "LDA (1),Y", "CIM", "LAX (1),Y", "LDY 1,X", "LDA 1,X", "LDX 1,Y", "LAX 1,Y", // B0-B7
    "CLV", "LDA 2,Y", "TSX", "LAS 2,Y", "LDY 2,X", "LDA 2,X", "LDX 2,Y", "LAX 2,Y", // B8-BF
    "CPY #1", "CMP (1,X)", "NOP #1", "DCM (1,X)", "CPY 1", "CMP 1", "DEC 1", "DCM 1", // C0-C7
    "INY", "CMP #1", "DEX", "SBX #1", "CPY 2", "CMP 2", "DEC 2", "DCM 2", // C8-CF
    "BNE 0", "CMP (1),Y", "ESCRTS #1", "DCM (1),Y", "NOP 1,X", "CMP 1,X", "DEC 1,X", "DCM 1,X", // D0-D7
    "CLD", "CMP 2,Y", "NOP !", "DCM 2,Y", "NOP 2,X", "CMP 2,X", "DEC 2,X", "DCM 2,X", // D8-DF
    "CPX #1", "SBC (1,X)", "NOP #1", "INS (1,X)", "CPX 1", "SBC 1", "INC 1", "INS 1", // E0-E7
    "INX", "SBC #1", "NOP", "SBC #1 !", "CPX 2", "SBC 2", "INC 2", "INS 2", // E8-EF
    "BEQ 0", "SBC (1),Y", "ESCAPE #1", "INS (1),Y", "NOP 1,X", "SBC 1,X", "INC 1,X", "INS 1,X", // F0-F7
    "SED", "SBC 2,Y", "NOP !", "INS 2,Y", "NOP 2,X", "SBC 2,X", "INC 2,X", "INS 2,X", // F8-FF
};

constexpr uint8_t optype6502[256] = {
    0x01, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x0b, 0x0b, // 00-0F
    0x02, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x03, 0x01, 0x0b, 0x03, 0x03, 0x0b, 0x0b, // 10-1F
    0x03, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x0b, 0x0b, // 20-2F
    0x02, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x03, 0x01, 0x0b, 0x03, 0x03, 0x0b, 0x0b, // 30-3F
    0x01, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x0b, 0x0b, // 40-4F
    0x02, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x03, 0x01, 0x0b, 0x03, 0x03, 0x0b, 0x0b, // 50-5F
    0x01, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x0b, 0x0b, // 60-6F
    0x02, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x03, 0x01, 0x0b, 0x03, 0x03, 0x0b, 0x0b, // 70-7F
    0x02, 0x0a, 0x02, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x0b, 0x0b, 0x0b, 0x0b, // 80-8F
    0x02, 0x0a, 0x01, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x01, 0x0b, 0x01, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, // 90-9F
    0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x03, 0x03, // A0-AF
    0x02, 0x02, 0x01, 0x02, 0x02, 0x02, 0x02, 0x02, 0x01, 0x03, 0x01, 0x03, 0x03, 0x03, 0x03, 0x03, // B0-BF
    0x02, 0x02, 0x02, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x0b, 0x0b, // C0-CF
    0x02, 0x02, 0x02, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x03, 0x01, 0x0b, 0x03, 0x03, 0x0b, 0x0b, // D0-DF
    0x02, 0x02, 0x02, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x0b, 0x0b, // E0-EF
    0x02, 0x02, 0x02, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x03, 0x01, 0x0b, 0x03, 0x03, 0x0b, 0x0b, // F0-FF
};

// The names of the OS's equates with their addresses, in address order; a register that reads
// as one thing and is written as another has its read name first.
constexpr symtable_rec symtable_builtin[SYMTABLE_BUILTIN_SIZE + 1] = {
    // OS page zero: memory flags, boot vectors, warm start, application top, BREAK key
    {"NGFLAG", 0x0001}, {"CASINI", 0x0002}, {"CASINI+1", 0x0003}, {"RAMLO", 0x0004}, {"RAMLO+1", 0x0005},
    {"TRAMSZ", 0x0006}, {"CMCMD", 0x0007}, {"WARMST", 0x0008}, {"BOOT", 0x0009}, {"DOSVEC", 0x000a},
    {"DOSVEC+1", 0x000b}, {"DOSINI", 0x000c}, {"DOSINI+1", 0x000d}, {"APPMHI", 0x000e},
    {"APPMHI+1", 0x000f}, {"POKMSK", 0x0010}, {"BRKKEY", 0x0011},
    // real-time clock, buffer address
    {"RTCLOK", 0x0012}, {"RTCLOK+1", 0x0013}, {"RTCLOK+2", 0x0014}, {"BUFADR", 0x0015},
    {"BUFADR+1", 0x0016},
    // CIO and disk utility pointers
    {"ICCOMT", 0x0017}, {"DSKFMS", 0x0018}, {"DSKFMS+1", 0x0019}, {"DSKUTL", 0x001a}, {"DSKUTL+1", 0x001b},
    {"ABUFPT", 0x001c}, {"ABUFPT+1", 0x001d}, {"ABUFPT+2", 0x001e}, {"ABUFPT+3", 0x001f},
    // page-zero copy of the IOCB in use
    {"ICHIDZ", 0x0020}, {"ICDNOZ", 0x0021}, {"ICCOMZ", 0x0022}, {"ICSTAZ", 0x0023}, {"ICBALZ", 0x0024},
    {"ICBAHZ", 0x0025}, {"ICPTLZ", 0x0026}, {"ICPTHZ", 0x0027}, {"ICBLLZ", 0x0028}, {"ICBLHZ", 0x0029},
    {"ICAX1Z", 0x002a}, {"ICAX2Z", 0x002b}, {"ICAX3Z", 0x002c}, {"ICAX4Z", 0x002d}, {"ICAX5Z", 0x002e},
    {"ICAX6Z", 0x002f},
    // serial bus and cassette, disk file manager
    {"STATUS", 0x0030}, {"CHKSUM", 0x0031}, {"BUFRLO", 0x0032}, {"BUFRHI", 0x0033}, {"BFENLO", 0x0034},
    {"BFENHI", 0x0035}, {"LTEMP", 0x0036}, {"LTEMP+1", 0x0037}, {"BUFRFL", 0x0038}, {"RECVDN", 0x0039},
    {"XMTDON", 0x003a}, {"CHKSNT", 0x003b}, {"NOCKSM", 0x003c}, {"BPTR", 0x003d}, {"FTYPE", 0x003e},
    {"FEOF", 0x003f}, {"FREQ", 0x0040}, {"SOUNDR", 0x0041}, {"CRITIC", 0x0042}, {"FMSZPG", 0x0043},
    {"FMSZPG+1", 0x0044}, {"FMSZPG+2", 0x0045}, {"FMSZPG+3", 0x0046}, {"FMSZPG+4", 0x0047},
    {"FMSZPG+5", 0x0048}, {"FMSZPG+6", 0x0049},
    // attract mode
    {"ZCHAIN", 0x004a}, {"ZCHAIN+1", 0x004b}, {"DSTAT", 0x004c}, {"ATRACT", 0x004d}, {"DRKMSK", 0x004e},
    {"COLRSH", 0x004f},
    // screen editor and graphics
    {"TEMP", 0x0050}, {"HOLD1", 0x0051}, {"LMARGN", 0x0052}, {"RMARGN", 0x0053}, {"ROWCRS", 0x0054},
    {"COLCRS", 0x0055}, {"COLCRS+1", 0x0056}, {"DINDEX", 0x0057}, {"SAVMSC", 0x0058}, {"SAVMSC+1", 0x0059},
    {"OLDROW", 0x005a}, {"OLDCOL", 0x005b}, {"OLDCOL+1", 0x005c}, {"OLDCHR", 0x005d}, {"OLDADR", 0x005e},
    {"OLDADR+1", 0x005f}, {"FKDEF", 0x0060}, {"FKDEF+1", 0x0061}, {"PALNTS", 0x0062}, {"LOGCOL", 0x0063},
    {"ADRESS", 0x0064}, {"ADRESS+1", 0x0065}, {"MLTTMP", 0x0066}, {"MLTTMP+1", 0x0067}, {"SAVADR", 0x0068},
    {"SAVADR+1", 0x0069}, {"RAMTOP", 0x006a}, {"BUFCNT", 0x006b}, {"BUFSTR", 0x006c}, {"BUFSTR+1", 0x006d},
    {"BITMSK", 0x006e}, {"SHFAMT", 0x006f}, {"ROWAC", 0x0070}, {"ROWAC+1", 0x0071}, {"COLAC", 0x0072},
    {"COLAC+1", 0x0073}, {"ENDPT", 0x0074}, {"ENDPT+1", 0x0075}, {"DELTAR", 0x0076}, {"DELTAC", 0x0077},
    {"DELTAC+1", 0x0078}, {"KEYDEF", 0x0079}, {"KEYDEF+1", 0x007a}, {"SWPFLG", 0x007b}, {"HOLDCH", 0x007c},
    {"INSDAT", 0x007d}, {"COUNTR", 0x007e}, {"COUNTR+1", 0x007f},
    // BASIC page zero
    {"LOMEM", 0x0080}, {"LOMEM+1", 0x0081}, {"VNTP", 0x0082}, {"VNTP+1", 0x0083}, {"VNTD", 0x0084},
    {"VNTD+1", 0x0085}, {"VVTP", 0x0086}, {"VVTP+1", 0x0087}, {"STMTAB", 0x0088}, {"STMTAB+1", 0x0089},
    {"STMCUR", 0x008a}, {"STMCUR+1", 0x008b}, {"STARP", 0x008c}, {"STARP+1", 0x008d}, {"RUNSTK", 0x008e},
    {"RUNSTK+1", 0x008f}, {"TOPSTK", 0x0090}, {"TOPSTK+1", 0x0091}, {"MEOLFLG", 0x0092}, {"POKADR", 0x0095},
    {"POKADR+1", 0x0096}, {"DATAD", 0x00b6}, {"DATALN", 0x00b7}, {"DATALN+1", 0x00b8}, {"STOPLN", 0x00ba},
    {"STOPLN+1", 0x00bb}, {"SAVCUR", 0x00be}, {"IOCMD", 0x00c0}, {"IODVC", 0x00c1}, {"PROMPT", 0x00c2},
    {"ERRSAVE", 0x00c3}, {"COLOUR", 0x00c8}, {"PTABW", 0x00c9}, {"LOADFLG", 0x00ca},
    // floating-point registers and pointers
    {"FR0", 0x00d4}, {"FR0+1", 0x00d5}, {"FR0+2", 0x00d6}, {"FR0+3", 0x00d7}, {"FR0+4", 0x00d8},
    {"FR0+5", 0x00d9}, {"FRE", 0x00da}, {"FRE+1", 0x00db}, {"FRE+2", 0x00dc}, {"FRE+3", 0x00dd},
    {"FRE+4", 0x00de}, {"FRE+5", 0x00df}, {"FR1", 0x00e0}, {"FR1+1", 0x00e1}, {"FR1+2", 0x00e2},
    {"FR1+3", 0x00e3}, {"FR1+4", 0x00e4}, {"FR1+5", 0x00e5}, {"FR2", 0x00e6}, {"FR2+1", 0x00e7},
    {"FR2+2", 0x00e8}, {"FR2+3", 0x00e9}, {"FR2+4", 0x00ea}, {"FR2+5", 0x00eb}, {"FRX", 0x00ec},
    {"EEXP", 0x00ed}, {"NSIGN", 0x00ee}, {"ESIGN", 0x00ef}, {"FCHRFLG", 0x00f0}, {"DIGRT", 0x00f1},
    {"CIX", 0x00f2}, {"INBUFF", 0x00f3}, {"INBUFF+1", 0x00f4}, {"ZTEMP1", 0x00f5}, {"ZTEMP1+1", 0x00f6},
    {"ZTEMP4", 0x00f7}, {"ZTEMP4+1", 0x00f8}, {"ZTEMP3", 0x00f9}, {"ZTEMP3+1", 0x00fa}, {"RADFLG", 0x00fb},
    {"FLPTR", 0x00fc}, {"FLPTR+1", 0x00fd}, {"FPTR2", 0x00fe}, {"FPTR2+1", 0x00ff},
    // interrupt vectors and system timers
    {"VDSLST", 0x0200}, {"VDSLST+1", 0x0201}, {"VPRCED", 0x0202}, {"VPRCED+1", 0x0203}, {"VINTER", 0x0204},
    {"VINTER+1", 0x0205}, {"VBREAK", 0x0206}, {"VBREAK+1", 0x0207}, {"VKEYBD", 0x0208},
    {"VKEYBD+1", 0x0209}, {"VSERIN", 0x020a}, {"VSERIN+1", 0x020b}, {"VSEROR", 0x020c},
    {"VSEROR+1", 0x020d}, {"VSEROC", 0x020e}, {"VSEROC+1", 0x020f}, {"VTIMR1", 0x0210},
    {"VTIMR1+1", 0x0211}, {"VTIMR2", 0x0212}, {"VTIMR2+1", 0x0213}, {"VTIMR4", 0x0214},
    {"VTIMR4+1", 0x0215}, {"VIMIRQ", 0x0216}, {"VIMIRQ+1", 0x0217}, {"CDTMV1", 0x0218},
    {"CDTMV1+1", 0x0219}, {"CDTMV2", 0x021a}, {"CDTMV2+1", 0x021b}, {"CDTMV3", 0x021c},
    {"CDTMV3+1", 0x021d}, {"CDTMV4", 0x021e}, {"CDTMV4+1", 0x021f}, {"CDTMV5", 0x0220},
    {"CDTMV5+1", 0x0221}, {"VVBLKI", 0x0222}, {"VVBLKI+1", 0x0223}, {"VVBLKD", 0x0224},
    {"VVBLKD+1", 0x0225},
    // timer vectors and flags, shadow registers, serial bus, disk boot
    {"CDTMA1", 0x0226}, {"CDTMA1+1", 0x0227}, {"CDTMA2", 0x0228}, {"CDTMA2+1", 0x0229}, {"CDTMF3", 0x022a},
    {"SRTIMR", 0x022b}, {"CDTMF4", 0x022c}, {"INTEMP", 0x022d}, {"CDTMF5", 0x022e}, {"SDMCTL", 0x022f},
    {"SDLSTL", 0x0230}, {"SDLSTH", 0x0231}, {"SSKCTL", 0x0232}, {"SPARE", 0x0233}, {"LPENH", 0x0234},
    {"LPENV", 0x0235}, {"BRKKY", 0x0236}, {"BRKKY+1", 0x0237}, {"VPIRQ", 0x0238}, {"VPIRQ+1", 0x0239},
    {"CDEVIC", 0x023a}, {"CCOMND", 0x023b}, {"CAUX1", 0x023c}, {"CAUX2", 0x023d}, {"TMPSIO", 0x023e},
    {"ERRFLG", 0x023f}, {"DFLAGS", 0x0240}, {"DBSECT", 0x0241}, {"BOOTAD", 0x0242}, {"BOOTAD+1", 0x0243},
    {"COLDST", 0x0244}, {"RECLEN", 0x0245}, {"DSKTIM", 0x0246}, {"PDVMSK", 0x0247}, {"SHPDVS", 0x0248},
    {"PDMSK", 0x0249},
    // relocating loader, paddles, joysticks and triggers
    {"RELADR", 0x024a}, {"RELADR+1", 0x024b}, {"PPTMPA", 0x024c}, {"PPTMPX", 0x024d}, {"CHSALT", 0x026b},
    {"VSFLAG", 0x026c}, {"KEYDIS", 0x026d}, {"FINE", 0x026e}, {"GPRIOR", 0x026f}, {"PADDL0", 0x0270},
    {"PADDL1", 0x0271}, {"PADDL2", 0x0272}, {"PADDL3", 0x0273}, {"PADDL4", 0x0274}, {"PADDL5", 0x0275},
    {"PADDL6", 0x0276}, {"PADDL7", 0x0277}, {"STICK0", 0x0278}, {"STICK1", 0x0279}, {"STICK2", 0x027a},
    {"STICK3", 0x027b}, {"PTRIG0", 0x027c}, {"PTRIG1", 0x027d}, {"PTRIG2", 0x027e}, {"PTRIG3", 0x027f},
    {"PTRIG4", 0x0280}, {"PTRIG5", 0x0281}, {"PTRIG6", 0x0282}, {"PTRIG7", 0x0283}, {"STRIG0", 0x0284},
    {"STRIG1", 0x0285}, {"STRIG2", 0x0286}, {"STRIG3", 0x0287}, {"HIBYTE", 0x0288}, {"WMODE", 0x0289},
    {"BLIM", 0x028a}, {"IMASK", 0x028b}, {"JVECK", 0x028c}, {"NEWADR", 0x028e},
    // text window, tab and logical line maps, screen editor
    {"TXTROW", 0x0290}, {"TXTCOL", 0x0291}, {"TXTCOL+1", 0x0292}, {"TINDEX", 0x0293}, {"TXTMSC", 0x0294},
    {"TXTMSC+1", 0x0295}, {"TXTOLD", 0x0296}, {"TXTOLD+1", 0x0297}, {"TXTOLD+2", 0x0298},
    {"TXTOLD+3", 0x0299}, {"TXTOLD+4", 0x029a}, {"TXTOLD+5", 0x029b}, {"CRETRY", 0x029c}, {"HOLD3", 0x029d},
    {"SUBTMP", 0x029e}, {"HOLD2", 0x029f}, {"DMASK", 0x02a0}, {"TMPLBT", 0x02a1}, {"ESCFLG", 0x02a2},
    {"TABMAP", 0x02a3}, {"TABMAP+1", 0x02a4}, {"TABMAP+2", 0x02a5}, {"TABMAP+3", 0x02a6},
    {"TABMAP+4", 0x02a7}, {"TABMAP+5", 0x02a8}, {"TABMAP+6", 0x02a9}, {"TABMAP+7", 0x02aa},
    {"TABMAP+8", 0x02ab}, {"TABMAP+9", 0x02ac}, {"TABMAP+A", 0x02ad}, {"TABMAP+B", 0x02ae},
    {"TABMAP+C", 0x02af}, {"TABMAP+D", 0x02b0}, {"TABMAP+E", 0x02b1}, {"LOGMAP", 0x02b2},
    {"LOGMAP+1", 0x02b3}, {"LOGMAP+2", 0x02b4}, {"LOGMAP+3", 0x02b5}, {"INVFLG", 0x02b6},
    {"FILFLG", 0x02b7}, {"TMPROW", 0x02b8}, {"TMPCOL", 0x02b9}, {"TMPCOL+1", 0x02ba}, {"SCRFLG", 0x02bb},
    {"HOLD4", 0x02bc}, {"DRETRY", 0x02bd}, {"SHFLOC", 0x02be}, {"BOTSCR", 0x02bf},
    // colour shadow registers
    {"PCOLR0", 0x02c0}, {"PCOLR1", 0x02c1}, {"PCOLR2", 0x02c2}, {"PCOLR3", 0x02c3}, {"COLOR0", 0x02c4},
    {"COLOR1", 0x02c5}, {"COLOR2", 0x02c6}, {"COLOR3", 0x02c7}, {"COLOR4", 0x02c8},
    // loader, memory size, keyboard and screen editor
    {"RUNADR", 0x02c9}, {"RUNADR+1", 0x02ca}, {"HIUSED", 0x02cb}, {"HIUSED+1", 0x02cc}, {"ZHIUSE", 0x02cd},
    {"ZHIUSE+1", 0x02ce}, {"GBYTEA", 0x02cf}, {"GBYTEA+1", 0x02d0}, {"LOADAD", 0x02d1},
    {"LOADAD+1", 0x02d2}, {"ZLOADA", 0x02d3}, {"ZLOADA+1", 0x02d4}, {"DSCTLN", 0x02d5},
    {"DSCTLN+1", 0x02d6}, {"ACMISR", 0x02d7}, {"ACMISR+1", 0x02d8}, {"KRPDER", 0x02d9}, {"KEYREP", 0x02da},
    {"NOCLIK", 0x02db}, {"HELPFG", 0x02dc}, {"DMASAV", 0x02dd}, {"PBPNT", 0x02de}, {"PBUFSZ", 0x02df},
    {"RUNAD", 0x02e0}, {"RUNAD+1", 0x02e1}, {"INITAD", 0x02e2}, {"INITAD+1", 0x02e3}, {"RAMSIZ", 0x02e4},
    {"MEMTOP", 0x02e5}, {"MEMTOP+1", 0x02e6}, {"MEMLO", 0x02e7}, {"MEMLO+1", 0x02e8}, {"HNDLOD", 0x02e9},
    {"DVSTAT", 0x02ea}, {"DVSTAT+1", 0x02eb}, {"DVSTAT+2", 0x02ec}, {"DVSTAT+3", 0x02ed},
    {"CBAUDL", 0x02ee}, {"CBAUDH", 0x02ef}, {"CRSINH", 0x02f0}, {"KEYDEL", 0x02f1}, {"CH1", 0x02f2},
    {"CHACT", 0x02f3}, {"CHBAS", 0x02f4}, {"NEWROW", 0x02f5}, {"NEWCOL", 0x02f6}, {"NEWCOL+1", 0x02f7},
    {"ROWINC", 0x02f8}, {"COLINC", 0x02f9}, {"CHAR", 0x02fa}, {"ATACHR", 0x02fb}, {"CH", 0x02fc},
    {"FILDAT", 0x02fd}, {"DSPFLG", 0x02fe}, {"SSFLAG", 0x02ff},
    // device control block and serial bus
    {"DDEVIC", 0x0300}, {"DUNIT", 0x0301}, {"DCOMND", 0x0302}, {"DSTATS", 0x0303}, {"DBUFLO", 0x0304},
    {"DBUFHI", 0x0305}, {"DTIMLO", 0x0306}, {"DUNUSE", 0x0307}, {"DBYTLO", 0x0308}, {"DBYTHI", 0x0309},
    {"DAUX1", 0x030a}, {"DAUX2", 0x030b}, {"TIMER1", 0x030c}, {"TIMER1+1", 0x030d}, {"ADDCOR", 0x030e},
    {"CASFLG", 0x030f}, {"TIMER2", 0x0310}, {"TIMER2+1", 0x0311}, {"TEMP1", 0x0312}, {"TEMP1+1", 0x0313},
    {"TEMP2", 0x0314}, {"TEMP3", 0x0315}, {"SAVIO", 0x0316}, {"TIMFLG", 0x0317}, {"STACKP", 0x0318},
    {"TSTAT", 0x0319},
    // handler table and power-up bytes
    {"HATABS", 0x031a}, {"PUTBT1", 0x033d}, {"PUTBT2", 0x033e}, {"PUTBT3", 0x033f},
    // IOCBs 0 to 7
    {"B0-ICHID", 0x0340}, {"B0-ICDNO", 0x0341}, {"B0-ICCOM", 0x0342}, {"B0-ICSTA", 0x0343},
    {"B0-ICBAL", 0x0344}, {"B0-ICBAH", 0x0345}, {"B0-ICPTL", 0x0346}, {"B0-ICPTH", 0x0347},
    {"B0-ICBLL", 0x0348}, {"B0-ICBLH", 0x0349}, {"B0-ICAX1", 0x034a}, {"B0-ICAX2", 0x034b},
    {"B0-ICAX3", 0x034c}, {"B0-ICAX4", 0x034d}, {"B0-ICAX5", 0x034e}, {"B0-ICAX6", 0x034f},
    {"B1-ICHID", 0x0350}, {"B1-ICDNO", 0x0351}, {"B1-ICCOM", 0x0352}, {"B1-ICSTA", 0x0353},
    {"B1-ICBAL", 0x0354}, {"B1-ICBAH", 0x0355}, {"B1-ICPTL", 0x0356}, {"B1-ICPTH", 0x0357},
    {"B1-ICBLL", 0x0358}, {"B1-ICBLH", 0x0359}, {"B1-ICAX1", 0x035a}, {"B1-ICAX2", 0x035b},
    {"B1-ICAX3", 0x035c}, {"B1-ICAX4", 0x035d}, {"B1-ICAX5", 0x035e}, {"B1-ICAX6", 0x035f},
    {"B2-ICHID", 0x0360}, {"B2-ICDNO", 0x0361}, {"B2-ICCOM", 0x0362}, {"B2-ICSTA", 0x0363},
    {"B2-ICBAL", 0x0364}, {"B2-ICBAH", 0x0365}, {"B2-ICPTL", 0x0366}, {"B2-ICPTH", 0x0367},
    {"B2-ICBLL", 0x0368}, {"B2-ICBLH", 0x0369}, {"B2-ICAX1", 0x036a}, {"B2-ICAX2", 0x036b},
    {"B2-ICAX3", 0x036c}, {"B2-ICAX4", 0x036d}, {"B2-ICAX5", 0x036e}, {"B2-ICAX6", 0x036f},
    {"B3-ICHID", 0x0370}, {"B3-ICDNO", 0x0371}, {"B3-ICCOM", 0x0372}, {"B3-ICSTA", 0x0373},
    {"B3-ICBAL", 0x0374}, {"B3-ICBAH", 0x0375}, {"B3-ICPTL", 0x0376}, {"B3-ICPTH", 0x0377},
    {"B3-ICBLL", 0x0378}, {"B3-ICBLH", 0x0379}, {"B3-ICAX1", 0x037a}, {"B3-ICAX2", 0x037b},
    {"B3-ICAX3", 0x037c}, {"B3-ICAX4", 0x037d}, {"B3-ICAX5", 0x037e}, {"B3-ICAX6", 0x037f},
    {"B4-ICHID", 0x0380}, {"B4-ICDNO", 0x0381}, {"B4-ICCOM", 0x0382}, {"B4-ICSTA", 0x0383},
    {"B4-ICBAL", 0x0384}, {"B4-ICBAH", 0x0385}, {"B4-ICPTL", 0x0386}, {"B4-ICPTH", 0x0387},
    {"B4-ICBLL", 0x0388}, {"B4-ICBLH", 0x0389}, {"B4-ICAX1", 0x038a}, {"B4-ICAX2", 0x038b},
    {"B4-ICAX3", 0x038c}, {"B4-ICAX4", 0x038d}, {"B4-ICAX5", 0x038e}, {"B4-ICAX6", 0x038f},
    {"B5-ICHID", 0x0390}, {"B5-ICDNO", 0x0391}, {"B5-ICCOM", 0x0392}, {"B5-ICSTA", 0x0393},
    {"B5-ICBAL", 0x0394}, {"B5-ICBAH", 0x0395}, {"B5-ICPTL", 0x0396}, {"B5-ICPTH", 0x0397},
    {"B5-ICBLL", 0x0398}, {"B5-ICBLH", 0x0399}, {"B5-ICAX1", 0x039a}, {"B5-ICAX2", 0x039b},
    {"B5-ICAX3", 0x039c}, {"B5-ICAX4", 0x039d}, {"B5-ICAX5", 0x039e}, {"B5-ICAX6", 0x039f},
    {"B6-ICHID", 0x03a0}, {"B6-ICDNO", 0x03a1}, {"B6-ICCOM", 0x03a2}, {"B6-ICSTA", 0x03a3},
    {"B6-ICBAL", 0x03a4}, {"B6-ICBAH", 0x03a5}, {"B6-ICPTL", 0x03a6}, {"B6-ICPTH", 0x03a7},
    {"B6-ICBLL", 0x03a8}, {"B6-ICBLH", 0x03a9}, {"B6-ICAX1", 0x03aa}, {"B6-ICAX2", 0x03ab},
    {"B6-ICAX3", 0x03ac}, {"B6-ICAX4", 0x03ad}, {"B6-ICAX5", 0x03ae}, {"B6-ICAX6", 0x03af},
    {"B7-ICHID", 0x03b0}, {"B7-ICDNO", 0x03b1}, {"B7-ICCOM", 0x03b2}, {"B7-ICSTA", 0x03b3},
    {"B7-ICBAL", 0x03b4}, {"B7-ICBAH", 0x03b5}, {"B7-ICPTL", 0x03b6}, {"B7-ICPTH", 0x03b7},
    {"B7-ICBLL", 0x03b8}, {"B7-ICBLH", 0x03b9}, {"B7-ICAX1", 0x03ba}, {"B7-ICAX2", 0x03bb},
    {"B7-ICAX3", 0x03bc}, {"B7-ICAX4", 0x03bd}, {"B7-ICAX5", 0x03be}, {"B7-ICAX6", 0x03bf},
    // printer buffer, cartridge and BASIC flags, handler chain, cassette buffer
    {"PRNBUF", 0x03c0}, {"SUPERF", 0x03e8}, {"CKEY", 0x03e9}, {"CASSBT", 0x03ea}, {"CARTCK", 0x03eb},
    {"DERRF", 0x03ec}, {"ACMVAR", 0x03ed}, {"BASICF", 0x03f8}, {"MINTLK", 0x03f9}, {"GINTLK", 0x03fa},
    {"CHLINK", 0x03fb}, {"CHLINK+1", 0x03fc}, {"CASBUF", 0x03fd},
    // GTIA (a read name before the write name at the same address)
    {"M0PF", 0xd000}, {"HPOSP0", 0xd000}, {"M1PF", 0xd001}, {"HPOSP1", 0xd001}, {"M2PF", 0xd002},
    {"HPOSP2", 0xd002}, {"M3PF", 0xd003}, {"HPOSP3", 0xd003}, {"P0PF", 0xd004}, {"HPOSM0", 0xd004},
    {"P1PF", 0xd005}, {"HPOSM1", 0xd005}, {"P2PF", 0xd006}, {"HPOSM2", 0xd006}, {"P3PF", 0xd007},
    {"HPOSM3", 0xd007}, {"M0PL", 0xd008}, {"SIZEP0", 0xd008}, {"M1PL", 0xd009}, {"SIZEP1", 0xd009},
    {"M2PL", 0xd00a}, {"SIZEP2", 0xd00a}, {"M3PL", 0xd00b}, {"SIZEP3", 0xd00b}, {"P0PL", 0xd00c},
    {"SIZEM", 0xd00c}, {"P1PL", 0xd00d}, {"GRAFP0", 0xd00d}, {"P2PL", 0xd00e}, {"GRAFP1", 0xd00e},
    {"P3PL", 0xd00f}, {"GRAFP2", 0xd00f}, {"TRIG0", 0xd010}, {"GRAFP3", 0xd010}, {"TRIG1", 0xd011},
    {"GRAFM", 0xd011}, {"TRIG2", 0xd012}, {"COLPM0", 0xd012}, {"TRIG3", 0xd013}, {"COLPM1", 0xd013},
    {"PAL", 0xd014}, {"COLPM2", 0xd014}, {"COLPM3", 0xd015}, {"COLPF0", 0xd016}, {"COLPF1", 0xd017},
    {"COLPF2", 0xd018}, {"COLPF3", 0xd019}, {"COLBK", 0xd01a}, {"PRIOR", 0xd01b}, {"VDELAY", 0xd01c},
    {"GRACTL", 0xd01d}, {"HITCLR", 0xd01e}, {"CONSOL", 0xd01f},
    // POKEY (a read name before the write name at the same address)
    {"POT0", 0xd200}, {"AUDF1", 0xd200}, {"POT1", 0xd201}, {"AUDC1", 0xd201}, {"POT2", 0xd202},
    {"AUDF2", 0xd202}, {"POT3", 0xd203}, {"AUDC2", 0xd203}, {"POT4", 0xd204}, {"AUDF3", 0xd204},
    {"POT5", 0xd205}, {"AUDC3", 0xd205}, {"POT6", 0xd206}, {"AUDF4", 0xd206}, {"POT7", 0xd207},
    {"AUDC4", 0xd207}, {"ALLPOT", 0xd208}, {"AUDCTL", 0xd208}, {"KBCODE", 0xd209}, {"STIMER", 0xd209},
    {"RANDOM", 0xd20a}, {"SKREST", 0xd20a}, {"POTGO", 0xd20b}, {"SERIN", 0xd20d}, {"SEROUT", 0xd20d},
    {"IRQST", 0xd20e}, {"IRQEN", 0xd20e}, {"SKSTAT", 0xd20f}, {"SKCTL", 0xd20f},
    // PIA
    {"PORTA", 0xd300}, {"PORTB", 0xd301}, {"PACTL", 0xd302}, {"PBCTL", 0xd303},
    // ANTIC (a read name before the write name at the same address)
    {"DMACTL", 0xd400}, {"CHACTL", 0xd401}, {"DLISTL", 0xd402}, {"DLISTH", 0xd403}, {"HSCROL", 0xd404},
    {"VSCROL", 0xd405}, {"PMBASE", 0xd407}, {"CHBASE", 0xd409}, {"WSYNC", 0xd40a}, {"VCOUNT", 0xd40b},
    {"PENH", 0xd40c}, {"PENV", 0xd40d}, {"NMIEN", 0xd40e}, {"NMIST", 0xd40f}, {"NMIRES", 0xd40f},
    // floating-point package
    {"AFP", 0xd800}, {"FASC", 0xd8e6}, {"IFP", 0xd9aa}, {"FPI", 0xd9d2}, {"ZPRO", 0xda44}, {"ZF1", 0xda46},
    {"FSUB", 0xda60}, {"FADD", 0xda66}, {"FMUL", 0xdadb}, {"FDIV", 0xdb28}, {"PLYEVL", 0xdd40},
    {"FLD0R", 0xdd89}, {"FLD0P", 0xdd8d}, {"FLD1R", 0xdd98}, {"FLD1P", 0xdd9c}, {"FST0R", 0xdda7},
    {"FST0P", 0xddab}, {"FMOVE", 0xddb6}, {"EXP", 0xddc0}, {"EXP10", 0xddcc}, {"LOG", 0xdecd},
    {"LOG10", 0xded1},
    // OS vector table
    {"DSKINV", 0xe453}, {"CIOV", 0xe456}, {"SIOV", 0xe459}, {"SETVBV", 0xe45c}, {"SYSVBV", 0xe45f},
    {"XITVBV", 0xe462}, {"SIOINV", 0xe465}, {"SENDEV", 0xe468}, {"INTINV", 0xe46b}, {"CIOINV", 0xe46e},
    {"SELFSV", 0xe471}, {"WARMSV", 0xe474}, {"COLDSV", 0xe477}, {"RBLOKV", 0xe47a}, {"CSOPIV", 0xe47d},
    {"PUPDIV", 0xe480}, {"SELFTSV", 0xe483}, {"PENTV", 0xe486}, {"PHUNLV", 0xe489}, {"PHINIV", 0xe48c},
    {"GPDVV", 0xe48f},
    {nullptr, 0},
};
// clang-format on

uint8_t break_over = 0;
uint16_t break_addr_saved = 0xd000;
char old_s[MONITOR_LINE_SIZE];
int symtable_builtin_enable = 1;
int symtable_user_size = 0;
uint16_t search_start = 0;
uint16_t search_end = 0;
uint8_t search_pattern[SEARCH_PATTERN_SIZE];
int search_length = 0;
uint16_t monitor_addr = 0;
symtable_rec *symtable_user = nullptr;
FILE *monitor_in = nullptr;
FILE *monitor_out = nullptr;
int (*monitor_standin_hook)(void) = nullptr;

constexpr int LINES_PER_PAGE = 24;   // lines of a long listing between two pauses
constexpr int DISASM_LINES = 24;     // instructions listed by D and LOOP
constexpr int DUMP_LINES = 16;       // lines of 16 bytes shown by M
constexpr int LABEL_COLUMN = 28;     // column of the ";" before a label in a disassembly line
constexpr int LABEL_LINE_SIZE = 256; // a label file's line holds at most 255 characters
constexpr int LOOP_SCAN_BYTES = 126; // LOOP looks this far ahead for the closing branch
constexpr int DLIST_RUN_MAX = 240;   // longest run of identical display-list instructions shown as one
constexpr uint8_t OPCODE_JSR = 0x20;
constexpr uint8_t BRANCH_MASK = 0x1f; // opcode & BRANCH_MASK == BRANCH_BITS: a conditional branch
constexpr uint8_t BRANCH_BITS = 0x10;

static FILE *in(void) {
    return monitor_in ? monitor_in : stdin;
}
static FILE *out(void) {
    return monitor_out ? monitor_out : stdout;
}

static void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void say(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(out(), format, ap);
    va_end(ap);
}

// The system's text for the last error of a file, in the form perror gives it.
static void show_error(const char *filename) {
    say("%s: %s\n", filename, strerror(errno));
}

static bool is_branch(uint8_t op) {
    return (op & BRANCH_MASK) == BRANCH_BITS;
}
static int instruction_length(uint8_t op) {
    return optype6502[op] & OPTYPE_LENGTH;
}

// ---- Reading lines and words ----

// One line of at most size - 1 characters without its line end; the rest of a longer line is
// dropped, so that it is never taken for a command of its own. 0 at the end of input.
static int read_line(FILE *fp, char *buf, int size) {
    int c, n = 0;
    bool got = false;
    while ((c = getc(fp)) != EOF) {
        got = true;
        if (c == '\n') break;
        if (n < size - 1) buf[n++] = (char)c;
    }
    buf[n] = '\0';
    if (n > 0 && buf[n - 1] == '\r') buf[--n] = '\0';
    return got;
}

static int prompt_line(const char *prompt, char *buf, int size) {
    fputs(prompt, out());
    fflush(out());
    return read_line(in(), buf, size);
}

// The pause of a long listing; 0 when the user ends it (q, Q or the end of input).
static int continue_listing(void) {
    char s[MONITOR_LINE_SIZE];
    if (!prompt_line("Press Return to continue ('q' to quit): ", s, sizeof s)) return 0;
    return s[0] != 'q' && s[0] != 'Q';
}

static bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

static char *skip_blanks(char *s) {
    while (is_blank(*s))
        s++;
    return s;
}

// The next blank-separated word of *p (terminated in place), or null when there is none.
static char *next_word(char **p) {
    char *s = skip_blanks(*p);
    if (*s == '\0') {
        *p = s;
        return nullptr;
    }
    char *word = s;
    while (*s != '\0' && !is_blank(*s))
        s++;
    if (*s != '\0') *s++ = '\0';
    *p = s;
    return word;
}

// The next word as an address or value; 0 when it is missing or bad.
static int get_hex(char **p, uint16_t *value) {
    char *word = next_word(p);
    return word != nullptr && parse_hex(word, value);
}

// Two addresses, the second not below the first.
static int get_range(char **p, uint16_t *start, uint16_t *end) {
    return get_hex(p, start) && get_hex(p, end) && *end >= *start;
}

static void bad_argument(void) {
    say("Missing or bad argument!\n");
}

// ---- Labels ----

// The value of a label, user labels first; -1 when there is none.
static int label_value(const char *name) {
    for (int i = 0; i < symtable_user_size; i++)
        if (strcasecmp(symtable_user[i].name, name) == 0) return symtable_user[i].addr;
    if (symtable_builtin_enable)
        for (const symtable_rec *r = symtable_builtin; r->name != nullptr; r++)
            if (strcasecmp(r->name, name) == 0) return r->addr;
    return -1;
}

// The name shown for a value in a disassembly: a user label first, then the OS's, where an
// instruction that writes its operand takes the write name of a register read as another.
static const char *label_name(uint16_t value, bool writes) {
    for (int i = 0; i < symtable_user_size; i++)
        if (symtable_user[i].addr == value) return symtable_user[i].name;
    if (!symtable_builtin_enable) return nullptr;
    for (const symtable_rec *r = symtable_builtin; r->name != nullptr && r->addr <= value; r++) {
        if (r->addr != value) continue;
        if (writes && r[1].name != nullptr && r[1].addr == value) return r[1].name;
        return r->name;
    }
    return nullptr;
}

void free_user_labels(void) {
    for (int i = 0; i < symtable_user_size; i++)
        free(const_cast<char *>(symtable_user[i].name));
    free(symtable_user);
    symtable_user = nullptr;
    symtable_user_size = 0;
}

// The table starts with 128 entries and doubles whenever it is full.
static void add_user_label(const char *name, uint16_t value) {
    if (symtable_user == nullptr) {
        symtable_user =
            static_cast<symtable_rec *>(Util_malloc(SYMTABLE_USER_FIRST_SIZE * sizeof(symtable_rec)));
    } else if (symtable_user_size >= SYMTABLE_USER_FIRST_SIZE &&
               (symtable_user_size & (symtable_user_size - 1)) == 0) {
        size_t bytes = 2 * (size_t)symtable_user_size * sizeof(symtable_rec);
        symtable_user = static_cast<symtable_rec *>(Util_realloc(symtable_user, bytes));
    }
    symtable_user[symtable_user_size].name = Util_strdup(name);
    symtable_user[symtable_user_size].addr = value;
    symtable_user_size++;
}

static bool is_hex_digit(char c) {
    return isxdigit((unsigned char)c) != 0;
}

// A label in a line of a label file: the first run of 4 to 8 hexadecimal digits that ends in a
// blank or tab and is below 0x10000 gives the value, the rest after the blanks the name. Other
// runs are skipped with the character that ends them; a "-" ends the line.
static void scan_label_line(char *line) {
    char *p = line;
    while (*p != '\0') {
        if (*p == '-') return;
        if (!is_hex_digit(*p)) {
            p++;
            continue;
        }
        char *start = p;
        while (is_hex_digit(*p))
            p++;
        long digits = p - start;
        if (digits >= 4 && digits <= 8 && is_blank(*p)) {
            char number[9];
            memcpy(number, start, (size_t)digits);
            number[digits] = '\0';
            unsigned long value = strtoul(number, nullptr, 16);
            if (value < 0x10000) {
                char *name = skip_blanks(p);
                if (*name != '\0') add_user_label(name, (uint16_t)value);
                return;
            }
        }
        if (*p == '-') return;
        if (*p != '\0') p++;
    }
}

int load_user_labels(const char *filename) {
    if (filename == nullptr) {
        say("You must specify a filename\n");
        return 0;
    }
    FILE *fp = Util_fopenRegular(filename, "r");
    if (fp == nullptr) {
        show_error(filename);
        return 0;
    }
    int first = getc(fp); // a directory opens, but cannot be read: the labels stay then
    if (ferror(fp)) {
        show_error(filename);
        fclose(fp);
        return 0;
    }
    ungetc(first, fp);
    free_user_labels();
    char line[LABEL_LINE_SIZE];
    while (read_line(fp, line, sizeof line))
        scan_label_line(line);
    fclose(fp);
    say("Loaded %d labels\n", symtable_user_size);
    return 1;
}

int parse_hex(const char *s, uint16_t *hexval) {
    int number = Util_sscanhex(s); // -1 when not a hexadecimal number
    bool is_number = number >= 0 && number <= 0xffff;
    int label = label_value(s);
    if (label >= 0) {
        if (is_number && number != label) {
            say("%s is ambiguous. Use 0%X or %X instead.\n", s, number, label);
            return 0;
        }
        *hexval = (uint16_t)label;
        return 1;
    }
    if (!is_number) return 0;
    *hexval = (uint16_t)number;
    return 1;
}

// ---- Disassembly ----

uint16_t show_instruction(FILE *fp, uint16_t pc) {
    uint8_t op = memory[pc];
    uint8_t b1 = memory[(uint16_t)(pc + 1)];
    uint8_t b2 = memory[(uint16_t)(pc + 2)];
    const char *t = instr6502[op];
    const char *digit = strpbrk(t, "012"); // the operand's place in the template
    char line[64];
    int value = 0;
    if (digit == nullptr) {
        snprintf(line, sizeof line, "%04X: %02X        %s", pc, op, t);
    } else {
        int before = (int)(digit - t);
        if (*digit == '2') {
            value = b1 | b2 << 8;
            snprintf(line, sizeof line, "%04X: %02X %02X %02X  %.*s$%04X%s", pc, op, b1, b2, before, t, value,
                     digit + 1);
        } else {
            value = *digit == '1' ? b1 : (uint16_t)(pc + 2 + (int8_t)b1);
            snprintf(line, sizeof line,
                     *digit == '1' ? "%04X: %02X %02X     %.*s$%02X%s" : "%04X: %02X %02X     %.*s$%04X%s",
                     pc, op, b1, before, t, value, digit + 1);
        }
    }
    const char *name = nullptr;
    if (digit != nullptr && digit[-1] != '#')
        name = label_name((uint16_t)value, (optype6502[op] & OPTYPE_WRITE) != 0);
    if (name != nullptr)
        fprintf(fp, "%-*s;%s\n", LABEL_COLUMN, line, name);
    else
        fprintf(fp, "%s\n", line);
    return (uint16_t)(pc + instruction_length(op));
}

static char flag(uint8_t bit, char letter) {
    return (regP & bit) ? letter : '-';
}

static void show_registers(void) {
    say("%3d %3d A=%02X X=%02X Y=%02X S=%02X P=%c%c*-%c%c%c%c PC=", ypos, xpos, regA, regX, regY, regS,
        flag(N_FLAG, 'N'), flag(V_FLAG, 'V'), flag(D_FLAG, 'D'), flag(I_FLAG, 'I'), flag(Z_FLAG, 'Z'),
        flag(C_FLAG, 'C'));
}

void show_state(void) {
    show_registers();
    show_instruction(out(), regPC);
}

// D and LOOP: 24 instructions from addr; the current address moves past them.
static void disassemble(uint16_t addr) {
    for (int i = 0; i < DISASM_LINES; i++)
        addr = show_instruction(out(), addr);
    monitor_addr = addr;
}

// ---- The one-line assembler ----

static int find_template(const char *t) {
    for (int op = 0; op < 256; op++)
        if (strcmp(instr6502[op], t) == 0) return op;
    return -1;
}

static bool is_shift(const char *mnemonic) {
    for (const char *m : {"ASL", "LSR", "ROL", "ROR"})
        if (strncmp(mnemonic, m, 3) == 0) return true;
    return false;
}

// Assemble one line at *addr into memory (attributes ignored) and move *addr past it. The line
// is reduced to a template: the mnemonic (the letters it starts with), "#", "(", ")", "," and
// a trailing "!" as they come, X and Y after the operand, and the operand replaced by the
// digit of the first template that matches: "0" (branch target), "1" (byte), "2" (word).
static void assemble_line(char *s, uint16_t *addr) {
    Util_strupper(s);
    char *p = skip_blanks(s);
    char t[2 * MONITOR_LINE_SIZE + 2]; // every character of the line adds at most two
    int n = 0;
    while (*p >= 'A' && *p <= 'Z')
        t[n++] = *p++;
    const int mnemonic_len = n;
    if (mnemonic_len == 0) {
        say("Invalid instruction!\n");
        return;
    }
    int digit_at = -1;
    uint16_t value = 0;
    bool operand_is_a = false;
    while (*p != '\0') {
        char c = *p;
        if (is_blank(c) || c == '$' || c == '@') {
            p++;
            continue;
        }
        if (n == mnemonic_len) t[n++] = ' ';
        if (c == '#' || c == '(' || c == ')' || c == ',') {
            t[n++] = c;
            p++;
            continue;
        }
        if (c == '!') { // the undocumented twins of documented forms
            if (t[n - 1] != ' ') t[n++] = ' ';
            t[n++] = '!';
            p++;
            continue;
        }
        char *word = p;
        while (*p != '\0' && strchr(" \t$@#(),!", *p) == nullptr)
            p++;
        char end = *p;
        *p = '\0';
        if (digit_at < 0) {
            if (!parse_hex(word, &value)) {
                say("Invalid operand!\n");
                return;
            }
            operand_is_a = strcmp(word, "A") == 0;
            digit_at = n;
            t[n++] = '0';
        } else if (strcmp(word, "X") == 0 || strcmp(word, "Y") == 0) {
            t[n++] = word[0];
        } else {
            say("Invalid instruction!\n");
            return;
        }
        *p = end;
    }
    t[n] = '\0';
    int op = -1;
    if (digit_at < 0) {
        op = find_template(t);
    } else {
        for (char d : {'0', '1', '2'}) {
            if (d == '1' && value > 0xff) continue;
            t[digit_at] = d;
            if ((op = find_template(t)) >= 0) break;
        }
    }
    if (op < 0) {
        say("Invalid instruction!\n");
        return;
    }
    char digit = digit_at >= 0 ? t[digit_at] : '\0';
    if (operand_is_a && digit == '1' && mnemonic_len == 3 && is_shift(t) && digit_at == 4 && t[5] == '\0') {
        say("\"%.3s A\" is ambiguous.\nUse \"%.3s\" for accumulator mode or \"%.3s 0A\" for zeropage mode.\n",
            t, t, t);
        return;
    }
    uint16_t a = *addr;
    uint8_t lo = (uint8_t)value, hi = (uint8_t)(value >> 8);
    if (digit == '0') {
        int offset = (int16_t)(uint16_t)(value - (uint16_t)(a + 2));
        if (offset < -128 || offset > 127) {
            say("Branch out of range!\n");
            return;
        }
        lo = (uint8_t)offset;
    }
    int len = instruction_length((uint8_t)op);
    memory[a] = (uint8_t)op;
    if (len > 1) memory[(uint16_t)(a + 1)] = lo;
    if (len > 2) memory[(uint16_t)(a + 2)] = hi;
    *addr = (uint16_t)(a + len);
}

static bool is_blank_line(const char *s) {
    while (is_blank(*s))
        s++;
    return *s == '\0';
}

static void assembler(char **p) {
    uint16_t addr = monitor_addr;
    uint16_t start;
    if (get_hex(p, &start)) addr = start;
    say("Simple assembler (enter empty line to exit)\n");
    char s[MONITOR_LINE_SIZE];
    for (;;) {
        char prompt[8];
        snprintf(prompt, sizeof prompt, "%04X: ", addr);
        if (!prompt_line(prompt, s, sizeof s) || is_blank_line(s)) break;
        assemble_line(s, &addr);
    }
    monitor_addr = addr;
}

// ---- Listings of the display list and the chips ----

static uint16_t dl_word(uint16_t *addr) {
    uint8_t lo = ANTIC_GetDLByte(addr); // two single reads: a listing latches nothing into GTIA
    return (uint16_t)(lo | ANTIC_GetDLByte(addr) << 8);
}

static bool loads_memory_scan(uint8_t ir) {
    return (ir & 0x0f) > 1 && (ir & 0x40);
}

// The display list from addr: runs of identical instructions are shown once with their
// length; a JMP is followed, a JVB ends the listing.
static void show_dlist(uint16_t addr) {
    for (int lines = 0;; lines++) {
        if (lines > 0 && lines % LINES_PER_PAGE == 0 && !continue_listing()) return;
        uint16_t at = addr;
        uint8_t ir = ANTIC_GetDLByte(&addr);
        if ((ir & 0x0f) == 1) {
            uint16_t target = dl_word(&addr);
            say("%04X: %s%s %04X\n", at, (ir & 0x80) ? "DLI " : "", (ir & 0x40) ? "JVB" : "JMP", target);
            if (ir & 0x40) return;
            addr = target;
            continue;
        }
        uint16_t lms = loads_memory_scan(ir) ? dl_word(&addr) : 0;
        int run = 1;
        for (; run < DLIST_RUN_MAX; run++) {
            uint16_t next = addr;
            if (ANTIC_GetDLByte(&next) != ir || (loads_memory_scan(ir) && dl_word(&next) != lms)) break;
            addr = next;
        }
        say("%04X: ", at);
        if (run > 1) say("%dx ", run);
        if (ir & 0x80) say("DLI ");
        if ((ir & 0x0f) == 0) {
            say("%c BLANK\n", '1' + ((ir >> 4) & 7));
            continue;
        }
        if (ir & 0x40) say("LMS %04X ", lms);
        if (ir & 0x20) say("VSCROL ");
        if (ir & 0x10) say("HSCROL ");
        say("MODE %X\n", ir & 0x0f);
    }
}

static void show_antic(void) {
    say("DMACTL=%02X    CHACTL=%02X    DLISTL=%02X    DLISTH=%02X    HSCROL=%02X    VSCROL=%02X\n", DMACTL,
        CHACTL, dlist & 0xff, dlist >> 8, HSCROL, VSCROL);
    say("PMBASE=%02X    CHBASE=%02X    VCOUNT=%02X    NMIEN= %02X    ypos=%4d\n", PMBASE, CHBASE,
        ANTIC_GetByte(0xd400 + ANTIC_OFFSET_VCOUNT), NMIEN, ypos);
}

static void show_pia(void) {
    say("PACTL= %02X    PBCTL= %02X    PORTA= %02X    PORTB= %02X\n", PACTL, PBCTL, PORTA, PORTB);
}

static void show_gtia(void) {
    say("HPOSP0=%02X    HPOSP1=%02X    HPOSP2=%02X    HPOSP3=%02X\n", HPOSP[0], HPOSP[1], HPOSP[2], HPOSP[3]);
    say("HPOSM0=%02X    HPOSM1=%02X    HPOSM2=%02X    HPOSM3=%02X\n", HPOSM[0], HPOSM[1], HPOSM[2], HPOSM[3]);
    say("SIZEP0=%02X    SIZEP1=%02X    SIZEP2=%02X    SIZEP3=%02X    SIZEM= %02X\n", SIZEP[0], SIZEP[1],
        SIZEP[2], SIZEP[3], SIZEM);
    say("GRAFP0=%02X    GRAFP1=%02X    GRAFP2=%02X    GRAFP3=%02X    GRAFM= %02X\n", GRAFP[0], GRAFP[1],
        GRAFP[2], GRAFP[3], GRAFM);
    say("COLPM0=%02X    COLPM1=%02X    COLPM2=%02X    COLPM3=%02X    PRIOR= %02X    VDELAY=%02X\n", COLPM[0],
        COLPM[1], COLPM[2], COLPM[3], PRIOR, VDELAY);
    say("COLPF0=%02X    COLPF1=%02X    COLPF2=%02X    COLPF3=%02X    COLBK= %02X    GRACTL=%02X\n", COLPF[0],
        COLPF[1], COLPF[2], COLPF[3], COLBK, GRACTL);
}

static void show_pokey(void) {
    say("AUDF1= %02X    AUDF2= %02X    AUDF3= %02X    AUDF4= %02X    AUDCTL=%02X    KBCODE=%02X\n", AUDF[0],
        AUDF[1], AUDF[2], AUDF[3], AUDCTL[0], KBCODE);
    say("AUDC1= %02X    AUDC2= %02X    AUDC3= %02X    AUDC4= %02X    IRQEN= %02X    IRQST= %02X\n", AUDC[0],
        AUDC[1], AUDC[2], AUDC[3], IRQEN, IRQST);
    if (!stereo_enabled) return;
    say("Second chip:\n");
    say("AUDF1= %02X    AUDF2= %02X    AUDF3= %02X    AUDF4= %02X\n", AUDF[4], AUDF[5], AUDF[6], AUDF[7]);
    say("AUDC1= %02X    AUDC2= %02X    AUDC3= %02X    AUDC4= %02X\n", AUDC[4], AUDC[5], AUDC[6], AUDC[7]);
}

// The last 64 instructions, oldest first, with the scanline and cycle at which each began.
static void show_history(void) {
    for (int i = 0; i < REMEMBER_PC_STEPS; i++) {
        int k = (remember_PC_curpos + i) % REMEMBER_PC_STEPS;
        say("%3d %3d ", remember_xpos[k] >> 8, remember_xpos[k] & 0xff);
        show_instruction(out(), remember_PC[k]);
    }
}

static void show_jumps(void) {
    for (int i = 0; i < REMEMBER_JMP_STEPS; i++)
        show_instruction(out(), remember_JMP[(remember_jmp_curpos + i) % REMEMBER_JMP_STEPS]);
}

// The stack above S; two bytes that point just past a JSR are shown as its return address.
static void show_stack(void) {
    for (int a = 0x100 + regS + 1; a <= 0x1ff;) {
        if (a < 0x1ff) {
            uint16_t jsr = (uint16_t)((memory[a] | memory[a + 1] << 8) - 2);
            if (memory[jsr] == OPCODE_JSR) {
                say("%04X: %02X %02X  %04X: JSR %04X\n", a, memory[a], memory[a + 1], jsr,
                    memory[(uint16_t)(jsr + 1)] | memory[(uint16_t)(jsr + 2)] << 8);
                a += 2;
                continue;
            }
        }
        say("%04X: %02X\n", a, memory[a]);
        a++;
    }
}

// ---- Memory commands ----

// M: 16 lines of 16 bytes, read as the processor reads them (chip registers included).
static void show_memory(uint16_t a) {
    for (int line = 0; line < DUMP_LINES; line++) {
        uint8_t bytes[16];
        say("%04X: ", a);
        for (int i = 0; i < 16; i++) {
            bytes[i] = MEMORY_GetByte((uint16_t)(a + i));
            say("%02X ", bytes[i]);
        }
        say(" ");
        for (uint8_t b : bytes)
            say("%c", b >= 0x20 && b <= 0x7a && b != 0x60 ? b : '.');
        say("\n");
        a = (uint16_t)(a + 16);
    }
    monitor_addr = a;
}

// Values after an address: each gives one byte, or two (low first) above 0xFF. 0 when one is
// bad or none is given.
static int get_bytes(char **p, uint8_t *bytes, int size, int *count) {
    char *word;
    *count = 0;
    while ((word = next_word(p)) != nullptr) {
        uint16_t v;
        if (!parse_hex(word, &v) || *count + 2 > size) return 0;
        bytes[(*count)++] = (uint8_t)v;
        if (v > 0xff) bytes[(*count)++] = (uint8_t)(v >> 8);
    }
    return *count > 0;
}

// C: chip registers are written as the processor writes them; RAM and ROM straight.
static void change_memory(char **p) {
    uint16_t a;
    uint8_t bytes[MONITOR_LINE_SIZE];
    int count;
    if (!get_hex(p, &a) || !get_bytes(p, bytes, sizeof bytes, &count)) {
        bad_argument();
        return;
    }
    for (int i = 0; i < count; i++, a++) {
        if (attrib[a] == ATTR_HARDWARE)
            Zelmorix_PutByte(a, bytes[i]);
        else
            memory[a] = bytes[i];
    }
    monitor_addr = a;
}

static void fill_memory(char **p) {
    uint16_t start, end, value;
    if (!get_range(p, &start, &end) || !get_hex(p, &value)) {
        bad_argument();
        return;
    }
    memset(memory + start, value & 0xff, (size_t)(end - start + 1));
}

static void search_memory(char **p) {
    uint16_t start, end;
    uint8_t pattern[MONITOR_LINE_SIZE];
    int length;
    char *rest = skip_blanks(*p);
    if (*rest != '\0') {
        if (!get_range(p, &start, &end) || !get_bytes(p, pattern, sizeof pattern, &length) ||
            length > SEARCH_PATTERN_SIZE) {
            bad_argument();
            return;
        }
        search_start = start;
        search_end = end;
        memcpy(search_pattern, pattern, (size_t)length);
        search_length = length;
    } else if (search_length == 0) {
        bad_argument();
        return;
    }
    for (int a = search_start; a <= search_end; a++) {
        int i = 0;
        while (i < search_length && MEMORY_GetByte((uint16_t)(a + i)) == search_pattern[i])
            i++;
        if (i == search_length) say("Found at %04X\n", a);
    }
}

static void sum_memory(char **p) {
    uint16_t start, end;
    if (!get_range(p, &start, &end)) {
        bad_argument();
        return;
    }
    int sum = 0;
    for (int a = start; a <= end; a++)
        sum += memory[a];
    say("SUM: %X\n", sum);
}

// READ file start count: straight into memory, never past its end.
static void read_file(char **p) {
    char *filename = next_word(p);
    uint16_t start, count;
    if (filename == nullptr || !get_hex(p, &start) || !get_hex(p, &count) || start + count > 0x10000) {
        bad_argument();
        return;
    }
    FILE *fp = Util_fopenRegular(filename, "rb");
    if (fp == nullptr) {
        show_error(filename);
        return;
    }
    size_t got = fread(memory + start, 1, count, fp);
    if (got == 0 && count > 0) {
        if (ferror(fp))
            show_error(filename);
        else
            say("%s: nothing to read\n", filename);
    }
    fclose(fp);
}

static void write_file(char **p) {
    uint16_t start, end;
    if (!get_range(p, &start, &end)) {
        bad_argument();
        return;
    }
    const char *filename = next_word(p);
    if (filename == nullptr) filename = "memdump.dat";
    FILE *fp = fopen(filename, "wb");
    if (fp == nullptr) {
        show_error(filename);
        return;
    }
    size_t size = (size_t)(end - start + 1);
    bool written = fwrite(memory + start, 1, size, fp) == size;
    if (fclose(fp) != 0) written = false;
    if (!written) show_error(filename);
}

static void set_attributes(char **p, uint8_t attr, const char *name) {
    uint16_t start, end;
    if (!get_range(p, &start, &end)) {
        bad_argument();
        return;
    }
    memset(attrib + start, attr, (size_t)(end - start + 1));
    say("Changed memory from %04X to %04X into %s\n", start, end, name);
}

// LOOP: the conditional branch within 126 bytes after addr that jumps back to addr or before.
static void show_loop(char **p) {
    uint16_t addr = monitor_addr;
    uint16_t given;
    if (get_hex(p, &given)) addr = given;
    uint16_t a = addr;
    for (int scanned = 0; scanned < LOOP_SCAN_BYTES;) {
        uint8_t op = memory[a];
        if (is_branch(op)) {
            uint16_t target = (uint16_t)(a + 2 + (int8_t)memory[(uint16_t)(a + 1)]);
            if (target <= addr) {
                disassemble(target);
                return;
            }
        }
        scanned += instruction_length(op);
        a = (uint16_t)(a + instruction_length(op));
    }
    say("Conditional loop containing instruction at %04X not detected\n", addr);
}

// ---- Registers and break conditions ----

static void set_pc(char **p) {
    uint16_t v;
    if (get_hex(p, &v))
        regPC = v;
    else
        say("Invalid argument!\n");
}

static void set_register(char **p, uint8_t *reg) {
    uint16_t v;
    if (get_hex(p, &v) && v <= 0xff)
        *reg = (uint8_t)v;
    else
        say("Invalid argument!\n");
}

static void set_flag(char **p, uint8_t bit) {
    uint16_t v;
    if (get_hex(p, &v) && v <= 1)
        regP = v ? (uint8_t)(regP | bit) : (uint8_t)(regP & ~bit);
    else
        say("Invalid argument (should be 0 or 1)!\n");
}

static void break_pc(char **p) {
    uint16_t v;
    char *word = next_word(p);
    if (word != nullptr && parse_hex(word, &v)) break_addr = v;
    if (break_addr >= 0xd000 && break_addr <= 0xd7ff)
        say("PC breakpoint disabled\n");
    else
        say("Breakpoint at PC=%04X\n", break_addr);
}

// BLINE n: break at scanline n; 1008-1247 instead mark line n - 1000 on the screen.
static void break_line(char **p) {
    char *word = next_word(p);
    if (word != nullptr) {
        int n = Util_sscandec(word);
        if (n >= 0) break_ypos = n;
    }
    if (break_ypos >= 1008 && break_ypos <= 1247)
        say("Blinking scanline %d\n", break_ypos - 1000);
    else if (break_ypos > 311)
        say("BLINE disabled\n");
    else
        say("Breakpoint set at scanline %d\n", break_ypos);
}

static void break_on_brk(char **p) {
    char *word = next_word(p);
    if (word == nullptr)
        say("Break on BRK is %sabled\n", break_brk ? "en" : "dis");
    else if (strcasecmp(word, "ON") == 0)
        break_brk = 1;
    else if (strcasecmp(word, "OFF") == 0)
        break_brk = 0;
    else
        say("Invalid argument. Usage: BBRK ON or OFF\n");
}

// O: over a JSR or a conditional branch a temporary break point after it stands in for the
// user's one until it fires; any other instruction is a single step.
static void step_over(void) {
    uint8_t op = memory[regPC];
    if (op == OPCODE_JSR || is_branch(op)) {
        break_addr_saved = break_addr;
        break_addr = (uint16_t)(regPC + instruction_length(op));
        break_over = 1;
    } else {
        break_step = 1;
    }
}

// ---- Labels ----

static void labels_info(void) {
    say("Built-in labels are %sabled.\n", symtable_builtin_enable ? "en" : "dis");
    if (symtable_user_size == 0)
        say("There are no user-defined labels.\n");
    else
        say("Using %d user-defined label%s.\n", symtable_user_size, symtable_user_size == 1 ? "" : "s");
    say("Labels are displayed in disassembly listings.\n"
        "You may also use them as command arguments and in the built-in assembler.\n"
        "Usage:\n"
        "LABELS OFF            - no labels\n"
        "LABELS BUILTIN        - use only built-in labels\n"
        "LABELS LOAD filename  - use only labels loaded from file\n"
        "LABELS ADD filename   - use built-in and loaded labels\n"
        "LABELS SET name value - define a label\n"
        "LABELS LIST           - list user-defined labels\n");
}

static void labels_set(char **p) {
    char *name = next_word(p);
    uint16_t value;
    if (name == nullptr || !get_hex(p, &value)) {
        say("Missing or bad arguments\n");
        return;
    }
    for (int i = 0; i < symtable_user_size; i++) {
        if (strcasecmp(symtable_user[i].name, name) != 0) continue;
        if (symtable_user[i].addr != value)
            say("%s redefined (previous value: %04X)\n", symtable_user[i].name, symtable_user[i].addr);
        symtable_user[i].addr = value;
        return;
    }
    add_user_label(name, value);
}

static void labels_list(void) {
    for (int i = 0; i < symtable_user_size; i++) {
        bool pause = i == LINES_PER_PAGE - 1 ||
                     (i > LINES_PER_PAGE - 1 && (i - LINES_PER_PAGE + 1) % LINES_PER_PAGE == 0);
        if (pause && !continue_listing()) return;
        say("%04X %s\n", symtable_user[i].addr, symtable_user[i].name);
    }
}

static void labels_command(char **p) {
    char *sub = next_word(p);
    if (sub == nullptr) {
        labels_info();
        return;
    }
    Util_strupper(sub);
    if (strcmp(sub, "OFF") == 0 || strcmp(sub, "BUILTIN") == 0) {
        symtable_builtin_enable = strcmp(sub, "BUILTIN") == 0;
        free_user_labels();
    } else if (strcmp(sub, "LOAD") == 0 || strcmp(sub, "ADD") == 0) {
        if (load_user_labels(next_word(p))) symtable_builtin_enable = strcmp(sub, "ADD") == 0;
    } else if (strcmp(sub, "SET") == 0) {
        labels_set(p);
    } else if (strcmp(sub, "LIST") == 0) {
        labels_list();
    } else {
        say("Invalid command, type \"LABELS\" for help\n");
    }
}

// ---- Help ----

struct HelpLine {
    const char *command; // the command and its arguments
    const char *meaning;
};

constexpr HelpLine help_first_page[] = {
    {"CONT", "Continue emulation"},
    {"SHOW", "Show the registers and the next instruction"},
    {"STACK", "Show the stack, with the return addresses of JSRs"},
    {"SET{PC,A,X,Y,S} value", "Set a register"},
    {"SET{N,V,D,I,Z,C} 0 or 1", "Clear or set a flag"},
    {"C addr value...", "Change memory (a value above FF takes two bytes)"},
    {"D [addr]", "Disassemble 24 instructions"},
    {"F start end value", "Fill memory"},
    {"M [addr]", "Show 256 bytes of memory"},
    {"S [start end value...]", "Search memory (again, without arguments)"},
    {"LOOP [addr]", "Disassemble the loop that contains addr"},
    {"ROM start end", "Make memory ROM"},
    {"RAM start end", "Make memory RAM"},
    {"HARDWARE start end", "Make memory chip registers"},
    {"READ file start count", "Read a file into memory"},
    {"WRITE start end [file]", "Write memory to a file (memdump.dat)"},
    {"SUM start end", "Add up the bytes of memory"},
};

constexpr HelpLine help_second_page[] = {
    {"A [addr]", "Assemble, one instruction a line (an empty line ends)"},
    {"DLIST [addr]", "List the display list"},
    {"ANTIC, GTIA, PIA, POKEY", "Show a chip's registers"},
    {"LABELS [command] [arguments]", "Labels (LABELS alone explains them)"},
    {"BPC [addr]", "Break point at addr (D000-D7FF: none)"},
    {"BLINE [n]", "Break at scanline n (1008-1247: mark line n-1000)"},
    {"BBRK [ON or OFF]", "Enter the monitor at a BRK"},
    {"HISTORY or H", "The last 64 instructions"},
    {"JUMPS", "The last 16 JMPs and JSRs"},
    {"G", "Execute one instruction"},
    {"O", "Step over a JSR or a conditional branch"},
    {"R", "Run until the subroutine returns"},
    {"COLDSTART, WARMSTART", "Reset the machine and continue"},
    {"!command", "Run a shell command"},
    {"HELP or ?", "This text"},
    {"QUIT or EXIT", "End the program"},
};

static void show_help(void) {
    for (const HelpLine &h : help_first_page)
        say("%-31s- %s\n", h.command, h.meaning);
    char s[MONITOR_LINE_SIZE];
    if (!prompt_line("Press return to continue: ", s, sizeof s)) return;
    for (const HelpLine &h : help_second_page)
        say("%-31s- %s\n", h.command, h.meaning);
}

// ---- The command loop ----

constexpr int STAY = -1; // a command's result: the monitor goes on reading commands

// One command with its arguments; STAY, or the monitor's result (1 go on emulating, 0 end).
static int run_command(const char *cmd, char *args) {
    char **p = &args;
    struct Register {
        const char *command;
        uint8_t *reg;
    };
    const Register registers[] = {{"SETA", &regA}, {"SETX", &regX}, {"SETY", &regY}, {"SETS", &regS}};
    struct Flag {
        const char *command;
        uint8_t bit;
    };
    constexpr Flag flags[] = {{"SETN", N_FLAG}, {"SETV", V_FLAG}, {"SETD", D_FLAG},
                              {"SETI", I_FLAG}, {"SETZ", Z_FLAG}, {"SETC", C_FLAG}};
    for (const Register &r : registers) {
        if (strcmp(cmd, r.command) != 0) continue;
        set_register(p, r.reg);
        return STAY;
    }
    for (const Flag &f : flags) {
        if (strcmp(cmd, f.command) != 0) continue;
        set_flag(p, f.bit);
        return STAY;
    }
    // The commands that leave the monitor.
    if (strcmp(cmd, "CONT") == 0) return 1;
    if (strcmp(cmd, "QUIT") == 0 || strcmp(cmd, "EXIT") == 0) return 0;
    if (strcmp(cmd, "G") == 0) {
        break_step = 1;
        return 1;
    }
    if (strcmp(cmd, "O") == 0) {
        step_over();
        return 1;
    }
    if (strcmp(cmd, "R") == 0) {
        break_ret = 1;
        ret_nesting = 1;
        return 1;
    }
    if (strcmp(cmd, "COLDSTART") == 0 || strcmp(cmd, "WARMSTART") == 0) {
        if (cmd[0] == 'C')
            Coldstart();
        else
            Warmstart();
        return 1;
    }
    uint16_t a;
    if (strcmp(cmd, "BBRK") == 0)
        break_on_brk(p);
    else if (strcmp(cmd, "BPC") == 0)
        break_pc(p);
    else if (strcmp(cmd, "BLINE") == 0)
        break_line(p);
    else if (strcmp(cmd, "HISTORY") == 0 || strcmp(cmd, "H") == 0)
        show_history();
    else if (strcmp(cmd, "JUMPS") == 0)
        show_jumps();
    else if (strcmp(cmd, "DLIST") == 0)
        show_dlist(get_hex(p, &a) ? a : dlist);
    else if (strcmp(cmd, "SETPC") == 0)
        set_pc(p);
    else if (strcmp(cmd, "SHOW") == 0)
        show_state();
    else if (strcmp(cmd, "STACK") == 0)
        show_stack();
    else if (strcmp(cmd, "ROM") == 0)
        set_attributes(p, ATTR_ROM, "ROM");
    else if (strcmp(cmd, "RAM") == 0)
        set_attributes(p, ATTR_RAM, "RAM");
    else if (strcmp(cmd, "HARDWARE") == 0)
        set_attributes(p, ATTR_HARDWARE, "HARDWARE");
    else if (strcmp(cmd, "READ") == 0)
        read_file(p);
    else if (strcmp(cmd, "WRITE") == 0)
        write_file(p);
    else if (strcmp(cmd, "SUM") == 0)
        sum_memory(p);
    else if (strcmp(cmd, "C") == 0)
        change_memory(p);
    else if (strcmp(cmd, "D") == 0)
        disassemble(get_hex(p, &a) ? a : monitor_addr);
    else if (strcmp(cmd, "F") == 0)
        fill_memory(p);
    else if (strcmp(cmd, "M") == 0)
        show_memory(get_hex(p, &a) ? a : monitor_addr);
    else if (strcmp(cmd, "S") == 0)
        search_memory(p);
    else if (strcmp(cmd, "LOOP") == 0)
        show_loop(p);
    else if (strcmp(cmd, "LABELS") == 0)
        labels_command(p);
    else if (strcmp(cmd, "ANTIC") == 0)
        show_antic();
    else if (strcmp(cmd, "PIA") == 0)
        show_pia();
    else if (strcmp(cmd, "GTIA") == 0)
        show_gtia();
    else if (strcmp(cmd, "POKEY") == 0)
        show_pokey();
    else if (strcmp(cmd, "A") == 0)
        assembler(p);
    else if (strcmp(cmd, "HELP") == 0 || strcmp(cmd, "?") == 0)
        show_help();
    else
        say("Invalid command!\n");
    return STAY;
}

// A typed line. An empty one repeats the first word of the last non-empty line, so that
// Return after D, M or S goes on listing or searching; "!" hands the rest to the shell.
static int run_line(char *s) {
    if (is_blank_line(s)) {
        char *first = skip_blanks(old_s);
        size_t len = strcspn(first, " \t");
        memcpy(s, first, len);
        s[len] = '\0';
        if (len == 0) return STAY;
    } else {
        Util_strlcpy(old_s, s, sizeof old_s);
    }
    if (s[0] == '!') {
        fflush(out());
        fflush(stdout);
        if (system(s + 1) == -1) show_error("sh");
        return STAY;
    }
    char *args = s;
    char *cmd = next_word(&args);
    Util_strupper(cmd);
    return run_command(cmd, args);
}

// Why the monitor was entered; a temporary break point of step-over is taken away silently.
static void report_entry(void) {
    if (break_over) {
        break_addr = break_addr_saved;
        break_over = 0;
    } else if (regPC == break_addr) {
        say("(breakpoint at %04X)\n", break_addr);
    } else if (ypos == break_ypos) {
        say("(breakpoint at scanline %d)\n", ypos);
    } else if (break_ret && ret_nesting <= 0) {
        say("(returned)\n");
    }
}

int monitor(void) {
    if (monitor_standin_hook != nullptr) return monitor_standin_hook();
    CPU_GetStatus();
    report_entry();
    break_ret = 0;
    break_step = 0;
    show_state();
    monitor_addr = regPC;
    char s[MONITOR_LINE_SIZE];
    int result = STAY;
    while (result == STAY) {
        if (!prompt_line("> ", s, sizeof s)) {
            say("\nEnd of input: leaving the program\n");
            result = 0;
        } else {
            result = run_line(s);
        }
    }
    fflush(out());
    return result;
}

int MONITOR_Initialise(int *argc, char *argv[]) {
    int j = 1;
    for (int i = 1; i < *argc; i++) {
        if (strcmp(argv[i], "-monitor") == 0) {
            break_step = 1; // the monitor opens after the first instruction
        } else if (strcmp(argv[i], "-bpc") == 0) {
            uint16_t addr;
            if (i + 1 >= *argc)
                Aprint("Missing argument for '-bpc'");
            else if (parse_hex(argv[++i], &addr))
                break_addr = addr;
            else
                Aprint("Invalid break point address '%s'", argv[i]);
        } else {
            if (strcmp(argv[i], "-help") == 0) {
                Aprint("\t-monitor         Enter the monitor at start (after the first instruction)");
                Aprint("\t-bpc <addr>      Enter the monitor when the program reaches addr (hexadecimal)");
            }
            argv[j++] = argv[i];
        }
    }
    if (*argc > 0) *argc = j;
    return 1;
}
