# The standalone application is our own (standalone/): JUCE's window around
# the instrument, with a JACK device of ours (MIDI ports, transport, kept
# connections) in place of JUCE's audio-only one. The plug-in formats are
# untouched. The standalone links the JACK library itself; JUCE's device
# loads it at run time instead.
pkg_check_modules(MORVEK_JACK REQUIRED IMPORTED_TARGET jack)

target_sources(MorvekOne_Standalone PRIVATE
    "${CMAKE_SOURCE_DIR}/standalone/JackBridgeProcessor.cpp"
    "${CMAKE_SOURCE_DIR}/standalone/JackConnections.cpp"
    "${CMAKE_SOURCE_DIR}/standalone/JackDevice.cpp"
    "${CMAKE_SOURCE_DIR}/standalone/StandaloneApp.cpp")
target_include_directories(MorvekOne_Standalone PRIVATE "${CMAKE_SOURCE_DIR}")
target_compile_definitions(MorvekOne_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_link_libraries(MorvekOne_Standalone PRIVATE PkgConfig::MORVEK_JACK morvek_warnings)
