// Two miniature double-triode valves behind a window, close up. Declare Hot=0
// for the cold picture and Hot=1 for the glowing one: only light changes
// between the two, never the geometry or the camera, so that the editor can
// cross-fade them.
//
// World units: the picture spans x -3.5 .. 3.5 at z = 0 and y -1.56 .. 1.56.
// The valves stand at x = -1.099 and x = 1.071 (0.343 and 0.653 of the width);
// their heaters glow at y = 0.178 and y = -0.792 (0.443 and 0.754 of the
// height), where the editor paints its filament light.
#version 3.7;
global_settings { assumed_gamma 1.0 ambient_light 0 max_trace_level 12 }
#include "common.inc"

#ifndef (Hot) #declare Hot = 0; #end

#declare CamDist = 40;
camera {
    location <0, 0, -CamDist>
    look_at <0, 0, 0>
    right x * 588 / 262
    angle 2 * degrees(atan2(3.5, CamDist))
}

// Studio light: a soft key from the upper left and two tall strip lights whose
// reflections run down the glass.
light_source { <-14, 16, -30> rgb 1.1 area_light x * 12, y * 12, 5, 5 adaptive 1 jitter }
light_source { <12, 4, -20> rgb 0.25 }
#declare StripLight = box { <-0.5, -8, 0>, <0.5, 8, 0.1>
    texture { pigment { rgb 1 } finish { emission 3 diffuse 0 } } no_shadow }
object { StripLight rotate y * 90 translate <-6.5, 1, 0.6> }
object { StripLight rotate y * -90 translate <6.5, 1, 0.2> }

// The chassis wall behind the valves: dark brushed steel.
box { <-20, -10, 1.6>, <20, 10, 2>
    texture { pigment { rgb <0.03, 0.028, 0.028> }
              normal { bumps 0.12 scale <3, 0.02, 0.02> }
              finish { diffuse 0.7 specular 0.25 roughness 0.03 metallic } } }

#declare Glass = material {
    texture { pigment { rgbf <0.97, 0.98, 0.96, 0.94> }
              finish { diffuse 0.02 specular 0.9 roughness 0.001 reflection { 0.04, 0.4 fresnel on } conserve_energy } }
    interior { ior 1.5 }
}
#declare Mica = texture {
    pigment { rgbf <0.75, 0.7, 0.55, 0.55> }
    normal { granite 0.3 scale 0.05 }
    finish { diffuse 0.6 specular 0.3 roughness 0.02 }
}
#declare HeaterGlow = <1, 0.38, 0.08>;

// The glass envelope: a cylinder closed by a dome with its exhaust pip.
#declare Envelope = merge {
    cylinder { <0, -2.2, 0>, <0, 0.9, 0>, 0.6 }
    sphere { 0, 1 scale <0.6, 0.4, 0.6> translate y * 0.9 }
    cone { <0, 1.27, 0>, 0.08, <0, 1.38, 0>, 0.035 }
    sphere { <0, 1.38, 0>, 0.035 }
}
#declare EnvelopeShell = difference {
    object { Envelope }
    object { Envelope scale <0.95, 0.99, 0.95> }
    material { Glass }
    no_shadow
}
// The getter's silver flash on the inside of the dome.
#declare GetterFlash = intersection {
    sphere { 0, 1 scale <0.57, 0.375, 0.57> translate y * 0.9 }
    plane { -y, -1.05 }
    texture { pigment { rgbf <0.6, 0.6, 0.62, 0.45> } finish { diffuse 0.3 specular 0.8 roughness 0.005 reflection { 0.5 metallic } } }
}
#declare GetterRing = torus { 0.22, 0.025 translate y * 0.86 texture { Nickel } }

// One triode: a ribbed plate around the grid and the cathode.
#declare PlateHalf = union {
    box { <-0.2, -0.7, -0.1>, <0.2, 0.08, -0.09> }
    box { <-0.2, -0.7, -0.1>, <-0.17, 0.08, 0.1> }
    box { <0.17, -0.7, -0.1>, <0.2, 0.08, 0.1> }
    box { <-0.2, -0.7, 0.09>, <0.2, 0.08, 0.1> }
    #for (k, 0, 3)
    box { <-0.13 + k * 0.085, -0.65, -0.115>, <-0.105 + k * 0.085, 0.03, -0.1> }
    #end
    texture { DarkPlate }
}
#declare Cathode = cylinder { <0, -0.92, 0>, <0, 0.3, 0>, 0.035
    texture { pigment { rgb <0.55, 0.53, 0.5> } finish { diffuse 0.8 } }
    #if (Hot) texture { pigment { gradient y color_map {
        [0 rgbt 1] [0.12 rgbt <1, 0.4, 0.1, 0.2>] [0.19 rgbt 1] [0.81 rgbt 1] [0.88 rgbt <1, 0.4, 0.1, 0.2>] [1 rgbt 1] }
        scale 1.22 translate y * -0.92 } finish { emission 1.6 diffuse 0 } } #end
}
// The heater's hairpin, showing above and below the cathode sleeve.
#declare HeaterEnd = union {
    torus { 0.035, 0.009 rotate x * 90 }
    cylinder { <-0.035, 0, 0>, <-0.035, -0.09, 0>, 0.009 }
    cylinder { <0.035, 0, 0>, <0.035, -0.09, 0>, 0.009 }
    #if (Hot) texture { pigment { rgb HeaterGlow * 4 } finish { emission 1 diffuse 0 } }
    #else texture { pigment { rgb <0.3, 0.29, 0.27> } finish { diffuse 0.6 specular 0.3 } } #end
}
#declare GridWire = union {
    #for (k, 0, 24)
    torus { 0.075, 0.004 scale <1, 1, 0.6> translate y * (-0.66 + k * 0.028) }
    #end
    texture { Nickel }
}
#declare Triode = union {
    object { PlateHalf }
    object { Cathode }
    object { GridWire }
    object { HeaterEnd translate y * 0.245 }
    object { HeaterEnd rotate z * 180 translate y * -0.87 }
}

#declare Valve = union {
    object { EnvelopeShell }
    object { GetterFlash }
    object { GetterRing }
    // The getter's stalk.
    cylinder { <0.3, 0.3, 0>, <0.3, 0.86, 0>, 0.012 texture { Nickel } }
    cylinder { <0.3, 0.86, 0>, <0.08, 0.86, 0>, 0.012 texture { Nickel } }
    // Top and bottom mica spacers with the support rods through them.
    cylinder { <0, 0.3, 0>, <0, 0.32, 0>, 0.56 texture { Mica } }
    cylinder { <0, -0.94, 0>, <0, -0.92, 0>, 0.56 texture { Mica } }
    #for (k, 0, 3)
    cylinder { <-0.4 + k * 0.27, -1.6, 0.14 * (mod(k, 2) * 2 - 1)>, <-0.4 + k * 0.27, 0.42, 0.14 * (mod(k, 2) * 2 - 1)>, 0.009 texture { Nickel } }
    #end
    object { Triode translate x * -0.24 }
    object { Triode translate x * 0.24 }
    // The pinched glass stem and the lead-in wires under the bottom mica.
    cone { <0, -2.2, 0>, 0.5, <0, -1.35, 0>, 0.12 material { Glass } no_shadow }
    #for (k, 0, 8)
    cylinder { <-0.45 + k * 0.1125, -2.2, 0>, <-0.45 + k * 0.1125, -0.93, 0>, 0.006 texture { Nickel } }
    #end
    #if (Hot)
    // Light of the two heaters inside the bulb.
    #for (k, 0, 1)
    light_source { <0, 0.19 - k * 0.97, -0.15> rgb HeaterGlow * 3 fade_distance 0.6 fade_power 2 }
    #end
    #end
}

object { Valve translate x * -1.099 }
object { Valve rotate y * 18 translate x * 1.071 }
