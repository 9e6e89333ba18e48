// A 5 mm panel LED in a chrome bezel, seen from above. Declare Lit=0 for the
// dark lens, Lit=1 for red, Lit=2 for amber; the geometry never changes.
#version 3.7;
global_settings { assumed_gamma 1.0 ambient_light 0 }
#include "common.inc"

#ifndef (Lit) #declare Lit = 0; #end

camera { orthographic location <0, 0, -10> look_at <0, 0, 0> right x * 2 up y * 2 }
background { rgbt <0, 0, 0, 1> }
light_source { <-4, 5, -8> rgb 0.9 area_light x * 2, y * 2, 4, 4 adaptive 1 jitter }
light_source { <3, -2, -8> rgb 0.15 }

#switch (Lit)
    #case (1) #declare Hue = <1, 0.035, 0.012>; #break
    #case (2) #declare Hue = <1, 0.3, 0.025>; #break
    #else #declare Hue = <0.5, 0.05, 0.03>;
#end

#declare Bezel = difference {
    torus { 0.68, 0.12 rotate x * 90 }
    cylinder { <0, 0, -1>, <0, 0, 1>, 0.6 }
    texture { PolishedAluminium }
}
// The lens: a tinted dome that glows from its die outwards when lit.
#declare Lens = intersection {
    sphere { 0, 0.62 scale <1, 1, 0.55> }
    plane { z, 0 }
    #if (Lit > 0)
    texture {
        pigment { spherical color_map { [0 rgb Hue * 0.55] [0.55 rgb Hue] [0.85 rgb <1, 0.85, 0.6>] [1 rgb 1] } scale 0.62 }
        finish { emission 1 diffuse 0 specular 0.8 roughness 0.003 reflection { 0.05 } }
    }
    #else
    texture {
        pigment { spherical color_map { [0 rgb Hue * 0.04] [1 rgb Hue * 0.16] } scale 0.62 }
        finish { diffuse 0.4 specular 0.9 roughness 0.003 reflection { 0.08 } }
    }
    #end
}
// The glow the lit lens throws onto the panel around it.
#if (Lit > 0)
disc { <0, 0, 0.05>, -z, 1.0
    texture { pigment { spherical color_map { [0 rgbt <Hue.x, Hue.y, Hue.z, 1>] [0.4 rgbt <Hue.x, Hue.y, Hue.z, 0.45>] [1 rgbt <Hue.x, Hue.y, Hue.z, 0.45>] } }
              finish { emission 1 diffuse 0 } }
}
#end
object { Bezel }
object { Lens }
