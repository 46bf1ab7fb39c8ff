# Builds the 5200 BIOS: rom/bios5200/*.s and the character set of the built-in OS (rom/charset.s)
# assembled with ca65 and linked with ld65 (rom/bios5200/bios.cfg, which stops the build when the
# code overflows an area) into the 2048-byte image for $F800-$FFFF, which rom/embed.cmake turns
# into the array emubios_image of zelmorix_core and whose free bytes it reports. Included by the
# top-level CMakeLists.txt after rom/emuos.cmake; gives EMUBIOS_GENERATED_SOURCE.
set(EMUBIOS_DIR ${CMAKE_CURRENT_LIST_DIR}/bios5200)
set(EMUBIOS_OUT ${CMAKE_BINARY_DIR}/rom/bios5200)
file(MAKE_DIRECTORY ${EMUBIOS_OUT})
file(GLOB EMUBIOS_SOURCES CONFIGURE_DEPENDS ${EMUBIOS_DIR}/*.s)
list(APPEND EMUBIOS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/charset.s)
set(EMUBIOS_OBJECTS)
foreach(src ${EMUBIOS_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_custom_command(
        OUTPUT ${EMUBIOS_OUT}/${name}.o
        COMMAND ${CA65} -I ${EMUBIOS_DIR} -o ${EMUBIOS_OUT}/${name}.o ${src}
        DEPENDS ${src} ${EMUBIOS_DIR}/bios.inc
        COMMENT "Assembling the 5200 BIOS: ${name}")
    list(APPEND EMUBIOS_OBJECTS ${EMUBIOS_OUT}/${name}.o)
endforeach()

set(EMUBIOS_GENERATED_SOURCE ${EMUBIOS_OUT}/emubios_image.cpp)
add_custom_command(
    OUTPUT ${EMUBIOS_OUT}/bios.bin ${EMUBIOS_OUT}/bios.map ${EMUBIOS_GENERATED_SOURCE}
    COMMAND ${LD65} -C ${EMUBIOS_DIR}/bios.cfg -m ${EMUBIOS_OUT}/bios.map -Ln ${EMUBIOS_OUT}/bios.lbl
            -o ${EMUBIOS_OUT}/bios.bin ${EMUBIOS_OBJECTS}
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${EMUBIOS_OUT}/bios.bin -DMAP=${EMUBIOS_OUT}/bios.map
            -DOUTPUT=${EMUBIOS_GENERATED_SOURCE} -DNAME=emubios -DSIZE=2048 -DLABEL=5200-BIOS
            "-DWHAT=5200 BIOS" -P ${CMAKE_CURRENT_LIST_DIR}/embed.cmake
    DEPENDS ${EMUBIOS_OBJECTS} ${EMUBIOS_DIR}/bios.cfg ${CMAKE_CURRENT_LIST_DIR}/embed.cmake
    COMMENT "Linking the 5200 BIOS")
