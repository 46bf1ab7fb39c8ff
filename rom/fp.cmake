# Builds the floating-point package: rom/fp/*.s assembled with ca65 and linked with ld65
# (rom/fp/fp.cfg, which stops the build when the code overflows an area) into the 2048-byte
# image for $D800-$DFFF, which rom/embed.cmake turns into the array emufp_image of
# zelmorix_core and whose free bytes it reports. Included by rom/emuos.cmake; gives
# EMUFP_GENERATED_SOURCE.
set(EMUFP_DIR ${CMAKE_CURRENT_LIST_DIR}/fp)
set(EMUFP_OUT ${CMAKE_BINARY_DIR}/rom/fp)
file(MAKE_DIRECTORY ${EMUFP_OUT})
file(GLOB EMUFP_SOURCES CONFIGURE_DEPENDS ${EMUFP_DIR}/*.s)
set(EMUFP_OBJECTS)
foreach(src ${EMUFP_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_custom_command(
        OUTPUT ${EMUFP_OUT}/${name}.o
        COMMAND ${CA65} -I ${EMUFP_DIR} -o ${EMUFP_OUT}/${name}.o ${src}
        DEPENDS ${src} ${EMUFP_DIR}/fp.inc
        COMMENT "Assembling the floating-point package: ${name}")
    list(APPEND EMUFP_OBJECTS ${EMUFP_OUT}/${name}.o)
endforeach()

set(EMUFP_GENERATED_SOURCE ${EMUFP_OUT}/emufp_image.cpp)
add_custom_command(
    OUTPUT ${EMUFP_OUT}/fp.bin ${EMUFP_OUT}/fp.map ${EMUFP_GENERATED_SOURCE}
    COMMAND ${LD65} -C ${EMUFP_DIR}/fp.cfg -m ${EMUFP_OUT}/fp.map -Ln ${EMUFP_OUT}/fp.lbl
            -o ${EMUFP_OUT}/fp.bin ${EMUFP_OBJECTS}
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${EMUFP_OUT}/fp.bin -DMAP=${EMUFP_OUT}/fp.map
            -DOUTPUT=${EMUFP_GENERATED_SOURCE} -DNAME=emufp -DSIZE=2048 -DLABEL=fp
            "-DWHAT=floating-point package" -P ${CMAKE_CURRENT_LIST_DIR}/embed.cmake
    DEPENDS ${EMUFP_OBJECTS} ${EMUFP_DIR}/fp.cfg ${CMAKE_CURRENT_LIST_DIR}/embed.cmake
    COMMENT "Linking the floating-point package")
