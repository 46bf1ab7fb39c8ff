// The monitor's labels: the OS's equates built in, the user's labels from label files and the
// LABELS command, the names a disassembly shows for addresses and the values typed in their
// place.
#include "monitor/labels.h"
#include "monitor/console.h"
#include "core/util.h"
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// The names of the OS's equates with their addresses, in address order; a register that reads
// as one thing and is written as another has its read name first.
// clang-format off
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

int symtable_builtin_enable = 1;
// Entries in use. The capacity is not stored: add_user_label derives it from this count, so the
// count may only grow by one at a time or go back to zero together with the table.
int symtable_user_size = 0;
// The array and each name in it are heap copies owned by this module and released by
// free_user_labels; null until the first label is added.
symtable_rec *symtable_user = nullptr;

constexpr int LABEL_LINE_SIZE = 256; // a label file's line holds at most 255 characters

// The value of a label, user labels first; -1 when there is none.
static int label_value(const char *name) {
    // Case is ignored. A user label hides a built-in one of the same name, and of two user labels
    // with one name the earlier entry is found.
    for (int i = 0; i < symtable_user_size; i++)
        if (strcasecmp(symtable_user[i].name, name) == 0) return symtable_user[i].addr;
    // With the built-in table switched off a name can only be a user label.
    if (symtable_builtin_enable)
        for (const symtable_rec *r = symtable_builtin; r->name != nullptr; r++)
            if (strcasecmp(r->name, name) == 0) return r->addr;
    // Addresses are 0 to FFFF, so -1 cannot be mistaken for a label's value.
    return -1;
}

// The reverse of label_value: finds a name for an address. User labels are searched first, in the
// order they were entered, and apply to reads and writes alike; only the built-in table has
// separate names for the two.
const char *label_name(uint16_t value, bool writes) {
    for (int i = 0; i < symtable_user_size; i++)
        if (symtable_user[i].addr == value) return symtable_user[i].name;
    if (!symtable_builtin_enable) return nullptr;
    // The scan stops at the first address above the wanted one, which relies on the table staying
    // in ascending order. An entry inserted out of order could be missed here although
    // label_value, which scans to the null name, would still find it.
    for (const symtable_rec *r = symtable_builtin; r->name != nullptr && r->addr <= value; r++) {
        if (r->addr != value) continue;
        // The read name stands first, so a write takes the second name when the next entry has the
        // same address. For D000 a read gives M0PF and a write HPOSP0; COLPF0 at D016 has no twin
        // and serves both. Looking at r[1] stays inside the table because the null entry follows
        // the last label.
        if (writes && r[1].name != nullptr && r[1].addr == value) return r[1].name;
        return r->name;
    }
    return nullptr;
}

void free_user_labels(void) {
    // The names go before the array that holds the pointers to them.
    for (int i = 0; i < symtable_user_size; i++)
        free(const_cast<char *>(symtable_user[i].name));
    free(symtable_user);
    // Pointer and count have to be cleared together: the null makes add_user_label allocate a new
    // first block, and the zero makes it fill that block from the start. A second call then finds
    // nothing to release.
    symtable_user = nullptr;
    symtable_user_size = 0;
}

// The table starts with 128 entries and doubles whenever it is full.
static void add_user_label(const char *name, uint16_t value) {
    // The first label, or the first one after free_user_labels, allocates the starting block.
    if (symtable_user == nullptr) {
        symtable_user =
            static_cast<symtable_rec *>(Util_malloc(SYMTABLE_USER_FIRST_SIZE * sizeof(symtable_rec)));
    } else if (symtable_user_size >= SYMTABLE_USER_FIRST_SIZE &&
               (symtable_user_size & (symtable_user_size - 1)) == 0) {
        // Reached only when the count is a power of two of at least the first size, which is
        // exactly when the block is full. At 128, 128 & 127 is 0 and room is made for 256; at 129
        // the test gives 128 and nothing is done; the next growth is at 256. The first size must
        // stay a power of two for this test to work.
        size_t bytes = 2 * (size_t)symtable_user_size * sizeof(symtable_rec);
        symtable_user = static_cast<symtable_rec *>(Util_realloc(symtable_user, bytes));
    }
    // The name is copied because callers pass a pointer into a line buffer that is used again.
    // Duplicates are not looked for here; labels_set does that itself before it calls.
    symtable_user[symtable_user_size].name = Util_strdup(name);
    symtable_user[symtable_user_size].addr = value;
    symtable_user_size++;
}

static bool is_hex_digit(char c) {
    // The cast is needed because isxdigit is undefined for negative values, which a plain char can
    // hold for bytes above 7F.
    return isxdigit((unsigned char)c) != 0;
}

// A label in a line of a label file: the first run of 4 to 8 hexadecimal digits that ends in a
// blank or tab and is below 0x10000 gives the value, the rest after the blanks the name. Other
// runs are skipped with the character that ends them; a "-" ends the line.
static void scan_label_line(char *line) {
    char *p = line;
    while (*p != '\0') {
        // Everything from a "-" onwards is ignored, so a label found before it is kept but none is
        // taken after it.
        if (*p == '-') return;
        if (!is_hex_digit(*p)) {
            p++;
            continue;
        }
        // Example: in "00 0600 START" the run "00" is too short and is skipped, then "0600" ends
        // in a blank and gives the value, and "START" becomes the name. Letters A to F inside
        // ordinary words form runs too, but short ones fail the length test.
        char *start = p;
        while (is_hex_digit(*p))
            p++;
        long digits = p - start;
        // The upper limit of 8 digits also keeps the copy and its terminator within number[9].
        if (digits >= 4 && digits <= 8 && is_blank(*p)) {
            char number[9];
            memcpy(number, start, (size_t)digits);
            number[digits] = '\0';
            // Eight hexadecimal digits fit in 32 bits, so the conversion cannot overflow. Leading
            // zeros do no harm: 00000600 gives 0600.
            unsigned long value = strtoul(number, nullptr, 16);
            // A larger number is not an address of the machine; the scan then goes on behind it
            // and may still find a label later in the line.
            if (value < 0x10000) {
                char *name = skip_blanks(p);
                // A value with nothing behind it adds no label, and the line is finished all the
                // same. The name runs to the end of the line, including blanks inside or after it.
                if (*name != '\0') add_user_label(name, (uint16_t)value);
                return;
            }
        }
        // Tested again because the step below would otherwise pass over a "-" that ends a run, and
        // the rest of the line would be scanned.
        if (*p == '-') return;
        // Passes the character that ended the run, but never the terminator.
        if (*p != '\0') p++;
    }
}

// Replaces the user labels with those of a file. The old ones are given up only after the file has
// been opened and its first byte tried, so a wrong name leaves them as they were. The built-in
// table is not switched here; labels_command does that from the result.
int load_user_labels(const char *filename) {
    // labels_command passes null when no file name was typed.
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
    // Tells a read error from an empty file, since getc returns EOF for both.
    if (ferror(fp)) {
        show_error(filename);
        fclose(fp);
        return 0;
    }
    // Puts the tested byte back so that the first line is read whole. For an empty file this
    // pushes back EOF, which has no effect, and the loop below ends at once.
    ungetc(first, fp);
    // From here on the load counts as done: an empty file, or one without a usable line, still
    // clears the old labels and returns 1.
    free_user_labels();
    char line[LABEL_LINE_SIZE];
    // The part of a line beyond the buffer is dropped by read_text_line, so a very long name is
    // cut short and not continued as a new line.
    while (read_text_line(fp, line, sizeof line))
        scan_label_line(line);
    fclose(fp);
    say("Loaded %d labels\n", symtable_user_size);
    return 1;
}

// Turns a typed word into a 16-bit value, as a number or as a label, for the commands as well as
// the assembler. Both readings are tried, because many names consist of hexadecimal digits only.
// On failure *hexval is left unchanged.
int parse_hex(const char *s, uint16_t *hexval) {
    int number = Util_sscanhex(s); // -1 when not a hexadecimal number
    // A number outside 16 bits does not count as one, but the word may still be a label.
    bool is_number = number >= 0 && number <= 0xffff;
    int label = label_value(s);
    if (label >= 0) {
        // Two readings with different values are refused and not settled by a silent choice. With
        // the built-in labels on, "FADD" is both the number FADD and the label at DA66, so the
        // message offers 0FADD and DA66. When both readings give the same value there is nothing
        // to ask and the word is accepted.
        if (is_number && number != label) {
            say("%s is ambiguous. Use 0%X or %X instead.\n", s, number, label);
            return 0;
        }
        *hexval = (uint16_t)label;
        return 1;
    }
    // Neither a label nor a usable number; no message is written, which is left to the caller.
    if (!is_number) return 0;
    *hexval = (uint16_t)number;
    return 1;
}

// ---- The LABELS command ----

static void labels_info(void) {
    // The state is shown before the usage text, so LABELS without arguments serves both as a query
    // and as help.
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

// Defines or changes one user label. The value is read by get_hex, so it may itself be a label:
// "LABELS SET START RUNAD" gives START the address 02E0 while the built-in labels are on. Whether
// the built-in table is enabled is not changed.
static void labels_set(char **p) {
    char *name = next_word(p);
    uint16_t value;
    // The name has to be taken before the value, as both come from the same moving pointer.
    // Nothing is stored unless both are good.
    if (name == nullptr || !get_hex(p, &value)) {
        say("Missing or bad arguments\n");
        return;
    }
    for (int i = 0; i < symtable_user_size; i++) {
        // Names are compared without regard to case, as in label_value, so this finds the same
        // entry a lookup would.
        if (strcasecmp(symtable_user[i].name, name) != 0) continue;
        // Written before the assignment below, while the entry still holds the old address.
        // Setting the same value again is silent.
        if (symtable_user[i].addr != value)
            say("%s redefined (previous value: %04X)\n", symtable_user[i].name, symtable_user[i].addr);
        // The entry is changed in place: it keeps its position and the spelling it was first
        // given.
        symtable_user[i].addr = value;
        return;
    }
    // Only user labels were searched, so a name that is also built in gets a user entry here, and
    // lookups by name then prefer it.
    add_user_label(name, value);
}

static void labels_list(void) {
    for (int i = 0; i < symtable_user_size; i++) {
        // The first pause comes before entry 23, after 23 lines; the later ones come before 47, 71
        // and so on, 24 lines apart, since (47 - 23) % 24 is 0. As the test precedes the output, a
        // list of exactly 23 labels ends without a pause.
        bool pause = i == LINES_PER_PAGE - 1 ||
                     (i > LINES_PER_PAGE - 1 && (i - LINES_PER_PAGE + 1) % LINES_PER_PAGE == 0);
        // Quitting, or the end of the input, drops the rest of the list.
        if (pause && !continue_listing()) return;
        say("%04X %s\n", symtable_user[i].addr, symtable_user[i].name);
    }
}

// Carries out LABELS and its subcommands. Two things decide which names are in use, the flag for
// the built-in table and the user's table, and each subcommand changes one, both or neither of
// them. The rest of the line stays in *p for the subcommand's own arguments.
void labels_command(char **p) {
    char *sub = next_word(p);
    if (sub == nullptr) {
        labels_info();
        return;
    }
    // next_word has terminated the subcommand, so only that word is turned to capitals; a file
    // name behind it keeps its case.
    Util_strupper(sub);
    if (strcmp(sub, "OFF") == 0 || strcmp(sub, "BUILTIN") == 0) {
        // OFF and BUILTIN both discard the user's labels and differ only in this flag: the
        // comparison gives 1 for BUILTIN and 0 for OFF.
        symtable_builtin_enable = strcmp(sub, "BUILTIN") == 0;
        free_user_labels();
    } else if (strcmp(sub, "LOAD") == 0 || strcmp(sub, "ADD") == 0) {
        // The flag changes only after a successful load, so a mistyped file name leaves the whole
        // setup as it was. Both forms replace the earlier user labels, including those made with
        // SET; ADD means added to the built-in ones. The file name is a single word, so it cannot
        // contain blanks.
        if (load_user_labels(next_word(p))) symtable_builtin_enable = strcmp(sub, "ADD") == 0;
    } else if (strcmp(sub, "SET") == 0) {
        labels_set(p);
    } else if (strcmp(sub, "LIST") == 0) {
        labels_list();
    } else {
        say("Invalid command, type \"LABELS\" for help\n");
    }
}
