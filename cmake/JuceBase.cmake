# juce_core and juce_audio_basics compiled once, into one static library that
# the engine, the tests, the tools and the plug-in all share. JUCE's module
# targets would otherwise compile their sources again into every consumer.

set(MORVEK_JUCE_DEFINITIONS
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISABLE_JUCE_VERSION_PRINTING=1)

get_target_property(_morvek_core_sources juce_core INTERFACE_SOURCES)
get_target_property(_morvek_basics_sources juce_audio_basics INTERFACE_SOURCES)

add_library(morvek_juce_base STATIC ${_morvek_core_sources} ${_morvek_basics_sources})
target_include_directories(morvek_juce_base PUBLIC
    $<TARGET_PROPERTY:juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(morvek_juce_base PUBLIC
    ${MORVEK_JUCE_DEFINITIONS}
    $<TARGET_PROPERTY:juce_core,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce_audio_basics,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(morvek_juce_base PUBLIC juce::juce_atomic_wrapper PkgConfig::MORVEK_SYSTEM_LIBS
    rt dl pthread)
target_compile_options(morvek_juce_base PRIVATE -w)

# From here on, linking a JUCE module that depends on these two links the
# compiled library instead of adding the module sources again.
set_target_properties(juce_core juce_audio_basics PROPERTIES INTERFACE_SOURCES "")
set_property(TARGET juce_audio_basics APPEND PROPERTY INTERFACE_LINK_LIBRARIES morvek_juce_base)
