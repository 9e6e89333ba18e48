# The editor's artwork, embedded into the plug-in. The images are made by
# tools/artwork/make-artwork.sh and committed; the build only embeds them.
set(MORVEK_ARTWORK
    tubes_cold.jpg tubes_hot.jpg
    led_red.png led_off.png led_amber.png
    knob.png
    btn_off.jpg btn_red.jpg btn_amber.jpg
    panel.jpg
    plaque.png)
list(TRANSFORM MORVEK_ARTWORK PREPEND "${CMAKE_SOURCE_DIR}/resources/")

juce_add_binary_data(MorvekOneArtwork HEADER_NAME BinaryData.h NAMESPACE BinaryData SOURCES ${MORVEK_ARTWORK})
target_link_libraries(morvek_editor PRIVATE MorvekOneArtwork)
# Hidden like the rest of the plug-in's code (Plugin.cmake): otherwise the LV2
# binary's images resolve to the VST3 binary's copy when a host loads both.
set_target_properties(MorvekOneArtwork PROPERTIES CXX_VISIBILITY_PRESET hidden)
