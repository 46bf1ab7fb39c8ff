# Atari programs for the tests of the built-in OS, compiled with the cc65 package for the atari
# target: samples from its own samples directory and ours in tests/rom/programs (the TGI ones
# reserve memory for the screen, as cc65 asks of programs that use its graphics drivers); and
# 5200 cartridges of ours for the tests of the 5200 BIOS (the atari5200 target). Included by
# tests/CMakeLists.txt; the test program finds them in ZELMORIX_ROM_PROGRAM_DIR.
find_program(CL65 cl65 REQUIRED)
find_program(CC65 cc65 REQUIRED)
set(ROM_PROGRAM_SRC ${CMAKE_CURRENT_SOURCE_DIR}/rom/programs)
set(ROM_PROGRAM_OUT ${CMAKE_CURRENT_BINARY_DIR}/rom_programs)
set(CC65_SAMPLES /usr/share/cc65/samples)
set(CC65_TGI_DRIVERS /usr/share/cc65/target/atari/drv/tgi)
file(MAKE_DIRECTORY ${ROM_PROGRAM_OUT})
set(ROM_PROGRAMS)

# compile_objects(NAME TARGET SOURCES...): in the caller, `commands` becomes the commands that
# make each source into an object NAME_SOURCE.o in the build tree for cc65's TARGET and
# `inputs` the objects. C sources go through cc65 and ca65 one after the other, the assembly in
# the build tree: cl65 would write it beside the source, where two builds of one source would
# race on it.
function(compile_objects name target)
    set(inputs)
    set(commands)
    foreach(src ${ARGN})
        get_filename_component(base ${src} NAME_WE)
        set(obj ${ROM_PROGRAM_OUT}/${name}_${base}.o)
        if(src MATCHES "\\.s$")
            list(APPEND commands COMMAND ${CA65} -t ${target} -o ${obj} ${src})
        else()
            list(APPEND commands COMMAND ${CC65} -t ${target} -O -o ${obj}.s ${src}
                 COMMAND ${CA65} -t ${target} -o ${obj} ${obj}.s)
        endif()
        list(APPEND inputs ${obj})
    endforeach()
    set(commands ${commands} PARENT_SCOPE)
    set(inputs ${inputs} PARENT_SCOPE)
endfunction()

# rom_program(NAME [CONFIG cfg] [RESERVE bytes] SOURCES c-or-s files...): NAME.xex from C
# sources and ca65 modules. Each source is first made into an object in the build tree: cl65
# given a source to link would leave its object beside the source (in the source tree, or in
# the system's samples directory, which a user cannot write). RESERVE leaves that much memory
# free below the screen for other graphics modes.
function(rom_program name)
    cmake_parse_arguments(P "" "CONFIG;RESERVE" "SOURCES" ${ARGN})
    compile_objects(${name} atari ${P_SOURCES})
    set(cfg)
    if(P_CONFIG)
        set(cfg -C ${P_CONFIG})
    endif()
    if(P_RESERVE)
        list(APPEND cfg -Wl -D__RESERVED_MEMORY__=${P_RESERVE})
    endif()
    add_custom_command(
        OUTPUT ${ROM_PROGRAM_OUT}/${name}.xex
        ${commands}
        COMMAND ${CL65} -t atari -O ${cfg} -o ${ROM_PROGRAM_OUT}/${name}.xex ${inputs}
        DEPENDS ${P_SOURCES} ${P_CONFIG}
        WORKING_DIRECTORY ${ROM_PROGRAM_OUT}
        COMMENT "Compiling the Atari program ${name}")
    set(ROM_PROGRAMS ${ROM_PROGRAMS} ${ROM_PROGRAM_OUT}/${name}.xex PARENT_SCOPE)
endfunction()

rom_program(hello SOURCES ${CC65_SAMPLES}/hello.c)
rom_program(sieve SOURCES ${CC65_SAMPLES}/sieve.c)
rom_program(osvars SOURCES ${ROM_PROGRAM_SRC}/osvars.c)
rom_program(keys SOURCES ${ROM_PROGRAM_SRC}/keys.c)
rom_program(initad CONFIG ${ROM_PROGRAM_SRC}/initad.cfg
            SOURCES ${ROM_PROGRAM_SRC}/initad.c ${ROM_PROGRAM_SRC}/initad_chunk.s)
rom_program(gfx RESERVE 0x2000 SOURCES ${ROM_PROGRAM_SRC}/gfx.c ${ROM_PROGRAM_SRC}/gfxcio.s)
rom_program(tgi RESERVE 0x2000 SOURCES ${ROM_PROGRAM_SRC}/tgi.c)
# The package's loadable GTIA-mode driver as a module to link (co65 converts it).
find_program(CO65 co65 REQUIRED)
add_custom_command(
    OUTPUT ${ROM_PROGRAM_OUT}/atr9_drv.s
    COMMAND ${CO65} ${CC65_TGI_DRIVERS}/atr9.tgi -o ${ROM_PROGRAM_OUT}/atr9_drv.s --code-label _atr9_drv
    DEPENDS ${CC65_TGI_DRIVERS}/atr9.tgi
    COMMENT "Converting cc65's TGI driver for GRAPHICS 9")
rom_program(tgigtia RESERVE 0x2000 SOURCES ${ROM_PROGRAM_SRC}/tgigtia.c ${ROM_PROGRAM_OUT}/atr9_drv.s)

# rom_cartridge_5200(NAME SOURCES c-or-s files...): NAME.bin, a raw 16 KB 5200 cartridge
# ($8000-$BFFF) from C sources and ca65 modules, compiled for cc65's atari5200 target, and
# NAME.lbl, the linker's labels (where the tests find the program's variables).
function(rom_cartridge_5200 name)
    cmake_parse_arguments(P "" "" "SOURCES" ${ARGN})
    compile_objects(${name} atari5200 ${P_SOURCES})
    add_custom_command(
        OUTPUT ${ROM_PROGRAM_OUT}/${name}.bin ${ROM_PROGRAM_OUT}/${name}.lbl
        ${commands}
        COMMAND ${CL65} -t atari5200 -O -Ln ${ROM_PROGRAM_OUT}/${name}.lbl -o ${ROM_PROGRAM_OUT}/${name}.bin
                ${inputs}
        DEPENDS ${P_SOURCES}
        WORKING_DIRECTORY ${ROM_PROGRAM_OUT}
        COMMENT "Compiling the 5200 cartridge ${name}")
    set(ROM_PROGRAMS ${ROM_PROGRAMS} ${ROM_PROGRAM_OUT}/${name}.bin PARENT_SCOPE)
endfunction()

# The same test cartridge with a title (name and year) and with the year's $FF that skips it.
set(CART5200_SOURCES ${ROM_PROGRAM_SRC}/cart5200.c ${ROM_PROGRAM_SRC}/cart5200_irq.s)
rom_cartridge_5200(cart5200 SOURCES ${CART5200_SOURCES} ${ROM_PROGRAM_SRC}/cart5200_name.s)
rom_cartridge_5200(cart5200_skip SOURCES ${CART5200_SOURCES} ${ROM_PROGRAM_SRC}/cart5200_skip.s)
add_custom_target(rom_programs ALL DEPENDS ${ROM_PROGRAMS})
