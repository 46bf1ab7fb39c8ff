# Builds our BASIC: rom/basic/*.s assembled with ca65 and linked with ld65
# (rom/basic/basic.cfg) into the 8192-byte cartridge image for $A000-$BFFF, which
# rom/embed.cmake turns into the array emubasic_image of zelmorix_core and whose free bytes it
# reports.
# Included by the top-level CMakeLists.txt after rom/emuos.cmake (which finds ca65 and
# ld65); gives EMUBASIC_GENERATED_SOURCE.
set(EMUBASIC_DIR ${CMAKE_CURRENT_LIST_DIR}/basic)
set(EMUBASIC_OUT ${CMAKE_BINARY_DIR}/rom/basic)
file(MAKE_DIRECTORY ${EMUBASIC_OUT})
file(GLOB EMUBASIC_SOURCES CONFIGURE_DEPENDS ${EMUBASIC_DIR}/*.s)
file(GLOB EMUBASIC_INCLUDES CONFIGURE_DEPENDS ${EMUBASIC_DIR}/*.inc)
set(EMUBASIC_OBJECTS)
foreach(src ${EMUBASIC_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_custom_command(
        OUTPUT ${EMUBASIC_OUT}/${name}.o
        COMMAND ${CA65} -I ${EMUBASIC_DIR} -o ${EMUBASIC_OUT}/${name}.o ${src}
        DEPENDS ${src} ${EMUBASIC_INCLUDES}
        COMMENT "Assembling BASIC: ${name}")
    list(APPEND EMUBASIC_OBJECTS ${EMUBASIC_OUT}/${name}.o)
endforeach()

set(EMUBASIC_GENERATED_SOURCE ${EMUBASIC_OUT}/emubasic_image.cpp)
add_custom_command(
    OUTPUT ${EMUBASIC_OUT}/basic.bin ${EMUBASIC_OUT}/basic.map ${EMUBASIC_GENERATED_SOURCE}
    COMMAND ${LD65} -C ${EMUBASIC_DIR}/basic.cfg -m ${EMUBASIC_OUT}/basic.map
            -Ln ${EMUBASIC_OUT}/basic.lbl -o ${EMUBASIC_OUT}/basic.bin ${EMUBASIC_OBJECTS}
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${EMUBASIC_OUT}/basic.bin -DMAP=${EMUBASIC_OUT}/basic.map
            -DOUTPUT=${EMUBASIC_GENERATED_SOURCE} -DNAME=emubasic -DSIZE=8192 -DLABEL=basic
            -DWHAT=BASIC -P ${CMAKE_CURRENT_LIST_DIR}/embed.cmake
    DEPENDS ${EMUBASIC_OBJECTS} ${EMUBASIC_DIR}/basic.cfg ${CMAKE_CURRENT_LIST_DIR}/embed.cmake
    COMMENT "Linking BASIC")
