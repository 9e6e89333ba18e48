# The plug-in: one shared-code target that compiles the remaining JUCE modules
# once, and the Standalone, LV2 and VST3 wrappers around it.

set(MORVEK_LV2_URI "https://morvek.audio/plugins/morvek-one")

juce_add_plugin(MorvekOne
    PRODUCT_NAME "morvek-one"
    PLUGIN_NAME "morvek one"
    COMPANY_NAME "MorvekAudio"
    COMPANY_WEBSITE "https://morvek.audio"
    BUNDLE_ID "audio.morvek.one"
    PLUGIN_MANUFACTURER_CODE Mrvk
    PLUGIN_CODE Mrv1
    FORMATS Standalone LV2 VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    LV2URI "${MORVEK_LV2_URI}"
    VST3_CATEGORIES Instrument Synth)

file(GLOB MORVEK_PLUGIN_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/processor/*.cpp"
    "${CMAKE_SOURCE_DIR}/presets/*.cpp"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp")
target_sources(MorvekOne PRIVATE ${MORVEK_PLUGIN_SOURCES})

target_compile_definitions(MorvekOne PUBLIC
    JucePlugin_LV2URI="${MORVEK_LV2_URI}"
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)

# The plug-in binaries export their entry points only, as JUCE's own targets
# do: with JUCE and the engine exported, a host that loads two binaries
# carrying JUCE (our LV2 and VST3 side by side, or another plug-in) binds one
# binary's calls to the other's copy and crashes.
set_target_properties(morvek_juce_base morvek_engine PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)

target_link_libraries(MorvekOne
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_recommended_config_flags
    PUBLIC
        morvek_engine)

install(TARGETS MorvekOne_Standalone RUNTIME DESTINATION bin)
get_target_property(MORVEK_LV2_BUNDLE MorvekOne_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(MORVEK_VST3_BUNDLE MorvekOne_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
# The plug-in folders are chosen at install time, so `cmake --install --prefix`
# is honoured: the user's own ~/.lv2 and ~/.vst3 for the default prefix, the
# system layout below any other.
install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"${MORVEK_USER_PREFIX}\")
        set(lv2_dir \"$ENV{HOME}/.lv2\")
        set(vst3_dir \"$ENV{HOME}/.vst3\")
    else()
        set(lv2_dir \"\${CMAKE_INSTALL_PREFIX}/lib/lv2\")
        set(vst3_dir \"\${CMAKE_INSTALL_PREFIX}/lib/vst3\")
    endif()
    file(INSTALL \"${MORVEK_LV2_BUNDLE}\" DESTINATION \"\${lv2_dir}\" USE_SOURCE_PERMISSIONS)
    file(INSTALL \"${MORVEK_VST3_BUNDLE}\" DESTINATION \"\${vst3_dir}\" USE_SOURCE_PERMISSIONS)
")

include(cmake/Editor.cmake OPTIONAL)
include(cmake/Lv2Bundle.cmake)

# The LV2 plug-in's entry point is our own (processor/lv2/Lv2Entry.cpp): it
# hands every call to JUCE's, compiled under another name, and tells the host
# the parameter values JUCE's wrapper leaves untold.
target_sources(MorvekOne_LV2 PRIVATE "${CMAKE_SOURCE_DIR}/processor/lv2/Lv2Entry.cpp")
target_include_directories(MorvekOne_LV2 PRIVATE "${CMAKE_SOURCE_DIR}")
target_compile_definitions(MorvekOne_LV2 PRIVATE lv2_descriptor=juce_lv2_descriptor)
