// Machined aluminium knob seen from straight above, its marking at 12 o'clock.
// Lit symmetrically around its axis: the panel turns the picture with the
// knob's value, so no highlight may betray the rotation.
#version 3.7;
global_settings { assumed_gamma 1.0 ambient_light 0 }
#include "common.inc"

camera { orthographic location <0, 0, -10> look_at <0, 0, 0> right x * 2 up y * 2 }
background { rgbt <0, 0, 0, 1> }

#declare RingLights = 12;
#for (i, 0, RingLights - 1)
light_source { vrotate(<0, 7, -3.5>, z * i * 360 / RingLights) rgb 0.1 }
#end
light_source { <0, 0, -20> rgb 0.12 }

// Skirt: black anodized, sixty grip flutes cut into its rim.
#declare Skirt = difference {
    cylinder { <0, 0, 0>, <0, 0, -0.3>, 0.985 }
    #for (i, 0, 59)
    cylinder { <0, 0.995, -0.31>, <0, 0.995, 0.1>, 0.04 rotate z * i * 6 }
    #end
    torus { 0.985, 0.03 rotate x * 90 translate z * -0.3 }
    texture { BlackAnodized normal { radial 0.35 frequency 60 rotate x * 90 } }
}
#declare SkirtLip = torus { 0.755, 0.02 rotate x * 90 translate z * -0.3 texture { PolishedAluminium } }
// Cap: spun aluminium with a polished bevel, raised above the skirt.
#declare Cap = union {
    cylinder { <0, 0, -0.3>, <0, 0, -0.5>, 0.74 }
    cone { <0, 0, -0.5>, 0.74, <0, 0, -0.56>, 0.68 texture { PolishedAluminium } }
    texture { SpunAluminium }
}
#declare CapGroove = box { <-0.02, 0.3, -0.6>, <0.02, 0.66, -0.54> }
#declare Marking = box { <-0.026, 0.79, -0.305>, <0.026, 0.95, -0.29> texture { PaintedCream } }

union {
    object { Skirt }
    object { SkirtLip }
    difference { object { Cap } object { CapGroove texture { BlackAnodized } } }
    object { Marking }
}
