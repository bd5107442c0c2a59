# The Xojo plug-in package NSPasteboard.xojo_plugin: a zip archive of the
# folder tree the IDE reads (folder names are case-sensitive), holding both
# release libraries and a help page that zqvhost makes from the classes the
# Linux library registers. The Windows library comes from the windows preset's
# build: built before this one, or by this one (ZQV_BUILD_WINDOWS_PLUGIN, as
# the `package` workflow does).
set(ZQV_WINDOWS_PLUGIN_FILE "" CACHE FILEPATH "NSPasteboard.dll of the Windows build, for the package")
option(ZQV_BUILD_WINDOWS_PLUGIN "Build and test the windows preset from this build, first" OFF)

if(ZQV_BUILD_WINDOWS_PLUGIN)
    # Always run; the windows build itself knows what is out of date.
    add_custom_target(windows_plugin
        COMMAND ${CMAKE_COMMAND} --preset windows
        COMMAND ${CMAKE_COMMAND} --build --preset windows
        BYPRODUCTS ${ZQV_WINDOWS_PLUGIN_FILE}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Building the windows preset"
        USES_TERMINAL VERBATIM)
elseif(NOT EXISTS "${ZQV_WINDOWS_PLUGIN_FILE}")
    message(FATAL_ERROR "The package needs the Windows DLL, and there is none at "
                        "\"${ZQV_WINDOWS_PLUGIN_FILE}\" (ZQV_WINDOWS_PLUGIN_FILE). Build the "
                        "windows preset first, or run `cmake --workflow --preset package`, which "
                        "builds windows, then linux and the package.")
endif()

set(ZQV_PACKAGE_FILE ${PROJECT_BINARY_DIR}/NSPasteboard.xojo_plugin)
set(package_folder ${PROJECT_BINARY_DIR}/package)
set(package_tree ${package_folder}/NSPasteboard)
set(windows_folder "${package_tree}/Build Resources/Windows x86-64")
set(linux_folder "${package_tree}/Build Resources/Linux x86-64")
set(help_folder "${package_tree}/IDE Resources/Help")

file(MAKE_DIRECTORY ${package_folder})
add_custom_command(
    OUTPUT ${ZQV_PACKAGE_FILE}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_tree} ${ZQV_PACKAGE_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${windows_folder} ${linux_folder} ${help_folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${ZQV_WINDOWS_PLUGIN_FILE} ${windows_folder}/NSPasteboard.dll
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:NSPasteboard> ${linux_folder}/libNSPasteboard.so
    COMMAND zqvhost --help-html ${help_folder}/index.html $<TARGET_FILE:NSPasteboard>
    COMMAND ${CMAKE_COMMAND} -E tar cf ${ZQV_PACKAGE_FILE} --format=zip
            "--mtime=2000-01-01 00:00:00 UTC" NSPasteboard
    WORKING_DIRECTORY ${package_folder}
    DEPENDS NSPasteboard zqvhost ${ZQV_WINDOWS_PLUGIN_FILE}
    COMMENT "Packaging NSPasteboard.xojo_plugin"
    VERBATIM)
add_custom_target(package ALL DEPENDS ${ZQV_PACKAGE_FILE})
