// A rubber step key seated in its bezel, seen from above. Declare Lit=0 for
// the unlit key, Lit=1 for red, Lit=2 for amber; the geometry never changes.
#version 3.7;
global_settings { assumed_gamma 1.0 ambient_light 0 }
#include "common.inc"

#ifndef (Lit) #declare Lit = 0; #end

camera { orthographic location <0, 0, -10> look_at <0, 0, 0> right x * 2 up y * 2 }
light_source { <-5, 6, -9> rgb 0.8 area_light x * 3, y * 3, 4, 4 adaptive 1 jitter }
light_source { <4, -3, -9> rgb 0.12 }

#switch (Lit)
    #case (1) #declare Hue = <1, 0.035, 0.012>; #break
    #case (2) #declare Hue = <1, 0.3, 0.025>; #break
    #else #declare Hue = <0.06, 0.062, 0.068>;
#end

// The bezel: a dark powder-coated plate with a rounded opening.
difference {
    box { <-1.2, -1.2, 0>, <1.2, 1.2, 0.3> }
    superellipsoid { <0.25, 0.25> scale <0.86, 0.86, 1> }
    texture { pigment { rgb <0.012, 0.013, 0.015> } normal { granite 0.2 scale 0.03 }
              finish { diffuse 0.8 specular 0.1 roughness 0.05 } }
}
// The opening's walls, in shadow or lit by the key.
box { <-1, -1, 0.25>, <1, 1, 0.35> pigment { rgb (Lit > 0 ? 0.22 : 0) * Hue } finish { emission 1 diffuse 0 } }

// The key: a soft-edged rubber cap, slightly domed.
#declare KeyShape = intersection {
    superellipsoid { <0.3, 0.3> scale <0.78, 0.78, 0.5> }
    sphere { <0, 0, 3.1>, 3.38 }
}
object { KeyShape
    #if (Lit > 0)
    texture {
        pigment { gradient y color_map { [0 rgb Hue * 0.45] [0.55 rgb Hue * 0.85] [1 rgb (Hue + <0, 0.06, 0.03>)] } scale 1.6 translate -0.8 * y }
        normal { granite 0.08 scale 0.05 }
        finish { emission 0.8 diffuse 0.12 specular 0.25 roughness 0.04 }
    }
    #else
    texture {
        pigment { rgb Hue }
        normal { granite 0.12 scale 0.04 }
        finish { diffuse 0.9 specular 0.2 roughness 0.05 }
    }
    #end
}
