# Builds the built-in OS: rom/*.s assembled with ca65 and linked with ld65 (rom/emuos.cfg)
# into the 8192-byte image, which rom/embed.cmake turns into the array emuos_image of
# zelmorix_core and whose free bytes it reports; the floating-point package for $D800-$DFFF
# (rom/fp.cmake) comes with it. Included by the top-level CMakeLists.txt; gives
# EMUOS_GENERATED_SOURCE (both generated sources).
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

set(EMUOS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(EMUOS_OUT ${CMAKE_BINARY_DIR}/rom)
file(MAKE_DIRECTORY ${EMUOS_OUT})
file(GLOB EMUOS_SOURCES CONFIGURE_DEPENDS ${EMUOS_DIR}/*.s)
set(EMUOS_OBJECTS)
foreach(src ${EMUOS_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_custom_command(
        OUTPUT ${EMUOS_OUT}/${name}.o
        COMMAND ${CA65} -I ${EMUOS_DIR} -o ${EMUOS_OUT}/${name}.o ${src}
        DEPENDS ${src} ${EMUOS_DIR}/os.inc
        COMMENT "Assembling the built-in OS: ${name}")
    list(APPEND EMUOS_OBJECTS ${EMUOS_OUT}/${name}.o)
endforeach()

set(EMUOS_GENERATED_SOURCE ${EMUOS_OUT}/emuos_image.cpp)
add_custom_command(
    OUTPUT ${EMUOS_OUT}/emuos.bin ${EMUOS_OUT}/emuos.map ${EMUOS_GENERATED_SOURCE}
    COMMAND ${LD65} -C ${EMUOS_DIR}/emuos.cfg -m ${EMUOS_OUT}/emuos.map -Ln ${EMUOS_OUT}/emuos.lbl
            -o ${EMUOS_OUT}/emuos.bin ${EMUOS_OBJECTS}
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${EMUOS_OUT}/emuos.bin -DMAP=${EMUOS_OUT}/emuos.map
            -DOUTPUT=${EMUOS_GENERATED_SOURCE} -DNAME=emuos -DSIZE=8192 "-DWHAT=built-in OS"
            -P ${EMUOS_DIR}/embed.cmake
    DEPENDS ${EMUOS_OBJECTS} ${EMUOS_DIR}/emuos.cfg ${EMUOS_DIR}/embed.cmake
    COMMENT "Linking the built-in OS")

include(${EMUOS_DIR}/fp.cmake)
list(APPEND EMUOS_GENERATED_SOURCE ${EMUFP_GENERATED_SOURCE})
