# JUCE's LV2 helper describes our parameters in ways hosts read wrongly (choice
# scale points at normalised values, integers unmarked, no units). Our own tool
# rewrites the bundle's Turtle files right after the helper has written them, on
# every link of the LV2 target, so the bundle that install copies is the mended one.

add_executable(morvek_lv2_mend "${CMAKE_SOURCE_DIR}/tools/lv2bundle/Lv2BundleMend.cpp")
# The parameter table gives each parameter's unit and choices.
target_link_libraries(morvek_lv2_mend PRIVATE morvek_parameters morvek_warnings)

add_dependencies(MorvekOne_LV2 morvek_lv2_mend)
# A changed tool relinks the plug-in, which runs the helper and then the tool again.
set_property(TARGET MorvekOne_LV2 APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:morvek_lv2_mend>")
# POST_BUILD commands run in the order they were added: juce_add_plugin added the
# helper's before this file is included.
#
# The helper lists the 200 programs by loading the plug-in, which reads the user
# bank of whoever builds it. It runs once more here with an empty home
# folder, so the shipped bundle holds the factory presets and blank user slots,
# never the builder's own sounds.
set(MORVEK_LV2_CLEAN_CONFIG "${CMAKE_BINARY_DIR}/lv2-clean-home")
add_custom_command(TARGET MorvekOne_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${MORVEK_LV2_CLEAN_CONFIG}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${MORVEK_LV2_CLEAN_CONFIG}"
    COMMAND "${CMAKE_COMMAND}" -E env "HOME=${MORVEK_LV2_CLEAN_CONFIG}"
            "$<TARGET_FILE:juce_lv2_helper>" "$<TARGET_FILE:MorvekOne_LV2>"
    COMMAND morvek_lv2_mend "$<TARGET_FILE_DIR:MorvekOne_LV2>"
    VERBATIM)
