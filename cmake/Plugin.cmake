# The plug-in, built as layers that link down only:
#   morvek_juce_base      juce_core and juce_audio_basics (JuceBase.cmake)
#   morvek_juce_plugin    the rest of JUCE the layers use: events, graphics, GUI,
#                         the plug-in processor, devices, formats, utilities
#   morvek_presets, morvek_processor, morvek_editor: our layers on top of it
#   MorvekOne             JUCE's shared-code target, on top of everything: the
#                         entry point of plugin/ and JUCE's plug-in client code;
#                         the Standalone, LV2 and VST3 wrappers are built around it.

set(MORVEK_LV2_URI "https://morvek.audio/plugins/morvek-one")
set(MORVEK_PLUGIN_FORMATS Standalone LV2 VST3)

juce_add_plugin(MorvekOne
    PRODUCT_NAME "morvek-one"
    PLUGIN_NAME "morvek one"
    COMPANY_NAME "MorvekAudio"
    COMPANY_WEBSITE "https://morvek.audio"
    BUNDLE_ID "audio.morvek.one"
    PLUGIN_MANUFACTURER_CODE Mrvk
    PLUGIN_CODE Mrv1
    FORMATS ${MORVEK_PLUGIN_FORMATS}
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    LV2URI "${MORVEK_LV2_URI}"
    VST3_CATEGORIES Instrument Synth)

target_compile_definitions(MorvekOne PUBLIC
    JucePlugin_LV2URI="${MORVEK_LV2_URI}"
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)

# The plug-in binaries export their entry points only, as JUCE's own targets
# do: with JUCE and the engine exported, a host that loads two binaries
# carrying JUCE (our LV2 and VST3 side by side, or another plug-in) binds one
# binary's calls to the other's copy and crashes.
set_target_properties(morvek_juce_base morvek_engine morvek_parameters PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)

# The factory programs: data in the user bank's format, embedded, hidden like
# the artwork (Editor.cmake); the presets layer reads them.
file(GLOB MORVEK_FACTORY_BANK CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/presets/factory/*.xml")
juce_add_binary_data(MorvekOneFactoryBank
    HEADER_NAME FactoryBankData.h NAMESPACE FactoryBankData SOURCES ${MORVEK_FACTORY_BANK})
set_target_properties(MorvekOneFactoryBank PROPERTIES CXX_VISIBILITY_PRESET hidden)

# JUCE's modules above juce_audio_basics compiled once, as the shared code
# compiles them (the plug-in's identity and formats, JUCE_SHARED_CODE), into one
# library under our layers. From here on, linking these modules brings their
# headers and system libraries only; a program that hosts plug-ins compiles them
# itself from MORVEK_JUCE_PLUGIN_SOURCES with its own settings (tests/host).
set(MORVEK_JUCE_PLUGIN_MODULES
    juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_processors juce_audio_devices juce_audio_formats juce_audio_utils)
set(MORVEK_JUCE_PLUGIN_SOURCES)
foreach(module IN LISTS MORVEK_JUCE_PLUGIN_MODULES)
    get_target_property(_morvek_module_sources ${module} INTERFACE_SOURCES)
    list(APPEND MORVEK_JUCE_PLUGIN_SOURCES ${_morvek_module_sources})
endforeach()
set_target_properties(${MORVEK_JUCE_PLUGIN_MODULES} PROPERTIES INTERFACE_SOURCES "")

# The plug-in's identity as JUCE defines it on the shared code, less the list
# of modules that JUCE derives from the shared code's own definitions.
get_target_property(_morvek_identity MorvekOne INTERFACE_COMPILE_DEFINITIONS)
list(FILTER _morvek_identity EXCLUDE REGEX "TARGET_GENEX_EVAL")

add_library(morvek_juce_plugin STATIC ${MORVEK_JUCE_PLUGIN_SOURCES})
target_link_libraries(morvek_juce_plugin
    PUBLIC juce::juce_audio_utils juce::juce_audio_devices juce::juce_audio_formats
    PRIVATE juce::juce_recommended_config_flags)
target_compile_definitions(morvek_juce_plugin PUBLIC ${_morvek_identity} PRIVATE JUCE_SHARED_CODE=1)
_juce_add_plugin_definitions(morvek_juce_plugin PRIVATE ${MORVEK_PLUGIN_FORMATS})
target_compile_options(morvek_juce_plugin PRIVATE -w -ffp-contract=off)
set_target_properties(morvek_juce_plugin PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)

# A layer library of ours on top of `below` and JUCE's plug-in modules; hidden
# like the rest of the plug-in's code.
function(morvek_add_layer name below)
    add_library(${name} STATIC ${ARGN})
    target_link_libraries(${name} PUBLIC ${below} morvek_juce_plugin PRIVATE morvek_warnings)
    # Compiled as the shared code is: JUCE gives that, privately, the formats
    # the plug-in is built for (the panel finds the standalone's window only
    # with JucePlugin_Build_Standalone set) and JUCE_SHARED_CODE.
    _juce_add_plugin_definitions(${name} PRIVATE ${MORVEK_PLUGIN_FORMATS})
    target_compile_definitions(${name} PRIVATE JUCE_SHARED_CODE=1)
    set_target_properties(${name} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE)
endfunction()

morvek_add_layer(morvek_presets morvek_parameters
    presets/BankLock.cpp
    presets/FactoryPresets.cpp
    presets/Favourites.cpp
    presets/PresetFile.cpp
    presets/PresetManager.cpp
    presets/ProgramSearch.cpp
    presets/SettingsFile.cpp
    presets/UserBank.cpp
    presets/WholeFile.cpp
    presets/XmlReader.cpp)
target_link_libraries(morvek_presets PUBLIC EXPAT::EXPAT PRIVATE MorvekOneFactoryBank)

morvek_add_layer(morvek_processor morvek_presets
    processor/ArpMidiExport.cpp
    processor/HostClock.cpp
    processor/MidiLearn.cpp
    processor/MidiPatternImport.cpp
    processor/PanelService.cpp
    processor/PanelUndo.cpp
    processor/PluginProcessor.cpp
    processor/PluginState.cpp
    processor/SoundSlots.cpp
    processor/StepRecordSession.cpp)

morvek_add_layer(morvek_editor morvek_processor
    editor/AudioOutputStatus.cpp
    editor/CachedLayer.cpp
    editor/ChainEditor.cpp
    editor/ChoiceStrip.cpp
    editor/HeaderMenu.cpp
    editor/LevelMeter.cpp
    editor/MorvekPanel.cpp
    editor/MidiLearnMenu.cpp
    editor/MidiTile.cpp
    editor/MorvekLookAndFeel.cpp
    editor/OledView.cpp
    editor/PatternGeneratorView.cpp
    editor/PanelActions.cpp
    editor/PanelControls.cpp
    editor/PanelPaint.cpp
    editor/PatternButtons.cpp
    editor/PatternTools.cpp
    editor/PluginEditor.cpp
    editor/ProgramBrowser.cpp
    editor/StepGrid.cpp
    editor/Theme.cpp
    editor/TubeBay.cpp
    editor/Wheel.cpp)

# What only the plug-in is: the function every wrapper calls to make it, with
# the panel it opens (plugin/PluginEntry.cpp), on top of the editor.
target_sources(MorvekOne PRIVATE "${CMAKE_SOURCE_DIR}/plugin/PluginEntry.cpp")
# Our warnings for our source; JUCE's client code compiled here keeps its own.
set_source_files_properties(plugin/PluginEntry.cpp PROPERTIES COMPILE_OPTIONS "${MORVEK_WARNING_FLAGS}")
target_link_libraries(MorvekOne PRIVATE morvek_editor juce::juce_recommended_config_flags)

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

include(cmake/Editor.cmake)
include(cmake/Lv2Bundle.cmake)
include(cmake/Standalone.cmake)

# The LV2 plug-in's entry point is our own (plugin/Lv2Entry.cpp): it
# hands every call to JUCE's, compiled under another name, and tells the host
# the parameter values JUCE's wrapper leaves untold.
target_sources(MorvekOne_LV2 PRIVATE "${CMAKE_SOURCE_DIR}/plugin/Lv2Entry.cpp")
set_source_files_properties(plugin/Lv2Entry.cpp PROPERTIES COMPILE_OPTIONS "${MORVEK_WARNING_FLAGS}")
# The LV2 headers JUCE carries are not ours to keep free of warnings: included
# as system headers (which takes precedence over JUCE's plain include).
target_include_directories(MorvekOne_LV2 SYSTEM PRIVATE
    "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK/lv2")
target_compile_definitions(MorvekOne_LV2 PRIVATE lv2_descriptor=juce_lv2_descriptor)
