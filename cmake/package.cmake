# The Xojo plug-in package NSPasteboard.xojo_plugin: a zip archive of the
# folder tree the IDE reads (folder names are case-sensitive), holding the
# release library of every target, an empty Version.info and a help page that
# zqvhost makes from the classes the Linux library registers. This build
# supplies the Linux x86-64 library; every other target's comes from its own
# preset's build under ZQV_PACKAGE_BUILDS, which is built (and tested) first.
set(ZQV_PACKAGE_BUILDS "" CACHE PATH "Folder holding each target preset's build, for the package")

set(ZQV_PACKAGE_FILE ${PROJECT_BINARY_DIR}/NSPasteboard.xojo_plugin)
set(package_folder ${PROJECT_BINARY_DIR}/package)
set(package_tree ${package_folder}/NSPasteboard)
set(help_folder "${package_tree}/IDE Resources/Help")

# One row per target: the IDE's folder under "Build Resources", the preset that
# builds the library (empty: this build), its file name, its machine type as
# tests/check_package.sh reads it, and the target's name on the help page.
set(ZQV_PACKAGE_ROWS "")
set(ZQV_PACKAGE_LIBRARIES "")
set(ZQV_PACKAGE_MISSING "")
set(help_targets "")
function(zqv_package_target folder preset file machine title)
    if(preset)
        set(library "${ZQV_PACKAGE_BUILDS}/${preset}/${file}")
        if(NOT EXISTS "${library}")
            list(APPEND ZQV_PACKAGE_MISSING "${library}")
        endif()
    else()
        set(library "$<TARGET_FILE:NSPasteboard>")
    endif()
    list(APPEND ZQV_PACKAGE_ROWS "${folder}" "${library}" "${file}" "${machine}" "${title}")
    list(APPEND ZQV_PACKAGE_LIBRARIES "${library}")
    list(APPEND help_targets --help-target "${title}")
    foreach(list ZQV_PACKAGE_ROWS ZQV_PACKAGE_LIBRARIES ZQV_PACKAGE_MISSING help_targets)
        set(${list} "${${list}}" PARENT_SCOPE)
    endforeach()
endfunction()
zqv_package_target("Windows" windows-x86 NSPasteboard.dll "PE i386" "Windows x86-32")
zqv_package_target("Windows x86-64" windows NSPasteboard.dll "PE x86-64" "Windows x86-64")
zqv_package_target("Linux X86" linux-x86 libNSPasteboard.so "ELF i386" "Linux x86-32")
zqv_package_target("Linux x86-64" "" libNSPasteboard.so "ELF x86-64" "Linux x86-64")
zqv_package_target("Linux ARM" linux-arm libNSPasteboard.so "ELF ARM" "Linux ARM (armhf)")
zqv_package_target("Linux arm64" linux-arm64 libNSPasteboard.so "ELF AArch64" "Linux arm64")

if(ZQV_PACKAGE_BUILDS AND NOT ZQV_PACKAGE_MISSING)
    set(copy_commands "")
    set(rows ${ZQV_PACKAGE_ROWS})
    while(rows)
        list(POP_FRONT rows folder library file_name machine title)
        set(target_folder "${package_tree}/Build Resources/${folder}")
        list(APPEND copy_commands
             COMMAND ${CMAKE_COMMAND} -E make_directory "${target_folder}"
             COMMAND ${CMAKE_COMMAND} -E copy "${library}" "${target_folder}/${file_name}")
    endwhile()
    file(MAKE_DIRECTORY ${package_folder})
    add_custom_command(
        OUTPUT ${ZQV_PACKAGE_FILE}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_tree} ${ZQV_PACKAGE_FILE}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${help_folder}
        COMMAND ${CMAKE_COMMAND} -E touch ${package_tree}/Version.info
        ${copy_commands}
        COMMAND zqvhost --help-html ${help_folder}/index.html ${help_targets}
                $<TARGET_FILE:NSPasteboard>
        COMMAND ${CMAKE_COMMAND} -E tar cf ${ZQV_PACKAGE_FILE} --format=zip
                "--mtime=2000-01-01 00:00:00 UTC" NSPasteboard
        WORKING_DIRECTORY ${package_folder}
        DEPENDS NSPasteboard zqvhost ${ZQV_PACKAGE_LIBRARIES}
        COMMENT "Packaging NSPasteboard.xojo_plugin"
        VERBATIM)
    add_custom_target(package ALL DEPENDS ${ZQV_PACKAGE_FILE})
    set(ZQV_PACKAGE ON)
else()
    list(JOIN ZQV_PACKAGE_MISSING ", " missing)
    add_custom_target(package
        COMMAND ${CMAKE_COMMAND} -E echo
                "package: missing ${missing}; build every target preset, then configure this build again"
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
    set(ZQV_PACKAGE OFF)
endif()
