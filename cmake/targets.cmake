# The targets the plug-in is built for, one row each: the IDE's folder under
# "Build Resources", the preset that builds the library (CMakePresets.json),
# the library's file name, its machine type as tests/check_package.sh reads it,
# and the target's name on the help page. Rows are in the package's order.
# The presets and this table are the only places that name a target: the
# package reads the table, scripts/ ask it (below), and the test
# source_target_list checks the presets, the README and scripts/ against it.
set(ZQV_TARGET_COLUMNS folder preset file machine title)
set(ZQV_TARGETS
    "Windows"        windows-x86  NSPasteboard.dll    "PE i386"     "Windows x86-32"
    "Windows x86-64" windows      NSPasteboard.dll    "PE x86-64"   "Windows x86-64"
    "Linux X86"      linux-x86    libNSPasteboard.so  "ELF i386"    "Linux x86-32"
    "Linux x86-64"   linux        libNSPasteboard.so  "ELF x86-64"  "Linux x86-64"
    "Linux ARM"      linux-arm    libNSPasteboard.so  "ELF ARM"     "Linux ARM (armhf)"
    "Linux arm64"    linux-arm64  libNSPasteboard.so  "ELF AArch64" "Linux arm64")

# As a script, prints one column, one row a line, for the scripts:
#   cmake -D column=preset [-D machine=MACHINE] -P cmake/targets.cmake
# (with machine, only the rows of that machine type).
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    list(FIND ZQV_TARGET_COLUMNS "${column}" index)
    if(index LESS 0)
        message(FATAL_ERROR "column must be one of ${ZQV_TARGET_COLUMNS}, not \"${column}\"")
    endif()
    set(rows ${ZQV_TARGETS})
    set(values "")
    while(rows)
        list(SUBLIST rows 0 5 row)
        list(REMOVE_AT rows 0 1 2 3 4)
        list(GET row 3 row_machine)
        if(NOT DEFINED machine OR row_machine STREQUAL machine)
            list(GET row ${index} value)
            string(APPEND values "${value}\n")
        endif()
    endwhile()
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${values}")
endif()
