# The Xojo plug-in package NSPasteboard.xojo_plugin: a zip archive of the
# folder tree the IDE reads (folder names are case-sensitive), holding the
# release library of every target, an empty Version.info and a help page that
# zqvhost makes from the classes this build's library registers, with the notes
# on each member that tools/help_notes writes from the class records. This
# native build supplies its own target's library; every other target's comes
# from its own preset's build under ZQV_PACKAGE_BUILDS: built (and tested)
# before this one, or by this one (ZQV_BUILD_TARGET_PLUGINS, as the `package`
# workflow does). Included by the presets that make the package (ZQV_PACKAGE),
# never by a target's own preset.
set(ZQV_PACKAGE_BUILDS "" CACHE PATH "Folder holding each target preset's build, for the package")
option(ZQV_BUILD_TARGET_PLUGINS "Build and test every other target's preset from this build, first"
       OFF)

set(ZQV_PACKAGE_FILE ${PROJECT_BINARY_DIR}/NSPasteboard.xojo_plugin)
set(package_folder ${PROJECT_BINARY_DIR}/package)
set(package_tree ${package_folder}/NSPasteboard)
set(help_folder "${package_tree}/IDE Resources/Help")
set(ZQV_HELP_NOTES ${PROJECT_BINARY_DIR}/help_notes.txt)

# The targets' rows (cmake/targets.cmake); this build supplies the library of
# the row whose preset builds into this folder, each other row's comes from
# that preset's build.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
set(ZQV_PACKAGE_ROWS "")
set(ZQV_PACKAGE_PRESETS "")
set(ZQV_PACKAGE_LIBRARIES "")
set(package_built "")
set(package_missing "")
set(help_targets "")
set(rows ${ZQV_TARGETS})
while(rows)
    list(POP_FRONT rows folder preset file machine title)
    set(library "${ZQV_PACKAGE_BUILDS}/${preset}/${file}")
    if("${ZQV_PACKAGE_BUILDS}/${preset}" PATH_EQUAL "${PROJECT_BINARY_DIR}")
        set(library "$<TARGET_FILE:NSPasteboard>")
    else()
        list(APPEND ZQV_PACKAGE_PRESETS ${preset})
        list(APPEND package_built "${library}")
        if(NOT EXISTS "${library}")
            list(APPEND package_missing "${library}")
        endif()
    endif()
    list(APPEND ZQV_PACKAGE_ROWS "${folder}" "${library}" "${file}" "${machine}" "${title}")
    list(APPEND ZQV_PACKAGE_LIBRARIES "${library}")
    list(APPEND help_targets --help-target "${title}")
endwhile()
# The help page: its whole command but the output file, here alone (the
# package's test makes the page again with the same arguments).
set(ZQV_HELP_ARGUMENTS ${help_targets} --help-notes ${ZQV_HELP_NOTES} $<TARGET_FILE:NSPasteboard>)
if(NOT "$<TARGET_FILE:NSPasteboard>" IN_LIST ZQV_PACKAGE_LIBRARIES)
    message(FATAL_ERROR "No target's preset builds into ${PROJECT_BINARY_DIR}, the folder of "
                        "this build (ZQV_PACKAGE_BUILDS is \"${ZQV_PACKAGE_BUILDS}\").")
endif()

if(ZQV_BUILD_TARGET_PLUGINS)
    # Always run; each target's build itself knows what is out of date.
    set(build_commands "")
    foreach(preset IN LISTS ZQV_PACKAGE_PRESETS)
        list(APPEND build_commands COMMAND ${CMAKE_COMMAND} --preset ${preset}
             COMMAND ${CMAKE_COMMAND} --build --preset ${preset})
    endforeach()
    add_custom_target(target_plugins ${build_commands}
        BYPRODUCTS ${package_built}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Building the other targets' presets"
        USES_TERMINAL VERBATIM)
elseif(NOT ZQV_PACKAGE_BUILDS OR package_missing)
    list(JOIN package_missing ", " missing)
    message(FATAL_ERROR "The package needs every target's library, and there is none at "
                        "${missing} (ZQV_PACKAGE_BUILDS is \"${ZQV_PACKAGE_BUILDS}\"). Build "
                        "those presets first, or run `cmake --workflow --preset package`, which "
                        "builds them, then this build and the package.")
endif()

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
    OUTPUT ${ZQV_HELP_NOTES}
    COMMAND zqv_help_notes ${ZQV_HELP_NOTES}
    DEPENDS zqv_help_notes
    COMMENT "Writing the help page's notes"
    VERBATIM)
add_custom_command(
    OUTPUT ${ZQV_PACKAGE_FILE}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_tree} ${ZQV_PACKAGE_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${help_folder}
    COMMAND ${CMAKE_COMMAND} -E touch ${package_tree}/Version.info
    ${copy_commands}
    COMMAND zqvhost --help-html ${help_folder}/index.html ${ZQV_HELP_ARGUMENTS}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${ZQV_PACKAGE_FILE} --format=zip
            "--mtime=2000-01-01 00:00:00 UTC" NSPasteboard
    WORKING_DIRECTORY ${package_folder}
    DEPENDS NSPasteboard zqvhost ${ZQV_HELP_NOTES} ${ZQV_PACKAGE_LIBRARIES}
    COMMENT "Packaging NSPasteboard.xojo_plugin"
    VERBATIM)
add_custom_target(package ALL DEPENDS ${ZQV_PACKAGE_FILE})
if(ZQV_BUILD_TARGET_PLUGINS)
    add_dependencies(package target_plugins)
endif()
